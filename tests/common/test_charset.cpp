/*
 * Checks conversion between bytes and QString for several charsets, in both directions and for
 * input that cannot be converted. The data rows give bytes as hex text, so that malformed
 * sequences can be written down exactly. A failed conversion must report false and return an empty
 * result, not the part converted so far. The last test encodes and decodes a long text to cover
 * conversion in several steps.
 */
#include "core/common/charset.h"
#include "support/test_runner.h"

#include <QTest>

using namespace corvala;

class TestCharset : public QObject {
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void encoding_data();
    void encoding();
    void longTextRoundTrip_data();
    void longTextRoundTrip();
};

void TestCharset::decoding_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utf-8") << QByteArray("e4b8ade69687") << QByteArray("UTF-8") << true << QStringLiteral("中文");
    // The byte order mark is not stripped but comes back as U+FEFF. The escape takes exactly four
    // hex digits, so the final A is a character of its own.
    QTest::newRow("utf-8 mark kept") << QByteArray("efbbbf41") << QByteArray("UTF-8") << true
                                     << QStringLiteral("\uFEFFA");
    QTest::newRow("utf-8 empty") << QByteArray("") << QByteArray("UTF-8") << true << QString();
    QTest::newRow("utf-8 outside the basic plane")
        << QByteArray("f09f9880") << QByteArray("UTF-8") << true << QStringLiteral("😀");
    // c0 af is a two-byte spelling of 2f, the slash. UTF-8 allows only the shortest form, so it is
    // refused.
    QTest::newRow("utf-8 overlong") << QByteArray("c0af") << QByteArray("UTF-8") << false << QString();
    QTest::newRow("utf-8 encoded surrogate") << QByteArray("eda080") << QByteArray("UTF-8") << false << QString();
    // The leading 41 is a valid "A", yet the expected text is empty because the character after it
    // lacks its third byte.
    QTest::newRow("utf-8 cut off") << QByteArray("41e4b8") << QByteArray("UTF-8") << false << QString();
    QTest::newRow("gb18030 bytes read as utf-8") << QByteArray("d6d0cec4") << QByteArray("UTF-8") << false << QString();
    QTest::newRow("gb18030 two-byte") << QByteArray("d6d0cec4") << QByteArray("GB18030") << true
                                      << QStringLiteral("中文");
    QTest::newRow("gb18030 four-byte") << QByteArray("9439fc36") << QByteArray("GB18030") << true
                                       << QStringLiteral("😀");
    QTest::newRow("gb18030 cut off") << QByteArray("41d6") << QByteArray("GB18030") << false << QString();
    QTest::newRow("utf-16le") << QByteArray("2d4e8765") << QByteArray("UTF-16LE") << true << QStringLiteral("中文");
    QTest::newRow("utf-16le odd length") << QByteArray("2d4e87") << QByteArray("UTF-16LE") << false << QString();
    // The units are D800 and 0041. A high surrogate must be followed by a low one, which 0041 is
    // not.
    QTest::newRow("utf-16le lone surrogate") << QByteArray("00d84100") << QByteArray("UTF-16LE") << false << QString();
    QTest::newRow("unknown charset") << QByteArray("41") << QByteArray("NO-SUCH-CHARSET") << false << QString();
}

void TestCharset::decoding()
{
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, charset);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    // Starts as the opposite of the expected value, so the comparison fails if decodeBytes()
    // leaves the flag untouched, on success as well as on failure.
    bool converted = !ok;
    const QString text = decodeBytes(QByteArray::fromHex(hex), charset.constData(), &converted);
    QCOMPARE(converted, ok);
    QCOMPARE(text, expected);
}

void TestCharset::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("gb18030 ascii") << "abc" << QByteArray("GB18030") << true << QByteArray("616263");
    QTest::newRow("gb18030 chinese") << QStringLiteral("中文") << QByteArray("GB18030") << true
                                     << QByteArray("d6d0cec4");
    QTest::newRow("gb18030 four-byte") << QStringLiteral("😀") << QByteArray("GB18030") << true
                                       << QByteArray("9439fc36");
    QTest::newRow("utf-8") << QStringLiteral("中文") << QByteArray("UTF-8") << true << QByteArray("e4b8ade69687");
    QTest::newRow("utf-16le") << QStringLiteral("中文") << QByteArray("UTF-16LE") << true << QByteArray("2d4e8765");
    QTest::newRow("empty") << QString() << QByteArray("GB18030") << true << QByteArray();
    QTest::newRow("lone surrogate") << (QStringLiteral("a") + QChar(0xD800)) << QByteArray("UTF-8") << false
                                    << QByteArray();
    // ISO-8859-1 has no code for this character. The call has to fail and must not put a
    // substitute such as "?" in its place.
    QTest::newRow("not representable") << QStringLiteral("中") << QByteArray("ISO-8859-1") << false << QByteArray();
}

void TestCharset::encoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, charset);
    QFETCH(bool, ok);
    QFETCH(QByteArray, hex);
    bool converted = !ok;
    const QByteArray bytes = encodeText(text, charset.constData(), &converted);
    QCOMPARE(converted, ok);
    // toHex() writes lower-case digits, so the hex column has to be lower case too.
    QCOMPARE(bytes.toHex(), hex);
}

void TestCharset::longTextRoundTrip_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("utf-8") << QByteArray("UTF-8");
    QTest::newRow("utf-16le") << QByteArray("UTF-16LE");
    QTest::newRow("gb18030") << QByteArray("GB18030");
}

void TestCharset::longTextRoundTrip()
{
    QFETCH(QByteArray, charset);
    // Long enough to need several passes through the conversion buffer, and
    // mixing one-, two- and four-byte characters of every charset.
    QString text;
    // Each repeat is 9 UTF-16 units, as the emoji takes two, and 16 bytes in UTF-8. The whole text
    // is therefore 27000 units, or 48000 bytes in UTF-8 and 54000 in UTF-16LE.
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("a中😀·€|\r\n");
    bool ok = false;
    const QByteArray bytes = encodeText(text, charset.constData(), &ok);
    QVERIFY(ok);
    QCOMPARE(decodeBytes(bytes, charset.constData(), &ok), text);
    QVERIFY(ok);
}

CORVALA_TEST_CLASS(TestCharset)
CORVALA_TEST_GUILESS_MAIN(TestCharset)
#include "test_charset.moc"
