#include "core/exchange/page_charset.h"
#include "support/test_runner.h"

#include <QTest>

using namespace corvala;

class TestPageCharset : public QObject {
    Q_OBJECT
private slots:
    void pickCharset_data();
    void pickCharset();
    void decodeReplacesBadBytes();
    void decodeDropsByteOrderMark();
    void encodeForForm_data();
    void encodeForForm();
};

void TestPageCharset::pickCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray gbkMeta =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>";
    QTest::newRow("header wins over meta") << QByteArray("text/html; charset=UTF-8") << gbkMeta << QByteArray("UTF-8");
    QTest::newRow("header label quoted, mixed case")
        << QByteArray("text/html;Charset=\"GBK\"") << QByteArray("<p>x") << QByteArray("GB18030");
    QTest::newRow("meta http-equiv") << QByteArray("text/html") << gbkMeta << QByteArray("GB18030");
    QTest::newRow("meta charset attribute")
        << QByteArray() << QByteArray("<META CHARSET='utf-8'><p>x") << QByteArray("UTF-8");
    QTest::newRow("unknown header label falls to meta")
        << QByteArray("text/html; charset=no-such-set") << gbkMeta << QByteArray("GB18030");
    QTest::newRow("meta claiming utf-16 read as utf-8")
        << QByteArray() << QByteArray("<meta charset=utf-16><p>x") << QByteArray("UTF-8");
    QTest::newRow("utf-8 byte-order mark") << QByteArray() << QByteArray("\xEF\xBB\xBF<p>x") << QByteArray("UTF-8");
    QTest::newRow("utf-16le byte-order mark")
        << QByteArray() << QByteArray("\xFF\xFE<\0p\0", 6) << QByteArray("UTF-16LE");
    QTest::newRow("nothing declared: GB18030")
        << QByteArray("text/html") << QByteArray("<p>\xD6\xD0\xCE\xC4") << QByteArray("GB18030");
    QTest::newRow("latin1 read as windows-1252")
        << QByteArray("text/html; charset=ISO-8859-1") << QByteArray() << QByteArray("CP1252");
    QTest::newRow("iconv suffix refused")
        << QByteArray("text/html; charset=utf-8//TRANSLIT") << QByteArray() << QByteArray("GB18030");
}

void TestPageCharset::pickCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(pageCharset(body, contentType), expected);
}

void TestPageCharset::decodeReplacesBadBytes()
{
    // "中" in GB18030, a byte no GB18030 sequence starts with, then "文".
    const QByteArray bytes("\xD6\xD0\xFF\xCE\xC4", 5);
    QCOMPARE(decodeLenient(bytes, "GB18030"), QStringLiteral(u"中\uFFFD文"));
    // A sequence cut off at the end.
    QCOMPARE(decodeLenient(QByteArray("a\xD6", 2), "GB18030"), QStringLiteral(u"a\uFFFD"));
}

void TestPageCharset::decodeDropsByteOrderMark()
{
    QCOMPARE(decodeLenient(QByteArray("\xEF\xBB\xBFok"), "UTF-8"), QStringLiteral("ok"));
    QCOMPARE(decodeLenient(QByteArray("\xFF\xFEo\0k\0", 6), "UTF-16LE"), QStringLiteral("ok"));
}

void TestPageCharset::encodeForForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("gb18030") << QStringLiteral(u"中文") << QByteArray("GB18030") << QByteArray("\xD6\xD0\xCE\xC4");
    QTest::newRow("gb18030 beyond gbk") << QStringLiteral(u"\U0001F600") << QByteArray("GB18030")
                                        << QByteArray("\x94\x39\xFC\x36");
    QTest::newRow("utf-8") << QStringLiteral(u"中") << QByteArray("UTF-8") << QByteArray("\xE4\xB8\xAD");
    QTest::newRow("unrepresentable as reference")
        << QStringLiteral(u"a中b") << QByteArray("CP1252") << QByteArray("a&#20013;b");
    QTest::newRow("reference beyond the BMP")
        << QStringLiteral(u"\U0001F600") << QByteArray("CP1252") << QByteArray("&#128512;");
}

void TestPageCharset::encodeForForm()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, expected);
    QCOMPARE(corvala::encodeForForm(text, charset), expected);
}

CORVALA_TEST_CLASS(TestPageCharset)

#include "test_page_charset.moc"
