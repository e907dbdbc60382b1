#ifndef SERIALNUMBERFIXER_H
#define SERIALNUMBERFIXER_H

#include "CommandLine.h"

class VEzDriver;

// The provisioning run: identify the module, write the serial number, read it back
// through a fresh connection, sound the buzzer. One straight pass on the main thread;
// the application object must exist.
class MSerialNumberFixer
{
public:
    enum ExitCode
    {
        ecProvisioned = 0,
        ecNotProvisioned = 1,
        ecUsageError = 2
    };

    explicit MSerialNumberFixer(const MFixerOptions &options);

    int run();

private:
    void logStart() const;
    void logEnd() const;
    void setApplicationIdentity() const;
    int refuseSerialNumber() const;
    int provision();
    int reportVerdict(bool written, const QString &readBack, const QString &serialNumber) const;
    VEzDriver *connectDriver() const;

    // The tone of the closing three beeps.
    static constexpr int kBuzzerFrequency = 2000;

    MFixerOptions fOptions;
};

#endif // SERIALNUMBERFIXER_H
