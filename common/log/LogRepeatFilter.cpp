/*
 * Decides for each message whether it is written and whether a summary of the run of identical
 * messages before it goes first. check compares each message with the last one kept and counts
 * repeats until a different one ends the run.
 */
#include "LogRepeatFilter.h"

void MLogRepeatFilter::reset(qint64 nowMs)
{
    fLastMessage.clear();
    fLastLevel = 0;
    fRepeatCount = 0;
    fRepeatStartMs = nowMs;
}

MLogRepeatFilter::Verdict MLogRepeatFilter::check(const QString &message, int level, qint64 nowMs)
{
    const qint64 elapsed = nowMs - fRepeatStartMs;
    Verdict verdict;
    // Short messages never fold, and a change of level ends a run just as new text does.
    if (message.size() > kShortMessageLength && level == fLastLevel && message == fLastMessage) {
        ++fRepeatCount;
        verdict.writeMessage = false;
        if (elapsed > kSummaryIntervalMs) {
            // The run keeps counting; the summary only says it is still going on.
            verdict.summary = summaryText(fRepeatCount + 1, elapsed);
            fRepeatStartMs = nowMs;
        }
        return verdict;
    }
    // The count plus one includes the first copy, which was written. For example, "abcde" logged
    // three times and then "xyz" gives "repeated 3 times" before "xyz".
    if (fRepeatCount >= 1 || elapsed > kSummaryIntervalMs)
        verdict.summary = summaryText(fRepeatCount + 1, elapsed);
    fLastMessage = message;
    fLastLevel = level;
    fRepeatCount = 0;
    fRepeatStartMs = nowMs;
    return verdict;
}

QString MLogRepeatFilter::summaryText(quint64 count, qint64 elapsedMs)
{
    return QStringLiteral("Last message repeated %1 times. Time from first message: %2 ms.")
        .arg(count)
        .arg(elapsedMs);
}
