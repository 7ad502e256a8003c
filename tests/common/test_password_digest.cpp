/*
 * Compares passwordDigest with fixed lowercase hexadecimal digests. Qt Test calls
 * knownDigests_data once to fill the table, then runs knownDigests for each row, so a failure
 * names its row.
 */
#include "core/common/password_digest.h"
#include "support/test_runner.h"

#include <QTest>

using namespace corvala;

class TestPasswordDigest : public QObject {
    Q_OBJECT
private slots:
    void knownDigests_data();
    void knownDigests();
};

void TestPasswordDigest::knownDigests_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << ""
                           << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("rfc 1321 abc") << "abc"
                                  << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("default member password") << "580927"
                                             << "5c1719d0a0b79ce520b8471917a6aa2c";
    // Chinese text is hashed from its GB18030 bytes (C3 DC C2 EB), not UTF-8.
    QTest::newRow("chinese") << QStringLiteral("密码") << "d2293e30f0c964c5f6242486aa8a483c";
    // ASCII characters take one byte and each of the two Chinese characters takes two, so 7 + 4 +
    // 3 = 14 bytes are hashed.
    QTest::newRow("mixed") << QStringLiteral("Corvala中文123") << "0881bd3374732a6a5d9b894ca0931552";
    // The unpaired unit is built from its number because it encodes no character of its own.
    QTest::newRow("lone surrogate hashed as question mark")
        << (QString(QChar(0xDC00)) + QStringLiteral("x")) << "6afeb37060792766a9fd8215b1588d26";
}

void TestPasswordDigest::knownDigests()
{
    QFETCH(QString, password);
    QFETCH(QString, digest);
    QCOMPARE(passwordDigest(password), digest);
}

CORVALA_TEST_CLASS(TestPasswordDigest)
CORVALA_TEST_GUILESS_MAIN(TestPasswordDigest)
#include "test_password_digest.moc"
