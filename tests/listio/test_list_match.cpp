// Matching the lines of a customer's film list against a small catalogue of
// tricky titles: the same title in several years and formats, numbers that
// are titles, sequels, a recommended mark, traditional characters, pinyin,
// typing errors and near misses the shop does not have.

#include "core/common/chinese_variants.h"
#include "core/selection/fuzzy_title_index.h"
#include "core/selection/list_import.h"
#include "core/selection/title_key.h"
#include "support/test_runner.h"

#include <QRandomGenerator>
#include <QTest>

using namespace corvala;

// The data tables below use both enums as column types, and Qt Test keeps column values by their
// meta type.
Q_DECLARE_METATYPE(corvala::MatchCertainty)
Q_DECLARE_METATYPE(corvala::MatchRoute)

namespace {

// An empty English name is stored as one space, the catalogue's way of having none. The size is
// the same for all films, as no test here depends on it.
FilmRecord film(int id, const QString &chinese, const QString &english, const QString &released,
                const QString &format = QStringLiteral("1080P MKV"))
{
    FilmRecord f;
    f.id = id;
    f.version = 1;
    f.setChineseName(chinese);
    f.setEnglishName(english.isEmpty() ? QStringLiteral(" ") : english);
    f.setReleaseDate(released);
    f.setFormat(format);
    f.setSizeGb(QStringLiteral("08.50"));
    return f;
}

// Several films exist for the sake of another. 6 and 7 share a title but not a year, 8 and 9
// differ only in format, and 3 and 4 are a film and its sequel. The expected ids in the tables
// refer to these numbers, so a new film must not come close to the titles that are to find
// nothing.
FilmCatalogue shop()
{
    FilmCatalogue c;
    for (const FilmRecord &f : {
             film(1, "盗梦空间", "Inception", "2010-07-16"),
             film(2, "霸王别姬", "Farewell My Concubine", "1993/1/1"),
             film(3, "无间道", "Infernal Affairs", "2002年12月12日"),
             film(4, "无间道2", "Infernal Affairs II", "2003-10-01"),
             film(5, "【推荐】这个杀手不太冷", "Léon", "1994-09-14"),
             film(6, "小妇人", "Little Women", "1994-12-21"),
             film(7, "小妇人", "Little Women", "2019-12-25"),
             film(8, "教父", "The Godfather", "1972-03-24", "1080P MKV"),
             film(9, "教父", "The Godfather", "1972-03-24", "2160P 4K"),
             film(10, "2046", "2046", "2004-09-29"),
             film(11, "300：帝国崛起", "300: Rise of an Empire", "2014-03-07"),
             film(12, "头文字D", "Initial D", "2005-06-23"),
             film(13, "卧虎藏龙", "Crouching Tiger, Hidden Dragon", "2000-07-07"),
             film(14, "肖申克的救赎", "The Shawshank Redemption", "1994-09-10"),
             film(15, "阿凡达", "Avatar", "2009-12-18"),
             film(16, "异形", "Alien", "1979-05-25"),
             film(17, "泰坦尼克号", "Titanic", "1997-12-19"),
             film(18, "长江七号", "CJ7", "2008-01-31"),
             film(19, "英雄", "Hero", "2002-12-14"),
             film(20, "银翼杀手", "Blade Runner", "1982-06-25"),
             film(21, "千与千寻", "", "2001-07-20"),
             film(22, "𠀀野家", "", "2001-01-01"), // a character outside the basic plane
         })
        c.insert(f);
    return c;
}

// Builds the catalogue and its matcher once, on the first call, and shares them among the tests.
// The catalogue is declared first so that it is ready before the matcher and, as statics are
// destroyed in reverse order, outlives it.
const ListMatcher &matcher()
{
    static const FilmCatalogue catalogue = shop();
    static const ListMatcher instance(catalogue);
    return instance;
}

} // namespace

// Checks the conversion from traditional to simplified characters on its own, with its data
// present, missing and broken. Each slot whose name ends in _data supplies the rows for the slot
// of the same name without that ending.
class TestChineseVariants : public QObject {
    Q_OBJECT
private slots:
    void convertsTraditionalOnly_data();
    void convertsTraditionalOnly();
    void missingDataLeavesTextAlone();
};

