#ifndef CPUSTAT_H
#define CPUSTAT_H

#include <QObject>
#include <QString>
#include <QTimer>

// Processor load from the kernel's statistics file, sampled every 1500 ms. The shares
// are percentages of the time between the last two samples.
class CPUStat : public QObject
{
    Q_OBJECT
public:
    explicit CPUStat(QObject *parent = nullptr);

    void setRefreshTime(int ms);

    unsigned int busy() const;
    unsigned int user() const;
    unsigned int nice() const;
    unsigned int system() const;
    unsigned int idle() const;
    unsigned int iowait() const;
    unsigned int irq() const;
    unsigned int softirq() const;
    unsigned int steal() const;
    // The busy share since boot.
    unsigned int average() const;

public slots:
    // Takes a new sample; the current one becomes the previous one.
    void refresh();

private:
    // The kernel's counters in its order; total is the sum of the eight. Kept in 64 bits:
    // the counters outgrow 32 bits on a board that runs for months.
    struct Sample
    {
        quint64 user = 0;
        quint64 nice = 0;
        quint64 system = 0;
        quint64 idle = 0;
        quint64 iowait = 0;
        quint64 irq = 0;
        quint64 softirq = 0;
        quint64 steal = 0;
        quint64 total = 0;
    };

    static bool readSample(const QString &path, Sample *sample);
    static quint64 busyOf(const Sample &sample);
    unsigned int shareOfInterval(quint64 current, quint64 previous) const;

    QString fStatPath;
    QTimer fTimer;
    Sample fCurrent;
    Sample fPrevious;
    quint64 fTotalDifference = 0;
};

#endif // CPUSTAT_H
