#include "FixerResult.h"

#include "QtJson.h"

#include <QVariantMap>

namespace MFixerResultJson {

namespace {

QVariantMap usageErrorObject(const MFixerResult &result)
{
    QVariantMap object;
    object.insert(QStringLiteral("exitCode"), result.exitCode);
    object.insert(QStringLiteral("error"), result.error);
    return object;
}

QVariantMap runObject(const MFixerResult &result)
{
    QVariantMap object;
    object.insert(QStringLiteral("port"), result.port);
    object.insert(QStringLiteral("model"), result.model);
    object.insert(QStringLiteral("firmware"), result.firmware);
    object.insert(QStringLiteral("serialBefore"), result.serialBefore);
    if (!result.readOnly)
        object.insert(QStringLiteral("serialRequested"), result.serialRequested);
    object.insert(QStringLiteral("written"), result.written);
    object.insert(QStringLiteral("readBack"), result.readBack);
    object.insert(QStringLiteral("verified"), result.verified);
    object.insert(QStringLiteral("verdict"), result.verdict);
    if (!result.readOnly)
        object.insert(QStringLiteral("moduleError"), result.moduleError);
    object.insert(QStringLiteral("boardCopy"), result.boardCopy);
    object.insert(QStringLiteral("exitCode"), result.exitCode);
    if (!result.journal.isEmpty())
        object.insert(QStringLiteral("journal"), result.journal);
    return object;
}

} // namespace

QByteArray toJson(const MFixerResult &result)
{
    const QVariantMap object =
        result.error.isEmpty() ? runObject(result) : usageErrorObject(result);
    // Texts, booleans and an int always have a JSON form, so the writer cannot fail here.
    return QtJson::serialize(object) + '\n';
}

} // namespace MFixerResultJson