void TestChineseVariants::convertsTraditionalOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("simplified");
    // mayChange is a quick test that may say yes for a text that then stays the same, as the 乾隆
    // row shows. A no has to be right, because a caller may skip the conversion on it.
    QTest::addColumn<bool>("mayChange");
    QTest::newRow("traditional") << "盜夢空間"
                                 << "盗梦空间" << true;
    QTest::newRow("mixed with latin") << "頭文字D"
                                      << "头文字D" << true;
    QTest::newRow("already simplified") << "盗梦空间"
                                        << "盗梦空间" << false;
    QTest::newRow("latin only") << "Inception"
                                << "Inception" << false;
    // The phrase dictionaries are loaded, not characters alone: 乾 is 干 in
    // 乾杯 but stays in the emperor's name.
    QTest::newRow("phrase") << "乾杯"
                            << "干杯" << true;
    QTest::newRow("phrase keeps") << "乾隆"
                                  << "乾隆" << true;
}

void TestChineseVariants::convertsTraditionalOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, simplified);
    QFETCH(bool, mayChange);
    const ChineseVariants &variants = ChineseVariants::shared();
    // Without this check, missing dictionaries would show up as wrong conversions; this way the
    // failure states the real cause.
    QVERIFY2(variants.isAvailable(), qPrintable(variants.errorText()));
    QCOMPARE(variants.mayChange(text), mayChange);
    QCOMPARE(variants.toSimplified(text), simplified);
}

void TestChineseVariants::missingDataLeavesTextAlone()
{
    const ChineseVariants variants(QStringLiteral("/nonexistent/opencc/t2s.json"));
    // A missing file is no failure of the constructor. The object reports itself unavailable,
    // names the path in its message, says that no text may change and hands texts back as they
    // are.
    QVERIFY(!variants.isAvailable());
    QVERIFY(variants.errorText().contains(QStringLiteral("繁体")));
    QVERIFY(variants.errorText().contains(QStringLiteral("/nonexistent/opencc/t2s.json")));
    QVERIFY(!variants.mayChange(u"盜夢空間"));
    QCOMPARE(variants.toSimplified(u"盜夢空間"), QStringLiteral("盜夢空間"));

    // A broken data file is reported the same way.
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("t2s.json"));
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    // Closed before the object is made, so that the broken content is on disk when it is read and
    // not still in the buffer.
    f.close();
    const ChineseVariants brokenVariants(broken);
    QVERIFY(!brokenVariants.isAvailable());
    QVERIFY(!brokenVariants.errorText().isEmpty());
}

// Tests the text functions that matching is built on: the normalised key, the ways to read a line
// with a list number or a year, and the year of a release date. None of them needs a catalogue.
class TestTitleKeys : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void lineReadings_data();
    void lineReadings();
    void releaseYears_data();
    void releaseYears();
};

void TestTitleKeys::keys_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key");
    // The number marks found in the title, in order, each followed by a bar. They are kept apart
    // from the key so that a title's numbers can be compared by themselves.
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<bool>("han");
    QTest::newRow("brackets and spaces") << "《盗梦 空间》"
                                         << "盗梦空间"
                                         << "" << true;
    // Full-width letters are folded to ordinary ones before the change to lower case, so both
    // spellings share the key "inception".
    QTest::newRow("full-width latin") << "ＩＮＣＥＰＴＩＯＮ"
                                      << "inception"
                                      << "" << false;
    // The accent goes but its letter stays: é becomes e. Spaces and punctuation vanish, which
    // joins the words.
    QTest::newRow("accents and punctuation") << "Léon: The Professional"
                                             << "leontheprofessional"
                                             << "" << false;
    QTest::newRow("middle dot") << "哈利·波特"
                                << "哈利波特"
                                << "" << true;
    QTest::newRow("sequel digit") << "无间道2"
                                  << "无间道2"
                                  << "2|" << true;
    QTest::newRow("full-width digit") << "无间道２"
                                      << "无间道2"
                                      << "2|" << true;
    // A Chinese numeral inside the title counts as a number mark, although the key keeps it in
    // place as an ordinary character.
    QTest::newRow("chinese numeral") << "教父第二部"
                                     << "教父第二部"
                                     << "二|" << true;
    // The key keeps the traditional 兩, but the mark is the simplified 两, so the numbers of both
    // spellings agree even before any conversion.
    QTest::newRow("traditional numeral") << "兩杆大煙槍"
                                         << "兩杆大煙槍"
                                         << "两|" << true;
    // A roman numeral is listed in its own letters and not turned into 3, so "iii" and "3" are
    // different marks.
    QTest::newRow("roman numeral") << "Rocky III"
                                   << "rockyiii"
                                   << "iii|" << false;
    // The numeral here is one character, which normalising splits into two letters, so it equals
    // the numeral typed as "II".
    QTest::newRow("roman numeral sign") << "Rocky Ⅱ"
                                        << "rockyii"
                                        << "ii|" << false;
    // Five letters, all of them i, v or x, are too long to be taken for a roman numeral, so the
    // word leaves no mark.
    QTest::newRow("word of i v x letters is long") << "Vixxi"
                                                   << "vixxi"
                                                   << "" << false;
    // Digits at the start count as well as those at the end, which gives the marks 2001 and 2 in
    // that order.
    QTest::newRow("several marks") << "2001太空漫游 Part 2"
                                   << "2001太空漫游part2"
                                   << "2001|2|" << true;
    // A title of punctuation alone has an empty key. Two such titles would have equal keys, so an
    // empty key must not count as a match.
    QTest::newRow("nothing left") << "《》——"
                                  << ""
                                  << "" << false;
}

