#ifndef DELAYSWORKS_H
#define DELAYSWORKS_H

#include <QObject>

// Waiting. The sleep functions block the calling thread; delayMs keeps its event loop
// serving events meanwhile.
class MDelayWorks : public QObject
{
    Q_OBJECT
public:
    static void sleepMs(long ms);
    static void sleepUs(long us);
    static void sleepNs(long ns);
    static void delayMs(int ms);
};

#endif // DELAYSWORKS_H
