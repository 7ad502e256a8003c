/*
 * Checks the way of a page's text from bytes to characters and back into a form: choosing a
 * charset from the Content-Type header and the body, mapping labels to canonical names, decoding
 * with replacements for bad input, and encoding what a form sends. Canonical names such as
 * "GB18030" link the steps, since the choice returns them and the decoder and encoder take them.
 * Most checks are tables of input and expected output, and one loop takes a label of each encoding
 * through all the steps. The tests share no state.
 */
#include "core/common/charset.h"
#include "core/exchange/page_charset.h"
#include "support/test_runner.h"

#include <QTest>

using namespace corvala;

// The slot encodeForForm() has the name of the function it tests, so calls inside this class need
// the corvala:: prefix to reach the function.
class TestPageCharset : public QObject {
    Q_OBJECT
private slots:
    void pickCharset_data();
    void pickCharset();
    void labels_data();
    void labels();
    void everyEncodingKeepsAscii();
    void decodeReplacesBadBytes();
    void decodeBadSequences_data();
    void decodeBadSequences();
    void decodeDropsByteOrderMark();
    void encodeForForm_data();
    void encodeForForm();
};

// The rows set the order of choice: a usable header label wins, then a usable meta label, and
// GB18030 is taken when neither helps. An unusable label does not end the search. The byte-order
// mark rows have no header, so they say nothing about a mark that disagrees with one.
void TestPageCharset::pickCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // Declares gb2312, which is read as GB18030. A row that passes this body and expects another
    // charset therefore shows that the meta was not used.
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
    // A meta that could be found by reading the bytes as ASCII cannot stand in a UTF-16 page, so
    // the claim is not taken literally.
    QTest::newRow("meta claiming utf-16 read as utf-8")
        << QByteArray() << QByteArray("<meta charset=utf-16><p>x") << QByteArray("UTF-8");
    QTest::newRow("utf-8 byte-order mark") << QByteArray() << QByteArray("\xEF\xBB\xBF<p>x") << QByteArray("UTF-8");
    // The length is given because the literal holds zero bytes; without it QByteArray would stop
    // at the first one.
    QTest::newRow("utf-16le byte-order mark")
        << QByteArray() << QByteArray("\xFF\xFE<\0p\0", 6) << QByteArray("UTF-16LE");
    QTest::newRow("nothing declared: GB18030")
        << QByteArray("text/html") << QByteArray("<p>\xD6\xD0\xCE\xC4") << QByteArray("GB18030");
    QTest::newRow("latin1 read as windows-1252")
        << QByteArray("text/html; charset=ISO-8859-1") << QByteArray() << QByteArray("CP1252");
    // The label is taken whole and the suffix is not cut off, so it matches nothing. With an empty
    // body the default remains.
    QTest::newRow("iconv suffix refused")
        << QByteArray("text/html; charset=utf-8//TRANSLIT") << QByteArray() << QByteArray("GB18030");
    // Charsets iconv knows but browsers do not: the label is passed over.
    QTest::newRow("utf-7 header passed over for the meta")
        << QByteArray("text/html; charset=utf-7") << gbkMeta << QByteArray("GB18030");
    QTest::newRow("ebcdic meta passed over")
        << QByteArray() << QByteArray("<meta charset=ibm037><p>x") << QByteArray("GB18030");
    QTest::newRow("utf-32 header passed over")
        << QByteArray("text/html; charset=UTF-32") << QByteArray("<p>x") << QByteArray("GB18030");
    // Only the choice for a page makes this change; canonicalCharset() maps the same label to
    // X-USER-DEFINED, as the labels table shows.
    QTest::newRow("meta x-user-defined read as windows-1252")
        << QByteArray() << QByteArray("<meta charset=x-user-defined><p>x") << QByteArray("CP1252");
    // The replacement encoding counts as a usable result, so the search ends at the header and the
    // gb2312 meta is not consulted.
    QTest::newRow("header hz-gb-2312: the replacement encoding")
        << QByteArray("text/html; charset=hz-gb-2312") << gbkMeta << QByteArray("REPLACEMENT");
}

