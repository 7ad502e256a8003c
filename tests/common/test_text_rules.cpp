/*
 * Pins the results of the small text helpers: reading numbers, trimming, splitting lines into
 * fields, converting id lists both ways, searching without regard to case, percent-encoding and
 * showing byte counts. Each rule has a pair of slots; Qt Test calls the one that fills the table
 * first, then runs the other once per row, and rows share no state. Many rows hold malformed or
 * extreme input, where most helpers return a defined value and splitFields returns none.
 */
#include "core/common/text_rules.h"
#include "support/test_runner.h"

#include <QTest>
#include <climits>
#include <limits>

using namespace corvala;

// Makes the set usable as a column type: test data travels through Qt's meta-type system, which
// needs this declaration at global scope before addColumn and QFETCH name the type.
Q_DECLARE_METATYPE(std::set<int>)

class TestTextRules : public QObject {
    Q_OBJECT
private slots:
    void decimalValueRule_data();
    void decimalValueRule();
    void atofRule_data();
    void atofRule();
    void trimming_data();
    void trimming();
    void fieldSplitting_data();
    void fieldSplitting();
    void idListParsing_data();
    void idListParsing();
    void idListFormatting_data();
    void idListFormatting();
    void noCaseSearch_data();
    void noCaseSearch();
    void queryEncoding_data();
    void queryEncoding();
    void byteSize_data();
    void byteSize();
};

void TestTextRules::decimalValueRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters only") << "abc" << 0;
    QTest::newRow("plain") << "42" << 42;
    // White space is skipped, then digits are read until the first character that is none, so junk
    // behind the number does no harm.
    QTest::newRow("leading white space and trailing junk") << " \t\r\n42abc" << 42;
    QTest::newRow("negative") << "-17" << -17;
    QTest::newRow("plus sign") << "+5" << 5;
    // The sign must touch the first digit; otherwise no number has been read and the result is 0.
    QTest::newRow("space after sign") << "- 5" << 0;
    QTest::newRow("double sign") << "--5" << 0;
    QTest::newRow("stops at point") << "12.9" << 12;
    // The result is 0 because reading stops at the x, after the single digit 0.
    QTest::newRow("hex is not read") << "0x1A" << 0;
    QTest::newRow("byte-order mark skipped") << QStringLiteral("\uFEFF12") << 12;
    QTest::newRow("full-width digits are not digits") << QStringLiteral("１２") << 0;
    QTest::newRow("leading zeros") << "0007" << 7;
    QTest::newRow("int max") << "2147483647" << INT_MAX;
    QTest::newRow("int min") << "-2147483648" << INT_MIN;
    // Values past either end of int stick to that end instead of wrapping: one more than INT_MAX
    // would otherwise turn into INT_MIN.
    QTest::newRow("just above int max clamps") << "2147483648" << INT_MAX;
    QTest::newRow("far below int min clamps") << "-99999999999" << INT_MIN;
    // Thirty digits overflow 64 bits as well, so the clamp cannot rest on collecting the number in
    // a wider integer and comparing at the end.
    QTest::newRow("huge clamps") << "123456789012345678901234567890" << INT_MAX;
}

void TestTextRules::decimalValueRule()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(decimalValue(text), expected);
}

void TestTextRules::atofRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("size text") << "4.37" << 4.37;
    QTest::newRow("padded size") << "04.37" << 4.37;
    QTest::newRow("disk size with unit") << " 12.5G" << 12.5;
    QTest::newRow("negative without integer part") << "-.5" << -0.5;
    QTest::newRow("trailing point") << "7." << 7.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("second point ends it") << "1.2.3" << 1.2;
    QTest::newRow("comma is not a decimal point") << "1,5" << 1.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    // Sign, fraction and signed exponent together: 2.5 times 10 to the power -1 is 0.25, and the x
    // ends the number.
    QTest::newRow("negative exponent with sign") << "+2.5E-1x" << 0.25;
    // An exponent counts only if it has a digit. Here and in the next row the e is treated as
    // trailing text and the 1 in front of it stands.
    QTest::newRow("exponent letter without digits") << "1e" << 1.0;
    QTest::newRow("exponent sign without digits") << "1e+G" << 1.0;
    QTest::newRow("overflow") << "5e400" << inf;
    QTest::newRow("negative overflow") << "-5e400" << -inf;
    QTest::newRow("underflow") << "1e-400" << 0.0;
    // The value is 1e-336, below the smallest double above zero (about 4.9e-324), so it becomes 0.
    QTest::newRow("many zeros then underflow") << "0.000001e-330" << 0.0;
    // The C library's strtod would accept this word, and would read the next row as 16. Here both
    // stop at the first character that does not fit a decimal number.
    QTest::newRow("infinity words are not decimal") << "inf" << 0.0;
    QTest::newRow("hex is not decimal") << "0x10" << 0.0;
    QTest::newRow("byte-order mark skipped") << QStringLiteral("\uFEFF3.5") << 3.5;
}

void TestTextRules::atofRule()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a tiny relative difference, but none where 0 is expected, so the
    // underflow rows demand an exact zero.
    QCOMPARE(atofValue(text), expected);
}

