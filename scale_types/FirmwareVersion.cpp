#include "FirmwareVersion.h"

#include <QStringList>

#include <cmath>

namespace {

int partToInt(const QString &part)
{
    // A part that is not a number counts as 0, as QString::toInt reports it.
    return part.toInt();
}

// a.b.c.d: the module's four-part form. The minor is worked out in single precision
// and truncated, exactly as the module software does, so that 5.1.50.0 and 5.150
// compare equal.
int fourPartMinor(int b, int c, int d)
{
    const float minor = 100.0f * static_cast<float>(b) +
                        static_cast<float>(c) * std::pow(10.0f, static_cast<float>(d / 10)) +
                        static_cast<float>(d);
    return static_cast<int>(minor);
}

} // namespace

MFirmwareVersion::MFirmwareVersion(const QString &text)
{
    QStringList parts;
    if (text.contains(QLatin1Char('.')))
        parts = text.split(QLatin1Char('.'));
    else if (text.contains(QLatin1Char(',')))
        parts = text.split(QLatin1Char(','));
    else
        return;

    if (parts.size() == 2) {
        fMajor = partToInt(parts.at(0));
        fMinor = partToInt(parts.at(1));
    } else if (parts.size() == 4) {
        fMajor = partToInt(parts.at(0));
        fMinor =
            fourPartMinor(partToInt(parts.at(1)), partToInt(parts.at(2)), partToInt(parts.at(3)));
    } else {
        return;
    }
    fValid = (fMajor | fMinor) > 0;
}

bool MFirmwareVersion::operator>=(const QString &other) const
{
    const MFirmwareVersion that(other);
    if (!fValid || !that.fValid)
        return false;
    if (fMajor != that.fMajor)
        return fMajor > that.fMajor;
    return fMinor >= that.fMinor;
}

QString MFirmwareVersion::version() const
{
    return QStringLiteral("%1.%2").arg(fMajor).arg(fMinor, 3, 10, QLatin1Char('0'));
}
