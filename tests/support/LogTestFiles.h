/*
 * Reads a log file back for tests. eventLines takes the lines after the header's "Events:" line,
 * parse splits one line into number, level and text, and eventTexts joins the two to give just the
 * texts.
 */
#ifndef LOGTESTFILES_H
#define LOGTESTFILES_H

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Reading back what the log system wrote.
namespace LogTestFiles {

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    // An unreadable file reads as empty, which eventLines turns into no lines at all.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines after the header's "Events:" line, without their line ends.
inline QStringList eventLines(const QString &path)
{
    const QString text = QString::fromUtf8(contents(path));
    // 9 is the length of "\nEvents:\n", so reading starts just after it; without the marker the
    // whole file is taken.
    const int events = text.indexOf(QLatin1String("\nEvents:\n"));
    QStringList lines =
        text.mid(events < 0 ? 0 : events + 9).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    // A final line end leaves an empty last element, which is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "000003: {1} [..] [..] text" split into its number, level and text.
struct Event
{
    qint64 number = -1;
    int level = -1;
    QString text;
};

inline Event parse(const QString &line)
{
    // Any number of bracketed time stamps is skipped and the level is a single digit; a line that
    // does not match gives number -1, level -1 and an empty text, so eventTexts adds an empty
    // string for it.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{6,}): \\{(\\d)\\} (?:\\[[0-9:.]+\\] )*(.*)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    Event event;
    if (match.hasMatch()) {
        event.number = match.captured(1).toLongLong();
        event.level = match.captured(2).toInt();
        event.text = match.captured(3);
    }
    return event;
}

inline QStringList eventTexts(const QString &path)
{
    QStringList texts;
    for (const QString &line : eventLines(path))
        texts << parse(line).text;
    return texts;
}

} // namespace LogTestFiles

#endif // LOGTESTFILES_H