void TestTitleKeys::keys()
{
    QFETCH(QString, title);
    QFETCH(QString, key);
    QFETCH(QString, numbers);
    QFETCH(bool, han);
    const TitleKey k = titleKey(title);
    QCOMPARE(k.text, key);
    QCOMPARE(k.numbers, numbers);
    QCOMPARE(k.han, han);
}

void TestTitleKeys::lineReadings_data()
{
    QTest::addColumn<QString>("line");
    // The next three columns are the same line with the list number taken off, with the year taken
    // off, and with both taken off. Where a part is not recognised, the reading keeps the line
    // whole, so a plain title gives three equal readings.
    QTest::addColumn<QString>("withoutNumber");
    QTest::addColumn<QString>("withoutYear");
    QTest::addColumn<QString>("bare");
    QTest::addColumn<int>("year");
    QTest::newRow("plain") << " 盗梦空间 "
                           << "盗梦空间"
                           << "盗梦空间"
                           << "盗梦空间" << 0;
    QTest::newRow("number dot") << "12. 盗梦空间"
                                << "盗梦空间"
                                << "12. 盗梦空间"
                                << "盗梦空间" << 0;
    QTest::newRow("number comma") << "12、盗梦空间"
                                  << "盗梦空间"
                                  << "12、盗梦空间"
                                  << "盗梦空间" << 0;
    QTest::newRow("full-width number") << "１２．盗梦空间"
                                       << "盗梦空间"
                                       << "１２．盗梦空间"
                                       << "盗梦空间" << 0;
    // A circled number needs no dot or space after it, because it cannot be part of an ordinary
    // number.
    QTest::newRow("circled number") << "⑫盗梦空间"
                                    << "盗梦空间"
                                    << "⑫盗梦空间"
                                    << "盗梦空间" << 0;
    // A number and a space are taken for a list number only when Chinese text follows. Before
    // Latin text they may begin the title, as in the "12 Angry Men" row further down.
    QTest::newRow("number space chinese") << "1 盗梦空间"
                                          << "盗梦空间"
                                          << "1 盗梦空间"
                                          << "盗梦空间" << 0;
    // With no separator after the digits they belong to the title.
    QTest::newRow("number in the title") << "21克"
                                         << "21克"
                                         << "21克"
                                         << "21克" << 0;
    QTest::newRow("number space latin") << "12 Angry Men"
                                        << "12 Angry Men"
                                        << "12 Angry Men"
                                        << "12 Angry Men" << 0;
    // A dot with a digit right behind it is a decimal point, so 1 is not a list number here.
    QTest::newRow("decimal") << "1.5 米"
                             << "1.5 米"
                             << "1.5 米"
                             << "1.5 米" << 0;
    QTest::newRow("year brackets") << "盗梦空间 (2010)"
                                   << "盗梦空间 (2010)"
                                   << "盗梦空间"
                                   << "盗梦空间" << 2010;
    QTest::newRow("year square brackets") << "[2010]盗梦空间"
                                          << "[2010]盗梦空间"
                                          << "盗梦空间"
                                          << "盗梦空间" << 2010;
    QTest::newRow("year full-width") << "盗梦空间（２０１０年）"
                                     << "盗梦空间（２０１０年）"
                                     << "盗梦空间"
                                     << "盗梦空间" << 2010;
    // The 年 is what makes these digits a year even without a space or brackets; the 2049 row below
    // has no such sign and keeps its digits.
    QTest::newRow("year nian") << "盗梦空间2010年"
                               << "盗梦空间2010年"
                               << "盗梦空间"
                               << "盗梦空间" << 2010;
    QTest::newRow("year after space") << "Inception 2010"
                                      << "Inception 2010"
                                      << "Inception"
                                      << "Inception" << 2010;
    // The keys ignore the dash anyway, so what this row proves is that the year is found behind it
    // and taken off.
    QTest::newRow("year after dash") << "Inception - 2010"
                                     << "Inception - 2010"
                                     << "Inception"
                                     << "Inception" << 2010;
    // Each reading drops one part and leaves the other: without the number the year is still
    // there, and the other way round. The year is reported as 2010 whichever reading is used.
    QTest::newRow("number and year") << "3) Inception (2010)"
                                     << "Inception (2010)"
                                     << "3) Inception"
                                     << "Inception" << 2010;
    QTest::newRow("number in a title kept") << "银翼杀手2049"
                                            << "银翼杀手2049"
                                            << "银翼杀手2049"
                                            << "银翼杀手2049" << 0;
    // Taking the year off would leave no title, so the line stays whole and the year is 0.
    QTest::newRow("a year alone is a title") << "2046"
                                             << "2046"
                                             << "2046"
                                             << "2046" << 0;
    QTest::newRow("bracketed year alone") << "(2010)"
                                          << "(2010)"
                                          << "(2010)"
                                          << "(2010)" << 0;
    // Four digits in brackets are not enough. 1234 is outside the accepted range, so the brackets
    // stay part of the title.
    QTest::newRow("no year in range") << "Film (1234)"
                                      << "Film (1234)"
                                      << "Film (1234)"
                                      << "Film (1234)" << 0;
    // The rule for a year that stands alone also holds once the list number is gone: 2046 is what
    // remains, so it is the title.
    QTest::newRow("number after a list number") << "1. 2046"
                                                << "2046"
                                                << "1. 2046"
                                                << "2046" << 0;
    // Reading it as number and year would use up the whole line. The number goes, the year stays
    // as the title, and 0 is reported.
    QTest::newRow("list number and a year") << "1. (2010)"
                                            << "(2010)"
                                            << "1. (2010)"
                                            << "(2010)" << 0;
}

