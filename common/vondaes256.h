#ifndef VONDAES256_H
#define VONDAES256_H

#include <QByteArray>

// SHA-256 digests and AES-256-CBC with PKCS#7 padding under a key derived from a password.
// Key and initialisation vector are taken from the digest's hexadecimal text, so data
// written by the maker's other programs stays readable. A failed operation gives an empty
// array.
class VondAES256
{
public:
    // The digest as 64 lower-case hexadecimal characters.
    static QByteArray sha256(const QByteArray &data);
    static QByteArray encrypt(const QByteArray &data, const QByteArray &password);
    // Empty when data is not a cipher text of the password (its padding does not check).
    static QByteArray decrypt(const QByteArray &data, const QByteArray &password);

    // The salt that goes into the initialisation vector. Installations that exchange
    // cipher texts must use the same salt; it starts as builtInSalt().
    static QByteArray salt();
    static void setSalt(const QByteArray &salt);
    static QByteArray builtInSalt();
};

#endif // VONDAES256_H
