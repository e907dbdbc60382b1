/*
 * Checks VondAES256 against the openssl command line: its hexadecimal SHA-256 digest, and
 * AES-256-CBC encryption in both directions, with ciphertext from one side decrypted by the other.
 * The key is the first 32 characters of the password's hex digest, and the initial vector is the
 * first 16 characters of the digest of the salt followed by the password, each used as raw bytes.
 * The salt is process-wide state, so functions that change it hold a ScopedSalt that restores the
 * old value when they end; the built-in salt check depends on that.
 */
#include "vondaes256.h"

#include <QtTest>

// The cipher is checked against the openssl command line, an implementation of its own.
namespace {

// Runs openssl with args and input; its standard output, or a failed check.
bool runOpenssl(const QStringList &args, const QByteArray &input, QByteArray *output)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    // -1 waits with no time limit.
    if (!openssl.waitForStarted(-1))
        return false;
    openssl.write(input);
    // All input is written and the write channel closed before waiting, so openssl sees the end of
    // its input.
    openssl.closeWriteChannel();
    // A crash or a nonzero exit code counts as failure, and the output is left unset.
    if (!openssl.waitForFinished(-1) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return false;
    *output = openssl.readAllStandardOutput();
    return true;
}

// "SHA2-256(stdin)= 9f86..." or "(stdin)= 9f86...": the digest is the last word.
bool opensslSha256(const QByteArray &data, QByteArray *hex)
{
    QByteArray output;
    if (!runOpenssl({QStringLiteral("dgst"), QStringLiteral("-sha256")}, data, &output))
        return false;
    *hex = output.trimmed().split(' ').last();
    return true;
}

class ScopedSalt
{
public:
    // Saves the current salt before replacing it.
    explicit ScopedSalt(const QByteArray &salt) : fOld(VondAES256::salt())
    {
        VondAES256::setSalt(salt);
    }
    // The destructor also runs when a failed check returns from the test function early, so later
    // functions still see the previous salt.
    ~ScopedSalt() { VondAES256::setSalt(fOld); }

private:
    QByteArray fOld;
};

} // namespace

class tst_VondAES256 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sha256MatchesOpenssl_data();
    void sha256MatchesOpenssl();
    void encryptDecryptsWithOpenssl_data();
    void encryptDecryptsWithOpenssl();
    void opensslCipherTextDecrypts();
    void roundTrip_data();
    void roundTrip();
    void saltStartsAsBuiltInValue();
    void saltChangesCipherText();
    void wrongPasswordGivesEmpty();
};

void tst_VondAES256::initTestCase()
{
    QByteArray output;
    // Fails the whole case at the start when openssl cannot be run, instead of letting each check
    // fail on its own.
    if (!runOpenssl({QStringLiteral("version")}, QByteArray(), &output))
        QFAIL("the openssl command line is needed (scripts/setup installs it)");
}

void tst_VondAES256::sha256MatchesOpenssl_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("test");
    // The explicit length keeps the bytes after the leading zero, which would otherwise end the
    // string.
    QTest::newRow("bytes with zero and high bits") << QByteArray("\x00\xff\x80 a\n", 6);
    QTest::newRow("two blocks long") << QByteArray(130, 'q');
}

void tst_VondAES256::sha256MatchesOpenssl()
{
    QFETCH(QByteArray, data);
    QByteArray expected;
    QVERIFY(opensslSha256(data, &expected));
    const QByteArray digest = VondAES256::sha256(data);
    // The 32-byte digest as 64 hex characters.
    QCOMPARE(digest.size(), 64);
    // openssl's case is normalized before comparing, and the digest itself must already be
    // lowercase.
    QCOMPARE(digest, expected.toLower());
    QCOMPARE(digest, digest.toLower());
}

void tst_VondAES256::encryptDecryptsWithOpenssl_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("cipherLength");
    // Padding always adds bytes: 16 bytes take a second block, 15 fill one, empty input becomes
    // one block of padding, and 17 take two.
    QTest::newRow("16 bytes") << QByteArray("0123456789abcdef") << QByteArray("pass") << 32;
    QTest::newRow("empty") << QByteArray() << QByteArray("pass") << 16;
    QTest::newRow("15 bytes") << QByteArray(15, 'x') << QByteArray("pass") << 16;
    QTest::newRow("17 bytes, empty password") << QByteArray(17, '\x01') << QByteArray() << 32;
}