// An empty charset means that the label is refused. Surrounding white space and letter case do not
// matter, but anything else must match exactly.
void TestPageCharset::labels_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("white space and case") << QByteArray(" \tUtf8\r\n") << QByteArray("UTF-8");
    QTest::newRow("gb2312 read as GB18030") << QByteArray("GB2312") << QByteArray("GB18030");
    QTest::newRow("x-gbk") << QByteArray("x-gbk") << QByteArray("GB18030");
    // Several labels give a wider charset than they name, here Big5 with the Hong Kong additions,
    // so that characters outside the narrow set still decode.
    QTest::newRow("big5") << QByteArray("big5") << QByteArray("BIG5-HKSCS");
    QTest::newRow("shift_jis as windows-31j") << QByteArray("shift_jis") << QByteArray("CP932");
    QTest::newRow("euc-kr as windows-949") << QByteArray("euc-kr") << QByteArray("CP949");
    QTest::newRow("koi8-ru") << QByteArray("koi8-ru") << QByteArray("KOI8-U");
    QTest::newRow("ucs-2 is UTF-16LE") << QByteArray("ucs-2") << QByteArray("UTF-16LE");
    QTest::newRow("unicodefffe is UTF-16BE") << QByteArray("unicodeFFFE") << QByteArray("UTF-16BE");
    QTest::newRow("iso-2022-kr: replacement") << QByteArray("iso-2022-kr") << QByteArray("REPLACEMENT");
    QTest::newRow("x-user-defined") << QByteArray("x-user-defined") << QByteArray("X-USER-DEFINED");
    QTest::newRow("utf-7") << QByteArray("UTF-7") << QByteArray();
    QTest::newRow("ebcdic") << QByteArray("cp037") << QByteArray();
    QTest::newRow("utf-32") << QByteArray("utf-32") << QByteArray();
    QTest::newRow("iconv's own name for GB18030's kin") << QByteArray("cp936") << QByteArray();
    QTest::newRow("the replacement encoding's name is no label") << QByteArray("replacement") << QByteArray();
    // Quotes are removed where the header is parsed, as the quoted GBK row of pickCharset_data()
    // shows. The label lookup itself does not accept them.
    QTest::newRow("quoted") << QByteArray("\"utf-8\"") << QByteArray();
    QTest::newRow("space inside") << QByteArray("utf 8") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestPageCharset::labels()
{
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, charset);
    QCOMPARE(canonicalCharset(label), charset);
}

void TestPageCharset::everyEncodingKeepsAscii()
{
    // One label of every encoding of the list: the charset it names must be
    // one our converters have, must read ASCII markup as it is, and must
    // send ASCII field names as they are.
    const char *const labels[] = {
        "utf-8",       "ibm866",       "iso-8859-2",  "iso-8859-3",     "iso-8859-4",     "iso-8859-5",
        "iso-8859-6",  "iso-8859-7",   "iso-8859-8",  "iso-8859-8-i",   "iso-8859-10",    "iso-8859-13",
        "iso-8859-14", "iso-8859-15",  "iso-8859-16", "koi8-r",         "koi8-u",         "macintosh",
        "windows-874", "windows-1250", "cp1251",      "latin1",         "windows-1253",   "windows-1254",
        "cp1255",      "windows-1256", "cp1257",      "windows-1258",   "x-mac-cyrillic", "gbk",
        "gb18030",     "big5",         "euc-jp",      "iso-2022-jp",    "shift_jis",      "euc-kr",
        "utf-16be",    "utf-16le",     "hz-gb-2312",  "x-user-defined",
    };
    // The backslash and the tilde are here on purpose: some Japanese character sets put a yen sign
    // and an overline in those places.
    const QByteArray ascii("<form name=f><input name=post_ypid value='a+b-c~d\\e'></form>");
    for (const char *label : labels) {
        const QByteArray charset = canonicalCharset(label);
        QVERIFY2(!charset.isEmpty(), label);
        QVERIFY2(isCanonicalCharset(charset), label);
        // These two names are exempt from the converter check; decodeBadSequences_data() shows
        // what decodeLenient() makes of them.
        if (charset != "REPLACEMENT" && charset != "X-USER-DEFINED") {
            bool ok = false;
            // Two bytes form one whole UTF-16 unit, so the same probe is valid input for the
            // UTF-16 charsets too. A single byte would fail there even with a converter present.
            decodeBytes(QByteArrayView("ab"), charset.constData(), &ok);
            QVERIFY2(ok, label); // iconv has a converter of that name
        }
        // UTF-16 reads these bytes in pairs and the replacement encoding gives one U+FFFD for the
        // whole page, so neither can return the markup. X-USER-DEFINED can, because bytes below
        // 0x80 stand for themselves.
        if (!charset.startsWith("UTF-16") && charset != "REPLACEMENT")
            QVERIFY2(decodeLenient(ascii, charset) == QString::fromLatin1(ascii), label);
        // No charset is exempt here: for UTF-16 and the replacement encoding as well,
        // formCharset() has to name one that sends ASCII as single, unchanged bytes.
        const QByteArray sent = formCharset(QByteArrayView(), charset);
        QVERIFY2(corvala::encodeForForm(QString::fromLatin1(ascii), sent) == ascii, label);
    }
}