void TestTextRules::trimming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only white space") << " \t\r\n"
                                      << "";
    QTest::newRow("inner spaces kept") << "  a b  "
                                       << "a b";
    QTest::newRow("line end") << "1|x\r\n"
                              << "1|x";
    // The mark is removed only in front. Left there, it would become part of the first field of
    // the line.
    QTest::newRow("byte-order mark and line end") << QStringLiteral("\uFEFF12|a\r\n") << "12|a";
    QTest::newRow("ideographic and no-break space")
        << QStringLiteral("\u3000\u00A0中文\u3000") << QStringLiteral("中文");
    QTest::newRow("mark inside stays") << QStringLiteral("a\uFEFFb") << QStringLiteral("a\uFEFFb");
}

void TestTextRules::trimming()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(trimText(text), expected);
}

void TestTextRules::fieldSplitting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("separators");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("exact") << "a|b|c" << 3 << 2 << true << QStringList{"a", "b", "c"};
    // A line with n separators has n + 1 pieces, and any other expected count yields no value:
    // "a|b|c" has three pieces, not four.
    QTest::newRow("too few pieces") << "a|b|c" << 4 << 2 << false << QStringList{};
    // A trailing separator opens one more, empty piece, so this line has four.
    QTest::newRow("too many pieces") << "a|b|c|" << 3 << 3 << false << QStringList{};
    QTest::newRow("empty line is one empty field") << "" << 1 << 0 << true << QStringList{""};
    QTest::newRow("all empty") << "||" << 3 << 2 << true << QStringList{"", "", ""};
    QTest::newRow("fields keep their spaces") << " a | b" << 2 << 1 << true << QStringList{" a ", " b"};
}

void TestTextRules::fieldSplitting()
{
    QFETCH(QString, line);
    QFETCH(int, expected);
    QFETCH(int, separators);
    QFETCH(bool, ok);
    QFETCH(QStringList, fields);
    QCOMPARE(countSeparators(line, u'|'), separators);
    const auto result = splitFields(line, u'|', expected);
    // QCOMPARE leaves the function when it fails, so the result is dereferenced below only when it
    // holds a value.
    QCOMPARE(result.has_value(), ok);
    if (ok)
        QCOMPARE(*result, fields);
}

void TestTextRules::idListParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::set<int>>("expected");
    QTest::newRow("empty") << "" << std::set<int>{};
    // Blank text means no ids at all, whereas an empty piece beside a comma is read as the number
    // 0, as the rows below show.
    QTest::newRow("white space only") << "  \r\n" << std::set<int>{};
    QTest::newRow("plain") << "3,17,42" << std::set<int>{3, 17, 42};
    QTest::newRow("spaces around numbers") << " 7 , 8 " << std::set<int>{7, 8};
    QTest::newRow("trailing comma gives 0") << "5," << std::set<int>{0, 5};
    QTest::newRow("double comma gives 0") << "1,,2" << std::set<int>{0, 1, 2};
    QTest::newRow("unordered with duplicate") << "42,3,17,3" << std::set<int>{3, 17, 42};
    // The pieces follow the rule of decimalValue: "12a" gives 12 and "x" gives 0.
    QTest::newRow("negative and junk") << "-1,12a,x" << std::set<int>{-1, 0, 12};
}

void TestTextRules::idListParsing()
{
    QFETCH(QString, text);
    QFETCH(std::set<int>, expected);
    QCOMPARE(parseIdList(text), expected);
}

void TestTextRules::idListFormatting_data()
{
    QTest::addColumn<std::set<int>>("ids");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << std::set<int>{} << "";
    QTest::newRow("one") << std::set<int>{1} << "1";
    QTest::newRow("ascending") << std::set<int>{42, 3, 17} << "3,17,42";
    QTest::newRow("negative and zero") << std::set<int>{7, 0, -5} << "-5,0,7";
}

void TestTextRules::idListFormatting()
{
    QFETCH(std::set<int>, ids);
    QFETCH(QString, expected);
    const QString text = formatIdList(ids);
    QCOMPARE(text, expected);
    // Reading the text back must give the same set. This holds for the empty set too, since empty
    // text parses to no ids.
    QCOMPARE(parseIdList(text), ids);
}

