#include "vondaes256.h"

#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>

#include <memory>

namespace {

const char kBuiltInSalt[] = "Q6vzSlt";
const int kKeyLength = 32;
const int kIvLength = 16;
const int kBlockLength = 16;

QMutex &saltMutex()
{
    static QMutex mutex;
    return mutex;
}

QByteArray &saltValue()
{
    static QByteArray value(kBuiltInSalt);
    return value;
}

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// One update over the whole input and one final step; empty when either fails.
QByteArray runCipher(const QByteArray &data, const QByteArray &password, bool encrypting)
{
    const QByteArray key = VondAES256::sha256(password).left(kKeyLength);
    const QByteArray iv = VondAES256::sha256(VondAES256::salt() + password).left(kIvLength);

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                                      reinterpret_cast<const unsigned char *>(key.constData()),
                                      reinterpret_cast<const unsigned char *>(iv.constData()),
                                      encrypting ? 1 : 0) != 1)
        return QByteArray();

    QByteArray out(data.size() + kBlockLength, '\0');
    auto *outBytes = reinterpret_cast<unsigned char *>(out.data());
    int updateLength = 0;
    int finalLength = 0;
    if (EVP_CipherUpdate(context.get(), outBytes, &updateLength,
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         data.size()) != 1 ||
        EVP_CipherFinal_ex(context.get(), outBytes + updateLength, &finalLength) != 1)
        return QByteArray();
    out.truncate(updateLength + finalLength);
    return out;
}

} // namespace

QByteArray VondAES256::sha256(const QByteArray &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr) !=
        1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

QByteArray VondAES256::encrypt(const QByteArray &data, const QByteArray &password)
{
    return runCipher(data, password, true);
}

QByteArray VondAES256::decrypt(const QByteArray &data, const QByteArray &password)
{
    return runCipher(data, password, false);
}

QByteArray VondAES256::salt()
{
    QMutexLocker locker(&saltMutex());
    return saltValue();
}

void VondAES256::setSalt(const QByteArray &salt)
{
    QMutexLocker locker(&saltMutex());
    saltValue() = salt;
}

QByteArray VondAES256::builtInSalt()
{
    return QByteArray(kBuiltInSalt);
}
