#ifndef CONSOLECHANNEL_H
#define CONSOLECHANNEL_H

#include <QByteArray>
#include <QString>

class QMessageLogContext;

// The console lines of a run travel through Qt's message stream: the flow's progress and
// verdict, and what the platform layer prints on the way (the buzzer's "intBeep: Fail
// buzzer open."). Left to Qt, a board image's QT_LOGGING_RULES or qtlogging.ini could
// switch them off and QT_MESSAGE_PATTERN could rewrite them, yet they are what the operator
// and a station's script read. So the program takes the channel over for the whole run:
// the default category always lets every message through, and each message reaches
// standard error as its text, whatever pattern the environment asks for.
namespace MConsoleChannel {

// Installs the message handler and the category filter. Call once, before anything
// prints through the message stream; both stay for the life of the process.
void take();

// The bytes one message puts on standard error: its text in the local 8-bit encoding and
// a line feed, behind "NAME: " for a category other than the default one, which is how
// Qt's own default pattern shows them.
QByteArray line(const QMessageLogContext &context, const QString &message);

} // namespace MConsoleChannel

#endif // CONSOLECHANNEL_H
