#ifndef UPTIME_H
#define UPTIME_H

#include <QObject>
#include <QString>

// The time since boot, read from /proc/uptime.
class MUpTime : public QObject
{
    Q_OBJECT
public:
    explicit MUpTime(QObject *parent = nullptr);

    // Reads the file again; false (values unchanged) when it cannot be read or parsed.
    bool refreshUpTimeData();

    quint64 getUpTimeSeconds() const { return fUpTimeSeconds; }
    double getIdleSeconds() const { return fIdleSeconds; }
    // The uptime split into whole days and the hours, minutes and seconds left over.
    quint64 getDays() const { return fDays; }
    int getHours() const { return fHours; }
    int getMinutes() const { return fMinutes; }
    int getSeconds() const { return fSeconds; }

private:
    quint64 fUpTimeSeconds = 0;
    double fIdleSeconds = 0.0;
    quint64 fDays = 0;
    int fHours = 0;
    int fMinutes = 0;
    int fSeconds = 0;
};

#endif // UPTIME_H
