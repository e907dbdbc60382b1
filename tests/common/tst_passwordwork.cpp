/*
 * Tests for the password check, which compares a typed password with a stored value. The rows
 * expect an exact, case-sensitive match when the class-wide switch is off. When it is on, they
 * expect the password's MD5 to match stored hex text in either letter case. A scoped guard sets
 * the switch for one row and restores the earlier value when the row ends, so no row's setting
 * reaches another row or switchIsOffAtStart.
 */
#include "PasswordWork.h"

#include <QtTest>

namespace {

// MD5 of "secret", as md5sum prints it.
const QByteArray kSecretMd5 = "5eb65d433a752f20d1da4eb86c784c8a";

// Restores the class-wide switch, whatever a test row set.
class CryptSwitch
{
public:
    // Saves the current switch before overwriting it. The destructor writes it back even when a
    // failing QCOMPARE returns early from the test.
    explicit CryptSwitch(bool on) : fOld(MPasswordWork::fCryptPasswords)
    {
        MPasswordWork::fCryptPasswords = on;
    }
    ~CryptSwitch() { MPasswordWork::fCryptPasswords = fOld; }

private:
    bool fOld;
};

} // namespace

class tst_PasswordWork : public QObject
{
    Q_OBJECT

private slots:
    void switchIsOffAtStart();
    void verifyPassword_data();
    void verifyPassword();
};

// Checks the switch's default. Slots run in declaration order, so this runs before any
// verifyPassword row changes it.
void tst_PasswordWork::switchIsOffAtStart()
{
    QVERIFY(!MPasswordWork::fCryptPasswords);
}

void tst_PasswordWork::verifyPassword_data()
{
    QTest::addColumn<bool>("crypt");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("expected");

    QTest::newRow("plain, same") << false << QByteArray("Secret1") << QByteArray("Secret1") << true;
    QTest::newRow("plain, letter case differs")
        << false << QByteArray("Secret1") << QByteArray("secret1") << false;
    QTest::newRow("plain, stored is longer")
        << false << QByteArray("Secret") << QByteArray("Secret1") << false;
    QTest::newRow("plain, one byte differs at the end")
        << false << QByteArray("Secret1") << QByteArray("Secret2") << false;
    QTest::newRow("plain, both empty") << false << QByteArray() << QByteArray() << true;
    // With the switch off, digest text is compared as plain text, so the right password fails
    // against its own digest.
    QTest::newRow("plain, a digest is not the password")
        << false << QByteArray("secret") << kSecretMd5 << false;
    QTest::newRow("md5, lower case") << true << QByteArray("secret") << kSecretMd5 << true;
    QTest::newRow("md5, upper case")
        << true << QByteArray("secret") << kSecretMd5.toUpper() << true;
    QTest::newRow("md5, wrong password") << true << QByteArray("Secret") << kSecretMd5 << false;
    QTest::newRow("md5, stored in the clear")
        << true << QByteArray("secret") << QByteArray("secret") << false;
    // A digest one hex digit short must not match, so the comparison covers the whole length and
    // not just a prefix.
    QTest::newRow("md5, digest cut short")
        << true << QByteArray("secret") << kSecretMd5.left(31) << false;
    QTest::newRow("md5 of empty") << true << QByteArray()
                                  << QByteArray("d41d8cd98f00b204e9800998ecf8427e") << true;
}

void tst_PasswordWork::verifyPassword()
{
    QFETCH(bool, crypt);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, stored);
    QFETCH(bool, expected);

    CryptSwitch cryptSwitch(crypt);
    QCOMPARE(MPasswordWork::verifyPassword(password, stored), expected);
    // Besides the dispatching entry point, the row also calls the method that the switch selects,
    // and both must give the same answer.
    if (crypt)
        QCOMPARE(MPasswordWork::verifyCryptPassword(password, stored), expected);
    else
        QCOMPARE(MPasswordWork::verifyNoCryptPassword(password, stored), expected);
}

QTEST_GUILESS_MAIN(tst_PasswordWork)
#include "tst_passwordwork.moc"
