// The JSON reader on any text: it must never crash or run out of stack, and whatever it
// accepts must be written back by the writer and read again to the same value.

#include "QtJson.h"

#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    bool success = false;
    const QVariant value = QtJson::parse(text, success);
    if (!success) {
        if (value.isValid())
            abort();
        return 0;
    }
    bool written = false;
    const QByteArray json = QtJson::serialize(value, written);
    if (!written)
        abort();
    bool reread = false;
    const QVariant again = QtJson::parse(QString::fromUtf8(json), reread);
    if (!reread || again != value || QtJson::serialize(again) != json)
        abort();
    return 0;
}