void TestTitleKeys::lineReadings()
{
    QFETCH(QString, line);
    QFETCH(QString, withoutNumber);
    QFETCH(QString, withoutYear);
    QFETCH(QString, bare);
    QFETCH(int, year);
    // Reads the line once. The checks below go through titleKey, so leftover spaces or brackets in
    // a reading make no difference.
    const ListLineReading r = readListLine(line);
    // Width does not matter to the keys, so only the keys are compared.
    QCOMPARE(titleKey(r.withoutNumber).text, titleKey(withoutNumber).text);
    QCOMPARE(titleKey(r.withoutYear).text, titleKey(withoutYear).text);
    QCOMPARE(titleKey(r.bare).text, titleKey(bare).text);
    QCOMPARE(r.year, year);
}

void TestTitleKeys::releaseYears_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("year");
    QTest::newRow("dashes") << "2010-07-16" << 2010;
    QTest::newRow("slashes") << "2010/7/16" << 2010;
    QTest::newRow("chinese") << "2010年7月16日" << 2010;
    // Blanks around the date are ignored, and a year without month and day is enough.
    QTest::newRow("year only") << " 1994 " << 1994;
    QTest::newRow("empty") << "" << 0;
    // The first four digits are a year only if no further digit follows, so a date written without
    // separators gives 0.
    QTest::newRow("not a year") << "20100716" << 0;
    // 0 stands for no year, so a placeholder date has to give the same result as an empty one.
    QTest::newRow("out of range") << "0000-00-00" << 0;
}

void TestTitleKeys::releaseYears()
{
    QFETCH(QString, date);
    QFETCH(int, year);
    QCOMPARE(releaseYear(date), year);
}

// Tests the matcher as a whole: single lines, CSV rows with several columns, the results derived
// from matches, matching without conversion data, and the typo index by itself.
class TestListMatch : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void csvRowIdAndColumns_data();
    void csvRowIdAndColumns();
    void cutLineIsNoted();
    void notFoundLinesForTheClipboard();
    void withoutConversionDataMatchingGoesOn();
    void editsBetween_data();
    void editsBetween();
    void typoIndexFindsWhatAFullScanFinds();
};