void tst_VondAES256::encryptDecryptsWithOpenssl()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, password);
    QFETCH(int, cipherLength);
    // The same salt text is put in front of the password below to build the vector.
    ScopedSalt salt("Xy7!pQ2");

    const QByteArray cipher = VondAES256::encrypt(data, password);
    QCOMPARE(cipher.size(), cipherLength);

    // Key: the first 32 characters of the password's hexadecimal digest; vector: the
    // first 16 of the digest of salt and password.
    QByteArray keyText;
    QByteArray ivText;
    QVERIFY(opensslSha256(password, &keyText));
    QVERIFY(opensslSha256("Xy7!pQ2" + password, &ivText));
    QByteArray plain;
    // openssl takes key and vector in hex, so the 32 and 16 characters are hex-encoded again;
    // decryption also checks and strips the padding.
    QVERIFY(runOpenssl({QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"),
                        QStringLiteral("-K"), QString::fromLatin1(keyText.left(32).toHex()),
                        QStringLiteral("-iv"), QString::fromLatin1(ivText.left(16).toHex())},
                       cipher, &plain));
    QCOMPARE(plain, data);
}

void tst_VondAES256::opensslCipherTextDecrypts()
{
    const QByteArray password = "other password";
    const QByteArray data = "a label text of some length, longer than one block";
    QByteArray cipher;
    // Key and vector come from VondAES256's own digest and current salt, here the built-in one.
    QVERIFY(runOpenssl(
        {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
         QString::fromLatin1(VondAES256::sha256(password).left(32).toHex()), QStringLiteral("-iv"),
         QString::fromLatin1(VondAES256::sha256(VondAES256::salt() + password).left(16).toHex())},
        data, &cipher));
    QCOMPARE(VondAES256::decrypt(cipher, password), data);
}

void tst_VondAES256::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("exactly two blocks") << QByteArray(32, '\0');
    QTest::newRow("odd length") << QByteArray(1001, '\xa5');
}

void tst_VondAES256::roundTrip()
{
    QFETCH(QByteArray, data);
    const QByteArray cipher = VondAES256::encrypt(data, "pw");
    // Padding adds one to sixteen bytes: 0 bytes give 16, 32 give 48, and 1001 give 63 blocks,
    // which is 1008 bytes.
    QCOMPARE(cipher.size(), (data.size() / 16 + 1) * 16);
    QVERIFY(cipher != data);
    QCOMPARE(VondAES256::decrypt(cipher, "pw"), data);
}

void tst_VondAES256::saltStartsAsBuiltInValue()
{
    QCOMPARE(VondAES256::salt(), VondAES256::builtInSalt());
    // Seven printable characters, none of them a space.
    QCOMPARE(VondAES256::builtInSalt().size(), 7);
    for (const char c : VondAES256::builtInSalt())
        QVERIFY(c > ' ' && c < 127);
}

void tst_VondAES256::saltChangesCipherText()
{
    const QByteArray data = "same data";
    const QByteArray withBuiltIn = VondAES256::encrypt(data, "pw");
    ScopedSalt salt("1234567");
    const QByteArray withOther = VondAES256::encrypt(data, "pw");
    // Only the vector depends on the salt, so the same data and password give different
    // ciphertext, and decryption under the same salt still works.
    QVERIFY(withOther != withBuiltIn);
    QCOMPARE(VondAES256::decrypt(withOther, "pw"), data);
}

void tst_VondAES256::wrongPasswordGivesEmpty()
{
    // Decrypting with a wrong key almost never leaves valid padding; this pair does not.
    const QByteArray cipher = VondAES256::encrypt("0123456789abcdef", "right");
    // A padding mismatch yields an empty array rather than garbled data.
    QCOMPARE(VondAES256::decrypt(cipher, "wrong"), QByteArray());
    // 31 bytes is not a whole number of blocks, which also gives an empty result.
    QCOMPARE(VondAES256::decrypt(cipher.left(31), "right"), QByteArray());
}

QTEST_GUILESS_MAIN(tst_VondAES256)
#include "tst_vondaes256.moc"