void TestTextRules::noCaseSearch_data()
{
    QTest::addColumn<QString>("haystack");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("index");
    QTest::newRow("ascii case") << "Hello World"
                                << "WORLD" << 6;
    QTest::newRow("first of several") << "abcABCabc"
                                      << "bc" << 1;
    // The attempt at index 0 matches two letters and fails on the third. The search must then go
    // back to index 1 and not continue behind the letters already read.
    QTest::newRow("needs a restart after partial match") << "aaab"
                                                         << "aab" << 1;
    QTest::newRow("absent") << "Hello"
                            << "xyz" << -1;
    QTest::newRow("needle longer") << "ab"
                                   << "abc" << -1;
    QTest::newRow("empty needle matches") << "abc"
                                          << "" << 0;
    QTest::newRow("empty haystack") << ""
                                    << "a" << -1;
    QTest::newRow("format words") << QStringLiteral("蓝光原版 1080P REMUX") << "1080p" << 5;
    QTest::newRow("latin letters with marks") << QStringLiteral("ÄÖÜ Straße") << QStringLiteral("äöü") << 0;
    // The index counts from 0 over Ο, Δ and Υ to the first Σ, at 3.
    QTest::newRow("greek final sigma") << QStringLiteral("ΟΔΥΣΣΕΥΣ") << QStringLiteral("σσ") << 3;
    QTest::newRow("full-width letters") << QStringLiteral("ＡＢＣ") << QStringLiteral("ａｂｃ") << 0;
    QTest::newRow("chinese") << QStringLiteral("美国 战争 动作") << QStringLiteral("战争") << 3;
    // Positions count UTF-16 units: the match starts at 1, and the pair fills units 1 and 2.
    QTest::newRow("surrogate pair") << QStringLiteral("x😀y") << QStringLiteral("😀Y") << 1;
    // The two letters are a case pair outside the basic plane. Their first units are equal and
    // their second ones differ (DC00 and DC28), and a surrogate has no case by itself.
    QTest::newRow("only one code unit at a time is folded") << QStringLiteral("𐐀") << QStringLiteral("𐐨") << -1;
}

void TestTextRules::noCaseSearch()
{
    QFETCH(QString, haystack);
    QFETCH(QString, needle);
    QFETCH(int, index);
    QCOMPARE(indexOfNoCase(haystack, needle), qsizetype(index));
    QCOMPARE(containsNoCase(haystack, needle), index >= 0);
}

void TestTextRules::queryEncoding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("unreserved and comma stay") << "AZaz09-._~,"
                                               << "AZaz09-._~,";
    QTest::newRow("digest") << "5c1719d0a0b79ce520b8471917a6aa2c"
                            << "5c1719d0a0b79ce520b8471917a6aa2c";
    // The comma stays as it is, so a list of orders goes out exactly as joined.
    QTest::newRow("order list") << "2026121501,2026121502"
                                << "2026121501,2026121502";
    QTest::newRow("space") << "a b"
                           << "a%20b";
    // The percent sign is encoded too, otherwise the receiver would read "%h" as the start of an
    // escape.
    QTest::newRow("query delimiters") << "a+b&c=d?e#f/g%h"
                                      << "a%2Bb%26c%3Dd%3Fe%23f%2Fg%25h";
    QTest::newRow("chinese from utf-8 bytes") << QStringLiteral("张三") << "%E5%BC%A0%E4%B8%89";
    QTest::newRow("character outside the basic plane") << QStringLiteral("😀") << "%F0%9F%98%80";
    QTest::newRow("control character") << QStringLiteral("\n") << "%0A";
}

void TestTextRules::queryEncoding()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(percentEncode(value), expected);
}

void TestTextRules::byteSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    const qint64 k = 1024;
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0 字节");
    QTest::newRow("bytes") << qint64(532) << QStringLiteral("532 字节");
    QTest::newRow("largest byte count") << qint64(1023) << QStringLiteral("1023 字节");
    QTest::newRow("one KB") << k << "1.00 KB";
    QTest::newRow("two decimals") << qint64(1240) << "1.21 KB";
    // 1535 / 1024 is 1.499, which rounding would show as 1.50. Cutting off never shows more than
    // there is.
    QTest::newRow("truncated, not rounded") << qint64(1535) << "1.49 KB";
    QTest::newRow("just below ten") << qint64(10 * k - 1) << "9.99 KB";
    QTest::newRow("ten KB has one decimal") << qint64(10 * k) << "10.0 KB";
    QTest::newRow("just below hundred") << qint64(100 * k - 1) << "99.9 KB";
    QTest::newRow("hundred KB has none") << qint64(100 * k) << "100 KB";
    QTest::newRow("just below thousand") << qint64(1000 * k - 1) << "999 KB";
    // The unit changes at 1000, not at 1024, so that no more than three digits stand before the
    // unit: 1000 / 1024 is 0.976, cut to 0.97.
    QTest::newRow("thousand KB is already MB") << qint64(1000 * k) << "0.97 MB";
    QTest::newRow("MB with one decimal") << qint64(12900000) << "12.3 MB";
    QTest::newRow("exact GB") << qint64(k * k * k) << "1.00 GB";
    QTest::newRow("hundreds of GB") << qint64(500) * k * k * k << "500 GB";
    // The first factor is already 64 bits wide, so the product does not overflow int.
    QTest::newRow("TB") << qint64(5) * k * k * k * k << "5.00 TB";
    QTest::newRow("PB") << qint64(3) * k * k * k * k * k / 2 << "1.50 PB";
    // The maximum is one byte short of 8 EB, and cutting off keeps it at 7.99.
    QTest::newRow("largest value") << std::numeric_limits<qint64>::max() << "7.99 EB";
    QTest::newRow("negative stays in bytes") << qint64(-5) << QStringLiteral("-5 字节");
}

void TestTextRules::byteSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(byteSizeText(bytes), expected);
}

CORVALA_TEST_CLASS(TestTextRules)
CORVALA_TEST_GUILESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