void TestListMatch::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<MatchCertainty>("certainty");
    // The order counts. The first id is the film proposed to the user, and the others are
    // alternatives.
    QTest::addColumn<QList<int>>("films"); // proposed first
    QTest::addColumn<MatchRoute>("route");
    const auto sure = MatchCertainty::Sure;
    const auto likely = MatchCertainty::Likely;
    const auto none = MatchCertainty::NotFound;
    using R = MatchRoute;

    QTest::newRow("exact chinese") << "盗梦空间" << sure << QList<int>{1} << R::Exact;
    QTest::newRow("exact english") << "Inception" << sure << QList<int>{1} << R::Exact;
    // The route tells how much the line had to be changed. "Inception" equals the catalogue's
    // spelling and is Exact, while capitals match only through the key and are Normalised; both
    // are sure.
    QTest::newRow("english in capitals") << "INCEPTION" << sure << QList<int>{1} << R::Normalised;
    QTest::newRow("english without accent") << "leon" << sure << QList<int>{5} << R::Normalised;
    QTest::newRow("recommended mark not needed") << "这个杀手不太冷" << sure << QList<int>{5} << R::Exact;
    // The mark is ignored on both sides, so giving it or leaving it out leads to the same film by
    // the same route.
    QTest::newRow("recommended mark given") << "【推荐】这个杀手不太冷" << sure << QList<int>{5} << R::Exact;
    QTest::newRow("book title marks") << "《霸王别姬》" << sure << QList<int>{2} << R::Normalised;
    QTest::newRow("full-width latin") << "ＩＮＣＥＰＴＩＯＮ" << sure << QList<int>{1} << R::Normalised;
    QTest::newRow("spaces and comma") << "crouching tiger hidden dragon" << sure << QList<int>{13} << R::Normalised;
    QTest::newRow("list number dot") << "12. 盗梦空间" << sure << QList<int>{1} << R::Normalised;
    QTest::newRow("list number comma") << "7、霸王别姬" << sure << QList<int>{2} << R::Normalised;
    QTest::newRow("circled list number") << "①霸王别姬" << sure << QList<int>{2} << R::Normalised;
    QTest::newRow("year agrees") << "盗梦空间 (2010)" << sure << QList<int>{1} << R::Normalised;
    // A wrong year does not rule the film out, as lists often err by one. It only lowers the
    // certainty, so that a person looks at the match.
    QTest::newRow("year differs") << "盗梦空间 (2011)" << likely << QList<int>{1} << R::Normalised;
    // The year settles the choice, which makes the match sure, but the film of the other year
    // stays in the list as the second candidate.
    QTest::newRow("year chooses 2019") << "小妇人 (2019)" << sure << QList<int>{7, 6} << R::Normalised;
    QTest::newRow("year chooses 1994") << "小妇人 1994年" << sure << QList<int>{6, 7} << R::Normalised;
    QTest::newRow("same title no year") << "小妇人" << likely << QList<int>{6, 7} << R::Exact;
    // Both films have this title and this year, so the year cannot decide and the match stays
    // likely, with the lower id first.
    QTest::newRow("same title and year, two formats") << "教父 (1972)" << likely << QList<int>{8, 9} << R::Normalised;
    // The line could also be read as a bare year. As a title it equals film 10, so no year is
    // taken from it.
    QTest::newRow("number that is a title") << "2046" << sure << QList<int>{10} << R::Exact;
    QTest::newRow("list number before a number title") << "1. 2046" << sure << QList<int>{10} << R::Normalised;
    QTest::newRow("title starting with a number") << "300: Rise of an Empire" << sure << QList<int>{11} << R::Exact;
    QTest::newRow("traditional") << "盜夢空間" << sure << QList<int>{1} << R::Simplified;
    QTest::newRow("traditional with latin") << "頭文字D" << sure << QList<int>{12} << R::Simplified;
    // Three steps work together: the number goes, the full-width brackets give the year 2000, and
    // the rest is converted. The route names the conversion, the last step needed.
    QTest::newRow("traditional, number and year") << "3. 臥虎藏龍（2000）" << sure << QList<int>{13} << R::Simplified;
    QTest::newRow("chinese and english") << "盗梦空间 Inception" << sure << QList<int>{1} << R::TwoTitles;
    QTest::newRow("english and chinese with year")
        << "Inception 盗梦空间 (2010)" << sure << QList<int>{1} << R::TwoTitles;
    // "Farewell" is only part of the English name. The Chinese half is a complete title, and that
    // is enough for a sure match.
    QTest::newRow("chinese half decides") << "霸王别姬 Farewell" << sure << QList<int>{2} << R::TwoTitles;
    QTest::newRow("full pinyin") << "daomengkongjian" << sure << QList<int>{1} << R::Pinyin;
    QTest::newRow("full pinyin with spaces") << "Dao Meng Kong Jian" << sure << QList<int>{1} << R::Pinyin;
    QTest::newRow("pinyin with tone marks") << "xiāo shēn kè de jiù shú" << sure << QList<int>{14} << R::Pinyin;
    // 长 can be read zhang or chang. A title with such a character has to be found by either
    // reading, not just by the first one listed.
    QTest::newRow("pinyin of a second reading") << "changjiangqihao" << sure << QList<int>{18} << R::Pinyin;
    // Initials are short, and many titles can share them, so they give a likely match at best even
    // if only one film fits.
    QTest::newRow("pinyin initials") << "dmkj" << likely << QList<int>{1} << R::Pinyin;
    // Whole syllables and initials may be mixed: dao is spelled out, and m, k and j stand for the
    // other three characters.
    QTest::newRow("pinyin initials and syllables") << "daomkj" << likely << QList<int>{1} << R::Pinyin;
    // A Latin letter in the title stands for itself, so 头文字D is touwenzi followed by d.
    QTest::newRow("pinyin with the title's letter") << "touwenzid" << sure << QList<int>{12} << R::Pinyin;
    QTest::newRow("pinyin with a year") << "yingxiong (2002)" << sure << QList<int>{19} << R::Pinyin;
    // The first character takes two UTF-16 units. Pinyin has to be looked up for the pair, which
    // here gives he, followed by ye and jia.
    QTest::newRow("pinyin past the basic plane") << "heyejia" << sure << QList<int>{22} << R::Pinyin;
    // Two of the four syllables are no match; pinyin has to cover the whole title.
    QTest::newRow("pinyin of part of a title") << "daomeng" << none << QList<int>{} << R::None;
    QTest::newRow("character replaced") << "肖申克的救续" << likely << QList<int>{14} << R::Typos;
    QTest::newRow("character missing") << "肖申克救赎" << likely << QList<int>{14} << R::Typos;
    QTest::newRow("character missing at the end") << "泰坦尼克" << likely << QList<int>{17} << R::Typos;
    // Two swapped neighbours count as one edit, the same measure that editsBetween is tested for
    // below.
    QTest::newRow("letters swapped") << "Incpetion" << likely << QList<int>{1} << R::Typos;
    QTest::newRow("letter missing, long title") << "The Shawshank Redemtion" << likely << QList<int>{14} << R::Typos;
    // Conversion comes before the typo search. 肖申克救赎 then lacks just 的, one edit.
    QTest::newRow("typo in traditional") << "肖申剋救贖" << likely << QList<int>{14} << R::Typos;
    // Near misses: films the shop does not have, a character or a letter
    // away from one it has.
    QTest::newRow("other sequel number") << "无间道3" << none << QList<int>{} << R::None;
    QTest::newRow("other roman sequel") << "Infernal Affairs III" << none << QList<int>{} << R::None;
    // One letter more than "Alien", but a title this short allows no typo, since one letter easily
    // makes it another title.
    QTest::newRow("short title plus one letter") << "Aliens" << none << QList<int>{} << R::None;
    QTest::newRow("short title plus two characters") << "英雄本色" << none << QList<int>{} << R::None;
    QTest::newRow("short title one character off") << "英熊" << none << QList<int>{} << R::None;
    // The title 银翼杀手 is contained in the line, but the rest is a number that the film does not
    // have, so the beginning alone does not count.
    QTest::newRow("sequel by number in its title") << "银翼杀手2049" << none << QList<int>{} << R::None;
    QTest::newRow("english word") << "Heat" << none << QList<int>{} << R::None;
    // The key is empty, and an empty key must find nothing.
    QTest::newRow("punctuation only") << "-----" << none << QList<int>{} << R::None;
}

