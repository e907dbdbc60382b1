#ifndef MESSAGECATCHER_H
#define MESSAGECATCHER_H

// Catches the Qt messages (qDebug, qWarning and the rest) given while it lives, from any
// thread. It starts empty; what it caught stays readable after it is gone, until the next
// catcher starts. One catcher at a time. With passOn the messages also reach the handler
// that was installed before (the test's own output); without, they are kept from it.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class MessageCatcher
{
public:
    explicit MessageCatcher(bool passOn = false)
    {
        {
            QMutexLocker lock(&state().mutex);
            state().lines.clear();
            state().passOn = passOn;
        }
        state().previous = qInstallMessageHandler(&MessageCatcher::handler);
    }
    ~MessageCatcher() { qInstallMessageHandler(state().previous); }
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    static QStringList lines()
    {
        QMutexLocker lock(&state().mutex);
        return state().lines;
    }

    static QStringList linesContaining(const QString &part)
    {
        QStringList found;
        for (const QString &line : lines()) {
            if (line.contains(part))
                found << line;
        }
        return found;
    }

private:
    struct State
    {
        QMutex mutex;
        QStringList lines;
        bool passOn = false;
        QtMessageHandler previous = nullptr;
    };

    static State &state()
    {
        static State caught;
        return caught;
    }

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        bool passOn = false;
        {
            QMutexLocker lock(&state().mutex);
            state().lines << message;
            passOn = state().passOn;
        }
        if (passOn && state().previous)
            state().previous(type, context, message);
    }
};

#endif // MESSAGECATCHER_H
