#ifndef FIRMWAREVERSION_H
#define FIRMWAREVERSION_H

#include <QString>

// Firmware version of the scale module, shown as "5.150". Newer module firmware reports
// four dotted numbers, which fold into the same major/minor pair (see the constructor).
class MFirmwareVersion
{
public:
    MFirmwareVersion() = default;
    explicit MFirmwareVersion(const QString &text);

    bool isValid() const { return fValid; }
    int majorVersion() const { return fMajor; }
    int minorVersion() const { return fMinor; }

    // False when either side is invalid; otherwise major first, then minor.
    bool operator>=(const QString &other) const;

    // "%1.%2" with the minor padded to three digits: 5.7 is "5.007", 5.1234 stays "5.1234".
    QString version() const;

private:
    bool fValid = false;
    int fMinor = 0;
    int fMajor = 0;
};

#endif // FIRMWAREVERSION_H