void TestListMatch::lines()
{
    QFETCH(QString, line);
    QFETCH(MatchCertainty, certainty);
    QFETCH(QList<int>, films);
    QFETCH(MatchRoute, route);
    ListLine l;
    l.title = line;
    const LineMatch m = matcher().match(l);
    QCOMPARE(m.line, line);
    // The certainty is compared as its text so that a failure prints words instead of an unknown
    // enum value. The route is compared as a number for the same reason.
    QCOMPARE(certaintyText(m.certainty), certaintyText(certainty));
    QCOMPARE(m.films, films);
    QCOMPARE(int(m.route), int(route));
}

void TestListMatch::csvRowIdAndColumns_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("english");
    QTest::addColumn<int>("year");
    QTest::addColumn<MatchCertainty>("certainty");
    QTest::addColumn<QList<int>>("films");
    QTest::addColumn<MatchRoute>("route");
    using R = MatchRoute;
    const auto sure = MatchCertainty::Sure;
    const auto likely = MatchCertainty::Likely;
    // The id picks one of two films that share title and year.
    QTest::newRow("id of the 4K film") << 9 << "教父"
                                       << "The Godfather" << 1972 << sure << QList<int>{9} << R::Id;
    // With both titles empty there is nothing that could contradict the id, so the id alone is
    // enough for a sure match.
    QTest::newRow("id without titles") << 9 << ""
                                       << "" << 0 << sure << QList<int>{9} << R::Id;
    // The shop renumbered: the title wins over an id that now names another film.
    QTest::newRow("id of another title") << 1 << "霸王别姬"
                                         << "" << 0 << sure << QList<int>{2} << R::Exact;
    // An id that no film has is passed over, and the title decides as if the row had no id.
    QTest::newRow("unknown id") << 999 << "霸王别姬"
                                << "" << 0 << sure << QList<int>{2} << R::Exact;
    // The date column chooses among same titles.
    QTest::newRow("date column") << 0 << "小妇人"
                                 << "" << 2019 << sure << QList<int>{7, 6} << R::Exact;
    // The English column is tried when the Chinese title finds nothing.
    QTest::newRow("english column") << 0 << "某部没有的片"
                                    << "Avatar" << 0 << sure << QList<int>{15} << R::Exact;
    // Lower case makes the route Normalised, and as two films carry this English name and the row
    // has no year, the match is only likely.
    QTest::newRow("english column only") << 0 << ""
                                         << "little women" << 0 << likely << QList<int>{6, 7} << R::Normalised;
}

