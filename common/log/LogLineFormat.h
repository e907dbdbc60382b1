#ifndef LOGLINEFORMAT_H
#define LOGLINEFORMAT_H

#include <QDateTime>
#include <QString>

// The text of the application log: one formatted line per event, the special messages
// that draw separators, and the header block that identifies the build. Pure functions,
// so the exact bytes of the file can be checked without a log system around them.
namespace MLogLineFormat {

// Which optional fields the option set of the log system switches on.
struct Fields
{
    bool lineNumber = true;
    bool time = true;
    bool date = true;
};

// What is known about one event when its line is built.
struct Stamp
{
    quint64 lineNumber = 0;
    int level = 0;
    QDateTime time;        // wall-clock time at which the event was logged
    bool clockMode = true; // false: the time field shows uptimeMs and the date is left out
    qint64 uptimeMs = 0;
};

// Builds the line of an ordinary message by walking `format` ('#' counter, 'e' level,
// 't' time, 'd' date, 'l' message); other characters are skipped. Ends with "\n".
QString line(const QString &format, const Fields &fields, const Stamp &stamp,
             const QString &message);

// What a line's continuation starts with. An entry's line starts with its number, level
// or time field, never with a blank, so a message cannot begin a line that reads as an
// entry of its own.
constexpr char kContinuationIndent[] = "    ";

// The message as the line holds it: each line break ("\n", "\r\n" or a lone "\r") starts
// a continuation line, and every other control character but the tab is written as
// "\xHH" (NUL as "\x00"), so the file holds no byte that a terminal or a parser of the
// log would act on.
QString messageText(const QString &message);

enum class Special
{
    None,
    Header,
    Line,
    CarriageReturn
};

// "#header", "#line" and "#cr" in any letter case; None for everything else.
Special special(const QString &message);

// The star line that frames the header, without a line end.
QString starLine();

// The values shown in the header block.
struct Header
{
    QDateTime timeRun;
    QString application;
    QString version;
    int revision = 0;
    QString compileDate;
    QString compileTime;
    QString qtVersion;
    QString buildFor;
    QString filePath;
    QString computer;
    QString user;
};

QString headerBlock(const Header &header);

} // namespace MLogLineFormat

#endif // LOGLINEFORMAT_H