void TestPageCharset::pickCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    // The function takes the body first, the reverse of the column order in the table.
    QCOMPARE(pageCharset(body, contentType), expected);
}

void TestPageCharset::decodeReplacesBadBytes()
{
    // "中" in GB18030, a byte no GB18030 sequence starts with, then "文".
    const QByteArray bytes("\xD6\xD0\xFF\xCE\xC4", 5);
    // One bad byte costs one U+FFFD and decoding resumes at the very next byte; if 0xFF took 0xCE
    // with it, the second character would be lost. A lead byte with nothing after it is replaced
    // in the same way.
    QCOMPARE(decodeLenient(bytes, "GB18030"), QStringLiteral(u"中\uFFFD文"));
    // A sequence cut off at the end.
    QCOMPARE(decodeLenient(QByteArray("a\xD6", 2), "GB18030"), QStringLiteral(u"a\uFFFD"));
}

// The explicit lengths count the zero bytes that UTF-16 text contains, so they must be adjusted
// whenever a literal changes.
void TestPageCharset::decodeBadSequences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    // In UTF-16 decoding goes on at the next two-byte unit: the text after a
    // bad unit reads as it was written.
    QTest::newRow("lone high surrogate") << QByteArray("A\0\x00\xD8<\0t\0>\0", 10) << QByteArray("UTF-16LE")
                                         << QStringLiteral(u"A\uFFFD<t>");
    // The literal is split after \xDC because a hex escape takes every hex digit that follows, and
    // the B would become part of it.
    QTest::newRow("lone low surrogate") << QByteArray("A\0\x00\xDC"
                                                      "B\0",
                                                      6)
                                        << QByteArray("UTF-16LE") << QStringLiteral(u"A\uFFFDB");
    // Each bad unit gets its own replacement; neighbouring ones are not merged.
    QTest::newRow("two lone surrogates, two replacements")
        << QByteArray("\x00\xDC\x00\xDC"
                      "B\0",
                      6)
        << QByteArray("UTF-16LE") << QStringLiteral(u"\uFFFD\uFFFDB");
    QTest::newRow("high surrogate at the end")
        << QByteArray("A\0\x00\xD8", 4) << QByteArray("UTF-16LE") << QStringLiteral(u"A\uFFFD");
    // A single byte left at the end is half a unit, and is replaced instead of being dropped
    // silently.
    QTest::newRow("odd byte at the end") << QByteArray("A\0B", 3) << QByteArray("UTF-16LE")
                                         << QStringLiteral(u"A\uFFFD");
    // The three remaining bytes, 00 D8 42, are one unfinished sequence and give one replacement,
    // unlike two separate lone surrogates, which give two.
    QTest::newRow("high surrogate and an odd byte at the end") << QByteArray("A\0\x00\xD8"
                                                                             "B",
                                                                             5)
                                                               << QByteArray("UTF-16LE") << QStringLiteral(u"A\uFFFD");
    // The units are D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A valid pair must not
    // be caught by the handling of lone surrogates.
    QTest::newRow("surrogate pair kept") << QByteArray("\x3D\xD8\x00\xDE!\0", 6) << QByteArray("UTF-16LE")
                                         << QStringLiteral(u"\U0001F600!");
    QTest::newRow("big-endian lone surrogate")
        << QByteArray("\0A\xD8\x00\0B", 6) << QByteArray("UTF-16BE") << QStringLiteral(u"A\uFFFDB");
    // 81 30 81 lacks only its fourth byte, so the three bytes are replaced together and the 0x30
    // among them does not come out as the digit 0.
    QTest::newRow("GB18030 four-byte sequence cut off: one replacement")
        << QByteArray("a\x81\x30\x81", 4) << QByteArray("GB18030") << QStringLiteral(u"a\uFFFD");
    // Bytes from 0x80 up map to 0xF700 plus the byte, so 0x80 gives U+F780 and 0xFF gives U+F7FF.
    QTest::newRow("x-user-defined") << QByteArray("a\x80\xFF", 3) << QByteArray("X-USER-DEFINED")
                                    << QStringLiteral(u"a\uF780\uF7FF");
    QTest::newRow("replacement: one character for the page")
        << QByteArray("<table id=get_id>") << QByteArray("REPLACEMENT") << QStringLiteral(u"\uFFFD");
    // The single U+FFFD stands for content, so an empty page stays empty.
    QTest::newRow("replacement of nothing") << QByteArray() << QByteArray("REPLACEMENT") << QString();
}