void TestListMatch::csvRowIdAndColumns()
{
    QFETCH(int, id);
    QFETCH(QString, title);
    QFETCH(QString, english);
    QFETCH(int, year);
    QFETCH(MatchCertainty, certainty);
    QFETCH(QList<int>, films);
    QFETCH(MatchRoute, route);
    ListLine l;
    l.id = id;
    l.title = title;
    l.englishTitle = english;
    l.year = year;
    // The row is passed as a ListLine with the fields that a CSV reader fills; 0 and empty text
    // stand for columns the file does not have.
    const LineMatch m = matcher().match(l);
    QCOMPARE(certaintyText(m.certainty), certaintyText(certainty));
    QCOMPARE(m.films, films);
    QCOMPARE(int(m.route), int(route));
}

void TestListMatch::cutLineIsNoted()
{
    ListLine l;
    // Exactly the longest line a reader keeps, so the title is what remains of a longer one. The
    // matcher cannot see that by itself and has to carry the flag over to the match.
    l.title = QString(kMaxListLineLength, QChar(u'长'));
    l.cut = true;
    const LineMatch m = matcher().match(l);
    QVERIFY(m.cut);
    QCOMPARE(m.certainty, MatchCertainty::NotFound);
    // The limit is looked up in the note by way of the constant, so the two cannot drift apart
    // unnoticed.
    QVERIFY(cutLineNote().contains(QString::number(kMaxListLineLength)));
}

void TestListMatch::notFoundLinesForTheClipboard()
{
    QList<ListLine> lines;
    // The lines cover the three outcomes: sure, not found, likely, and not found again.
    for (const char *t : {"盗梦空间", "没有这部片", "小妇人", "Aliens"}) {
        ListLine l;
        l.title = QString::fromUtf8(t);
        lines << l;
    }
    const QList<LineMatch> matches = matcher().matchAll(lines);
    QCOMPARE(matches.size(), 4);
    // The likely 小妇人 is not listed, as it has candidates. The lines keep their order and their
    // original text, with no line end after the last.
    QCOMPARE(notFoundText(matches), QStringLiteral("没有这部片\nAliens"));
}

void TestListMatch::withoutConversionDataMatchingGoesOn()
{
    const ChineseVariants off(QStringLiteral("/nonexistent/opencc/t2s.json"));
    const FilmCatalogue catalogue = shop();
    // The matcher gets the unavailable converter in place of the shared one. Both it and the
    // catalogue are declared before the matcher and so outlive it.
    const ListMatcher m(catalogue, off);
    QVERIFY(m.conversionProblem().contains(QStringLiteral("繁体")));
    ListLine simplified;
    simplified.title = QStringLiteral("盗梦空间");
    ListLine pinyin;
    pinyin.title = QStringLiteral("daomengkongjian");
    ListLine traditional;
    traditional.title = QStringLiteral("盜夢空間");
    QCOMPARE(m.match(simplified).certainty, MatchCertainty::Sure);
    // Pinyin does not depend on the conversion data, so only the traditional spelling is lost.
    QCOMPARE(m.match(pinyin).certainty, MatchCertainty::Sure);
    QCOMPARE(m.match(traditional).certainty, MatchCertainty::NotFound);
}

void TestListMatch::editsBetween_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("bound");
    QTest::addColumn<int>("edits"); // bound + 1 stands for "more than the bound"
    QTest::newRow("same") << "abc"
                          << "abc" << 1 << 0;
    QTest::newRow("replaced") << "abc"
                              << "abd" << 1 << 1;
    // A plain count of replacements would give 2 here; swapping neighbours is an edit of its own
    // and costs 1.
    QTest::newRow("swapped neighbours") << "abcd"
                                        << "abdc" << 1 << 1;
    QTest::newRow("left out") << "abcd"
                              << "abd" << 1 << 1;
    QTest::newRow("added at the front") << "abc"
                                        << "xabc" << 1 << 1;
    // k becomes s, e becomes i, and g is added: three edits, just within the bound.
    QTest::newRow("three edits") << "kitten"
                                 << "sitting" << 3 << 3;
    // The same pair with a bound of 2. The result is 3, which says "more than 2" and is not meant
    // as the exact distance.
    QTest::newRow("over the bound") << "kitten"
                                    << "sitting" << 2 << 3;
    // The lengths differ by 3, and each edit changes the length by at most 1, so the bound of 2 is
    // out of reach whatever the letters are.
    QTest::newRow("lengths too far apart") << "ab"
                                           << "abcde" << 2 << 3;
    QTest::newRow("empty") << ""
                           << "ab" << 2 << 2;
}

