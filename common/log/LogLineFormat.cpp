#include "LogLineFormat.h"

namespace MLogLineFormat {

namespace {

const int kStarLineLength = 90;

QString bracketed(const QString &text)
{
    return QStringLiteral("[%1] ").arg(text);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The time and date fields are put together from their numbers rather than through
// QDateTime::toString, which goes through Qt's locale and calendar globals: the log's last
// lines are written while the process exit tears those down.
QString timeField(const QTime &time)
{
    if (!time.isValid())
        return QString();
    return QStringLiteral("%1:%2:%3.%4")
        .arg(twoDigits(time.hour()), twoDigits(time.minute()), twoDigits(time.second()))
        .arg(time.msec(), 3, 10, QLatin1Char('0'));
}

QString dateField(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1.%2.%3")
        .arg(twoDigits(date.day()), twoDigits(date.month()))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// "\x1b": a control character written so that it shows, and a reader of the file meets
// no byte that a terminal or a parser would act on.
QString escaped(QChar character)
{
    return QStringLiteral("\\x%1").arg(character.unicode(), 2, 16, QLatin1Char('0'));
}

QString field(QChar code, const Fields &fields, const Stamp &stamp, const QString &message)
{
    switch (code.unicode()) {
    case '#':
        if (fields.lineNumber)
            return QStringLiteral("%1: ").arg(stamp.lineNumber, 6, 10, QLatin1Char('0'));
        return QString();
    case 'e':
        return QStringLiteral("{%1} ").arg(stamp.level);
    case 't':
        if (!fields.time)
            return QString();
        if (stamp.clockMode)
            return bracketed(timeField(stamp.time.time()));
        return bracketed(QStringLiteral("%1").arg(stamp.uptimeMs, 6, 10, QLatin1Char('0')));
    case 'd':
        if (fields.date && stamp.clockMode)
            return bracketed(dateField(stamp.time.date()));
        return QString();
    case 'l':
        return messageText(message);
    default:
        return QString();
    }
}

} // namespace

QString line(const QString &format, const Fields &fields, const Stamp &stamp,
             const QString &message)
{
    QString result;
    for (const QChar code : format) {
        if (code.unicode() <= 255)
            result += field(code, fields, stamp, message);
    }
    result += QLatin1Char('\n');
    return result;
}

QString messageText(const QString &message)
{
    QString text;
    text.reserve(message.size());
    const int size = message.size();
    for (int i = 0; i < size; ++i) {
        const QChar character = message.at(i);
        const ushort code = character.unicode();
        if (code == '\r' || code == '\n') {
            // "\r\n" is one line end.
            if (code == '\r' && i + 1 < size && message.at(i + 1) == QLatin1Char('\n'))
                ++i;
            text += QLatin1Char('\n') + QLatin1String(kContinuationIndent);
        } else if (code != '\t' && character.category() == QChar::Other_Control) {
            text += escaped(character);
        } else {
            text += character;
        }
    }
    return text;
}

Special special(const QString &message)
{
    const QString lower = message.toLower();
    if (lower == QLatin1String("#header"))
        return Special::Header;
    if (lower == QLatin1String("#line"))
        return Special::Line;
    if (lower == QLatin1String("#cr"))
        return Special::CarriageReturn;
    return Special::None;
}

QString starLine()
{
    return QString(kStarLineLength, QLatin1Char('*'));
}

QString headerBlock(const Header &header)
{
    QString text;
    text += QLatin1Char('\n') + starLine() + QLatin1Char('\n');
    text += QStringLiteral("Time run:           %1\n")
                .arg(header.timeRun.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")));
    text += QStringLiteral("Application:        %1\n").arg(header.application);
    text += QStringLiteral("Version:            %1 build %2 (Release)\n")
                .arg(header.version, QString::number(header.revision));
    text +=
        QStringLiteral("Compile date/time:  %1 %2\n").arg(header.compileDate, header.compileTime);
    text += QStringLiteral("QT version:         %1\n").arg(header.qtVersion);
    text += QStringLiteral("Build for:          %1\n").arg(header.buildFor);
    text += QStringLiteral("Path/File name:     %1\n").arg(header.filePath);
    text += QStringLiteral("Computer:           %1\n").arg(header.computer);
    text += QStringLiteral("User:               %1\n").arg(header.user);
    text += starLine() + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += QStringLiteral("Events:\n");
    return text;
}

} // namespace MLogLineFormat
