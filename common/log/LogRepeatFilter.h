#ifndef LOGREPEATFILTER_H
#define LOGREPEATFILTER_H

#include <QString>

// Folds runs of one message into a single line and a summary, so that a fault that
// repeats every few milliseconds does not flood the log. Not thread-safe: the log system
// calls it under its own lock, together with queueing the lines it lets through.
class MLogRepeatFilter
{
public:
    // Messages of this many characters or fewer are never folded.
    static const int kShortMessageLength = 4;
    // A run longer than this still gets a summary line now and then.
    static const qint64 kSummaryIntervalMs = 600000000;

    struct Verdict
    {
        QString summary; // written before the message when not empty
        bool writeMessage = true;
    };

    // Starts the interval clock at nowMs (milliseconds of a monotonic clock).
    void reset(qint64 nowMs);

    Verdict check(const QString &message, int level, qint64 nowMs);

    static QString summaryText(quint64 count, qint64 elapsedMs);

private:
    QString fLastMessage;
    int fLastLevel = 0;
    quint64 fRepeatCount = 0;
    qint64 fRepeatStartMs = 0;
};

#endif // LOGREPEATFILTER_H