void TestListMatch::editsBetween()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, bound);
    QFETCH(int, edits);
    QCOMPARE(FuzzyTitleIndex::editsBetween(a, b, bound), edits);
    // The distance must not depend on the order, because callers may pass the line or the title
    // first.
    QCOMPARE(FuzzyTitleIndex::editsBetween(b, a, bound), edits);
}

// The index looks at a few stretches of a line only; for lines one to three
// edits off random titles it must find every title that a comparison with
// each title finds.
void TestListMatch::typoIndexFindsWhatAFullScanFinds()
{
    // A fixed seed gives the same titles and lines on each run, so a line that fails once can be
    // examined again.
    QRandomGenerator rng(24);
    // The pools are small on purpose: random titles then share many characters and stretches,
    // which gives the index plenty of near candidates.
    const QString hanPool = QStringLiteral("大小天地人心风云花月夜城王者归来最后的战争爱情秘密黑暗英雄传说");
    const QString latinPool = QStringLiteral("abcdefghilmnorstu");
    std::vector<FuzzyTitleIndex::Title> titles;
    for (int i = 0; i < 1500; ++i) {
        const bool han = i % 2 == 0;
        const QString &pool = han ? hanPool : latinPool;
        // The upper end is exclusive, so Chinese titles have 2 to 13 characters and Latin ones 4
        // to 25. That takes in titles too short for a typo as well as long ones.
        const int length = han ? rng.bounded(2, 14) : rng.bounded(4, 26);
        QString key;
        for (int c = 0; c < length; ++c)
            key += pool[rng.bounded(int(pool.size()))];
        // The group is the title's own position. Two equal random titles thus stay separate, and
        // the index has to report both.
        titles.push_back({key, han, i});
    }
    const FuzzyTitleIndex index(titles);
    for (int q = 0; q < 600; ++q) {
        const FuzzyTitleIndex::Title &from = titles[std::size_t(rng.bounded(int(titles.size())))];
        const QString &pool = from.han ? hanPool : latinPool;
        QString line = from.key;
        // One to three edits, since 4 is excluded. They may undo each other, so the line can end
        // up closer to its title than this number says.
        const int edits = rng.bounded(1, 4);
        // Removals can empty a title of two characters. The loop then stops, as there is no
        // position left to draw.
        for (int e = 0; e < edits && !line.isEmpty(); ++e) {
            const int at = rng.bounded(int(line.size()));
            switch (rng.bounded(4)) {
            case 0:
                line[at] = pool[rng.bounded(int(pool.size()))];
                break;
            case 1:
                line.remove(at, 1);
                break;
            case 2:
                line.insert(at, pool[rng.bounded(int(pool.size()))]);
                break;
            default:
                // At the last position there is no right neighbour, and this edit changes nothing.
                if (at + 1 < line.size())
                    std::swap(line[at], line[at + 1]);
            }
        }
        QList<int> expected;
        for (const FuzzyTitleIndex::Title &t : titles) {
            if (t.han != from.han)
                continue;
            // The allowance depends on the shorter of the two lengths, so a short title does not
            // gain from a long line. At 0 the pair is left out altogether, and the index has to
            // follow the same rule.
            const int bound = FuzzyTitleIndex::allowedEdits(std::min(line.size(), t.key.size()), t.han);
            // editsBetween gives bound + 1 for anything farther away, so this comparison holds
            // exactly for the titles within reach.
            if (bound > 0 && FuzzyTitleIndex::editsBetween(line, t.key, bound) <= bound)
                expected << t.group;
        }
        QList<int> found;
        for (const FuzzyTitleIndex::Hit &h : index.near(line, from.han))
            found << h.group;
        // The index may return its hits in another order than the scan, so both lists are sorted.
        // Comparing whole lists also catches surplus hits and a title reported twice.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        QVERIFY2(found == expected, qPrintable(QStringLiteral("line %1").arg(line)));
    }
}

CORVALA_TEST_CLASS(TestChineseVariants)
CORVALA_TEST_CLASS(TestTitleKeys)
CORVALA_TEST_CLASS(TestListMatch)
CORVALA_TEST_GUILESS_MAIN(TestChineseVariants, TestTitleKeys, TestListMatch)

#include "test_list_match.moc"