void TestPageCharset::decodeBadSequences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QCOMPARE(decodeLenient(bytes, charset), text);
}

void TestPageCharset::decodeDropsByteOrderMark()
{
    QCOMPARE(decodeLenient(QByteArray("\xEF\xBB\xBFok"), "UTF-8"), QStringLiteral("ok"));
    // The mark is matched in the byte order of the given charset: FF FE here, FE FF for UTF-16BE
    // below.
    QCOMPARE(decodeLenient(QByteArray("\xFF\xFEo\0k\0", 6), "UTF-16LE"), QStringLiteral("ok"));
    // Only the first: a second one is a character of the page.
    QCOMPARE(decodeLenient(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFok"), "UTF-8"), QStringLiteral(u"\uFEFFok"));
    QCOMPARE(decodeLenient(QByteArray("\xFE\xFF\xFE\xFF\0o", 6), "UTF-16BE"), QStringLiteral(u"\uFEFFo"));
}

void TestPageCharset::encodeForForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("gb18030") << QStringLiteral(u"中文") << QByteArray("GB18030") << QByteArray("\xD6\xD0\xCE\xC4");
    // GB18030 reaches every code point, so no reference is needed. 0x1F600 - 0x10000 = 62976 = 4 *
    // 12600 + 9 * 1260 + 123 * 10 + 6, and adding these to the bases 90 30 81 30 gives 94 39 FC
    // 36.
    QTest::newRow("gb18030 beyond gbk") << QStringLiteral(u"\U0001F600") << QByteArray("GB18030")
                                        << QByteArray("\x94\x39\xFC\x36");
    QTest::newRow("utf-8") << QStringLiteral(u"中") << QByteArray("UTF-8") << QByteArray("\xE4\xB8\xAD");
    // A character the charset lacks becomes a decimal reference, 0x4E2D being 20013, while its
    // neighbours are encoded as usual.
    QTest::newRow("unrepresentable as reference")
        << QStringLiteral(u"a中b") << QByteArray("CP1252") << QByteArray("a&#20013;b");
    // The surrogate pair is joined first, giving one reference for 0x1F600 = 128512 and not one
    // for each half.
    QTest::newRow("reference beyond the BMP")
        << QStringLiteral(u"\U0001F600") << QByteArray("CP1252") << QByteArray("&#128512;");
    // The reverse of the decoding: U+F780 and U+F7FF return to the bytes 0x80 and 0xFF, so such
    // text survives a round trip. Characters outside ASCII and that range become references.
    QTest::newRow("x-user-defined") << QStringLiteral(u"a\uF780\uF7FF中\U0001F600") << QByteArray("X-USER-DEFINED")
                                    << QByteArray("a\x80\xFF&#20013;&#128512;");
}

void TestPageCharset::encodeForForm()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, expected);
    // Without the prefix the name would find this slot, which takes no arguments, and the call
    // would not compile.
    QCOMPARE(corvala::encodeForForm(text, charset), expected);
}

CORVALA_TEST_CLASS(TestPageCharset)

#include "test_page_charset.moc"
