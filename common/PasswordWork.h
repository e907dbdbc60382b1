#ifndef PASSWORDWORK_H
#define PASSWORDWORK_H

#include <QByteArray>
#include <QObject>

// Checks a password typed by a user against the stored one, kept either as it is or as
// the MD5 digest in hexadecimal. Comparisons take the same time whatever bytes differ, so
// the time of a refused attempt tells nothing about the stored value.
class MPasswordWork : public QObject
{
    Q_OBJECT
public:
    // Whether stored passwords are MD5 digests; false at start.
    static bool fCryptPasswords;

    static bool verifyPassword(const QByteArray &password, const QByteArray &stored);
    // stored is the digest in hexadecimal, either letter case.
    static bool verifyCryptPassword(const QByteArray &password, const QByteArray &stored);
    // Byte for byte, letter case included.
    static bool verifyNoCryptPassword(const QByteArray &password, const QByteArray &stored);
};

#endif // PASSWORDWORK_H
