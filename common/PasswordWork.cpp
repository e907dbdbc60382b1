#include "PasswordWork.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>

bool MPasswordWork::fCryptPasswords = false;

namespace {

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // The length of a stored password is no secret worth a constant-time answer; its
    // bytes are.
    return a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

bool MPasswordWork::verifyPassword(const QByteArray &password, const QByteArray &stored)
{
    return fCryptPasswords ? verifyCryptPassword(password, stored)
                           : verifyNoCryptPassword(password, stored);
}

bool MPasswordWork::verifyCryptPassword(const QByteArray &password, const QByteArray &stored)
{
    const QByteArray digest = QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex();
    return sameBytes(digest, stored.toLower());
}

bool MPasswordWork::verifyNoCryptPassword(const QByteArray &password, const QByteArray &stored)
{
    return sameBytes(password, stored);
}
