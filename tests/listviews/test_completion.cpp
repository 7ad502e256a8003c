/*
 * Tests the title list behind completion and the reading of release dates. The list tests build a
 * fresh CCustomAutoComplete, fill it through AddString or addFilmTitles, then check what strings,
 * Next, Skip, Reset, Clone, Clear and matching make of it. Enumeration keeps a position inside the
 * list, so the order of those calls decides what Next hands out. One test shares a list between
 * two threads. The date tests turn text into a UTC date-time and into a number that sorts in date
 * order.
 */
#include "core/listviews/custom_auto_complete.h"
#include "core/listviews/release_date.h"
#include "support/test_runner.h"

#include "support/film_records.h"

#include <QtTest>

#include <thread>

using namespace corvala;

// Qt Test runs the private slots as tests. A slot ending in _data is no test itself: it runs
// before its namesake and supplies the rows that QFETCH reads there, so the two names must stay in
// step. QVERIFY and QCOMPARE return from the slot at the first failure, so later steps may rely on
// earlier ones.
class TestCompletion : public QObject {
    Q_OBJECT

private slots:
    void addKeepsFirstAdditionOrderAndExactDuplicates();
    void duplicatesFoundAtEverySize_data();
    void duplicatesFoundAtEverySize();
    void clearReportsWhetherAnythingWasThere();
    void nextHandsOutWhatRemains_data();
    void nextHandsOutWhatRemains();
    void skipStopsAtTheEnd_data();
    void skipStopsAtTheEnd();
    void resetStartsAgainAtTheFirstTitle();
    void cloneIsIndependent();
    void matchingOffersTitlesBeginningWithTheText();
    void matchingOffersTitlesByPinyin_data();
    void matchingOffersTitlesByPinyin();
    void filmTitlesFromCatalogueLines();
    void fillingWhileSuggesting();

    void releaseDates_data();
    void releaseDates();
    void releaseDateKeysOrderDates();
};

// AddString returns true only when the string was stored. Seven offers are made here, and the
// empty one and the second "Avatar" are refused, which leaves five strings in the order they first
// came.
void TestCompletion::addKeepsFirstAdditionOrderAndExactDuplicates()
{
    CCustomAutoComplete list;
    QVERIFY(list.AddString(QStringLiteral("阿凡达")));
    QVERIFY(list.AddString(QStringLiteral("Avatar")));
    QVERIFY(!list.AddString(QString())); // a film without English title
    QVERIFY(list.AddString(QStringLiteral("Up")));
    QVERIFY(!list.AddString(QStringLiteral("Avatar"))); // a second film with the same title
    QVERIFY(list.AddString(QStringLiteral("UP")));      // letter case makes a new string
    QVERIFY(list.AddString(QStringLiteral(" ")));       // the stand-in for an empty title is not empty
    QCOMPARE(list.strings(), (QStringList{QStringLiteral("阿凡达"), QStringLiteral("Avatar"), QStringLiteral("Up"),
                                          QStringLiteral("UP"), QStringLiteral(" ")}));
}

void TestCompletion::duplicatesFoundAtEverySize_data()
{
    QTest::addColumn<int>("titles");
    // Around the sizes where the duplicate test's table grows, and large.
    for (int n : {1, 31, 32, 33, 64, 65, 1000, 20000})
        QTest::addRow("%d titles", n) << n;
}

// Every title offered twice (again in other letter case, again after all
// others, once more from a copy): the list holds each exact title once, in
// the order first offered, however large it grew meanwhile.
void TestCompletion::duplicatesFoundAtEverySize()
{
    QFETCH(int, titles);
    CCustomAutoComplete list;
    QStringList expected;
    for (int i = 0; i < titles; ++i) {
        const QString title = QStringLiteral("影片 %1 Film").arg(i);
        QVERIFY(list.AddString(title));
        expected << title;
        // i / 2 is never above i, so the title is already in the list: i = 3 offers number 1
        // again, and i = 0 repeats the title just added.
        if (i % 3 == 0)
            QVERIFY(!list.AddString(QStringLiteral("影片 %1 Film").arg(i / 2))); // an earlier title again
        // Only "Film" changes, to "FILM", yet that makes a separate entry right after its title.
        // With 32 titles this happens for i = 0, 5, ... 30, so the list ends up with 39 entries.
        if (i % 5 == 0) {
            QVERIFY(list.AddString(title.toUpper())); // differs in letter case: a title of its own
            expected << title.toUpper();
        }
    }
    for (int i = titles - 1; i >= 0; --i)
        QVERIFY(!list.AddString(QStringLiteral("影片 %1 Film").arg(i)));
    QCOMPARE(list.strings(), expected);
    // The copy must know the titles it took over, yet keep its own record from then on: "new" is
    // accepted once by each list. After Clear the first title is accepted again, so clearing has
    // to empty the duplicate test along with the strings.
    const auto copy = list.Clone();
    QVERIFY(!copy->AddString(expected.constLast()));
    QVERIFY(copy->AddString(QStringLiteral("new")));
    QVERIFY(list.AddString(QStringLiteral("new")));
    QVERIFY(list.Clear());
    QVERIFY(list.AddString(expected.constFirst()));
    QCOMPARE(list.count(), 1);
}

void TestCompletion::clearReportsWhetherAnythingWasThere()
{
    CCustomAutoComplete list;
    QVERIFY(!list.Clear());
    list.AddString(QStringLiteral("Heat"));
    list.AddString(QStringLiteral("Ronin"));
    // Moves the position to the end before clearing. If Clear left it there, the Next below would
    // find nothing to hand out after the single new title is added.
    QCOMPARE(list.Skip(2), CCustomAutoComplete::Result::Ok);
    QVERIFY(list.Clear());
    QCOMPARE(list.count(), 0);
    // Once cleared, a title may come back, and enumeration starts from it.
    QVERIFY(list.AddString(QStringLiteral("Heat")));
    QStringList out;
    quint32 fetched = 99;
    QCOMPARE(list.Next(1, &out, &fetched), CCustomAutoComplete::Result::Ok);
    QCOMPARE(out, QStringList{QStringLiteral("Heat")});
}

// Ok means the full number asked for was delivered. Asking for 10 with the position at 2 of 5
// still hands out c, d and e and moves to 5, but the result is not Ok. Asking for none is Ok even
// though nothing comes out.
void TestCompletion::nextHandsOutWhatRemains_data()
{
    QTest::addColumn<int>("skipFirst");
    QTest::addColumn<int>("ask");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("positionAfter");

    QTest::newRow("all of them") << 0 << 5 << QStringList{"a", "b", "c", "d", "e"} << true << 5;
    QTest::newRow("ten asked, three left") << 2 << 10 << QStringList{"c", "d", "e"} << false << 5;
    QTest::newRow("two from the middle") << 1 << 2 << QStringList{"b", "c"} << true << 3;
    QTest::newRow("none asked") << 1 << 0 << QStringList{} << true << 1;
    QTest::newRow("at the end") << 5 << 1 << QStringList{} << false << 5;
}

void TestCompletion::nextHandsOutWhatRemains()
{
    QFETCH(int, skipFirst);
    QFETCH(int, ask);
    QFETCH(QStringList, expected);
    QFETCH(bool, ok);
    QFETCH(int, positionAfter);

    CCustomAutoComplete list;
    for (const char *s : {"a", "b", "c", "d", "e"})
        list.AddString(QString::fromLatin1(s));
    list.Skip(quint32(skipFirst));

    QStringList out;
    // Starts at a value no row expects, so the comparison fails if Next leaves fetched unwritten,
    // also in the rows where it must become 0.
    quint32 fetched = 12345;
    const auto result = list.Next(quint32(ask), &out, &fetched);
    QCOMPARE(out, expected);
    QCOMPARE(fetched, quint32(expected.size()));
    QCOMPARE(result == CCustomAutoComplete::Result::Ok, ok);
    QCOMPARE(list.position(), quint32(positionAfter));

    // fetched is optional
    list.Reset();
    // The output list may be null as well; the position still moves on by one.
    QCOMPARE(list.Next(1, nullptr, nullptr), CCustomAutoComplete::Result::Ok);
    QCOMPARE(list.position(), 1u);
}

void TestCompletion::skipStopsAtTheEnd_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("position");

    QTest::newRow("within") << 1 << 2 << true << 3;
    QTest::newRow("exactly to the end") << 1 << 3 << true << 4;
    QTest::newRow("beyond the end") << 3 << 2 << false << 4;
    QTest::newRow("from the end") << 4 << 1 << false << 4;
    // The cast to quint32 in the test turns -1 into 4294967295. The position must stop at 4, the
    // end of the list, however large the count is.
    QTest::newRow("huge count") << 0 << -1 << false << 4;
}

void TestCompletion::skipStopsAtTheEnd()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, ok);
    QFETCH(int, position);

    CCustomAutoComplete list;
    for (const char *s : {"w", "x", "y", "z"})
        list.AddString(QString::fromLatin1(s));
    // The first skip has to succeed in every row, so the column first may run from 0 to 4, the
    // number of strings. Landing exactly on the end still counts as Ok.
    QCOMPARE(list.Skip(quint32(first)), CCustomAutoComplete::Result::Ok);
    QCOMPARE(list.Skip(quint32(second)) == CCustomAutoComplete::Result::Ok, ok);
    QCOMPARE(list.position(), quint32(position));
}

void TestCompletion::resetStartsAgainAtTheFirstTitle()
{
    CCustomAutoComplete list;
    list.AddString(QStringLiteral("花样年华"));
    list.AddString(QStringLiteral("In the Mood for Love"));
    QStringList out;
    list.Next(2, &out);
    QCOMPARE(list.Next(1, &out), CCustomAutoComplete::Result::False);
    list.Reset();
    // Emptied so that the comparison shows only what the call after Reset hands out.
    out.clear();
    QCOMPARE(list.Next(1, &out), CCustomAutoComplete::Result::Ok);
    QCOMPARE(out, QStringList{QStringLiteral("花样年华")});
}

void TestCompletion::cloneIsIndependent()
{
    CCustomAutoComplete list;
    list.AddString(QStringLiteral("a"));
    list.AddString(QStringLiteral("b"));
    list.AddString(QStringLiteral("c"));
    list.Skip(1);

    // The copy takes over the position as well as the strings, so its next title is "b" and not
    // "a".
    auto copy = list.Clone();
    QVERIFY(copy);
    QCOMPARE(copy->position(), 1u);
    QCOMPARE(copy->strings(), list.strings());

    QStringList out;
    copy->Next(1, &out);
    QCOMPARE(out, QStringList{QStringLiteral("b")});
    QCOMPARE(list.position(), 1u); // the original did not move

    // Added after cloning, so the copy stays at three strings and must accept "d" as new, while it
    // still refuses "a", which it had from the start.
    list.AddString(QStringLiteral("d"));
    QCOMPARE(copy->count(), 3);
    QVERIFY(copy->AddString(QStringLiteral("d"))); // its own duplicate test
    QVERIFY(!copy->AddString(QStringLiteral("a")));
}

// Matching ignores letter case but offers titles as they were added and in that order. The text
// must stand at the beginning, so "the mat" leaves out "Matrix" and "atrix" finds nothing. Empty
// text offers nothing rather than the whole list, and the optional second argument cuts the answer
// short.
void TestCompletion::matchingOffersTitlesBeginningWithTheText()
{
    CCustomAutoComplete list;
    for (const char *s : {"The Matrix", "Heat", "the matrix reloaded", "Matrix", "THE MATRIX"})
        list.AddString(QString::fromLatin1(s));
    list.AddString(QStringLiteral("黑客帝国"));
    list.AddString(QStringLiteral("黑客帝国2：重装上阵"));

    QCOMPARE(list.matching(u"the mat"), (QStringList{"The Matrix", "the matrix reloaded", "THE MATRIX"}));
    QCOMPARE(list.matching(u"the mat", 2), (QStringList{"The Matrix", "the matrix reloaded"}));
    QCOMPARE(list.matching(u"黑客"), (QStringList{QStringLiteral("黑客帝国"), QStringLiteral("黑客帝国2：重装上阵")}));
    QCOMPARE(list.matching(u"atrix"), QStringList{});
    QCOMPARE(list.matching(u""), QStringList{});
}

// Each syllable may be typed as its initial, a longer beginning or in full, starting from the
// first one. "DAOM" reads as dao and m, which fits 盗梦 (dao meng) but not 道士 (dao shi). Text
// matches and pinyin matches come in one answer, in list order, so "Dune" stands between two
// Chinese titles.
void TestCompletion::matchingOffersTitlesByPinyin_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    const QString inception = QStringLiteral("盗梦空间");
    const QString chungking = QStringLiteral("【推荐】重庆森林");
    const QString westward = QStringLiteral("大话西游");
    const QString monk = QStringLiteral("道士下山");
    const QString cj7 = QStringLiteral("长江七号");
    QTest::newRow("initials") << "dmk" << QStringList{inception};
    QTest::newRow("one letter: pinyin and text") << "d" << QStringList{inception, westward, "Dune", monk};
    QTest::newRow("syllable prefix") << "da" << QStringList{inception, westward, monk};
    QTest::newRow("capitals, syllable and initial") << "DAOM" << QStringList{inception};
    QTest::newRow("text prefix only") << "du" << QStringList{"Dune"};
    QTest::newRow("not from the middle") << "mkj" << QStringList{};
    // Only the bracket signs are skipped: 推荐 (tui jian) supplies the first two syllables, so "tj"
    // matches and "cq" for 重庆 (chong qing) does not.
    QTest::newRow("bracketed prefix is passed over") << "tj" << QStringList{chungking};
    QTest::newRow("but is part of the title") << "cq" << QStringList{};
    // 长 can be read chang or zhang, and either reading must find the title.
    QTest::newRow("polyphonic, chang") << "cj" << QStringList{cj7};
    QTest::newRow("polyphonic, zhang") << "zjqh" << QStringList{cj7};
    // The space keeps pinyin out of play, and no title begins with "d " as text.
    QTest::newRow("not letters only: text prefix alone") << "d " << QStringList{};
}

void TestCompletion::matchingOffersTitlesByPinyin()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    CCustomAutoComplete list;
    for (const QString &title :
         {QStringLiteral("盗梦空间"), QStringLiteral("【推荐】重庆森林"), QStringLiteral("Inception"),
          QStringLiteral("大话西游"), QStringLiteral("Dune"), QStringLiteral("道士下山"), QStringLiteral("长江七号")})
        list.AddString(title);
    QCOMPARE(list.matching(typed), offered);
    // mid returns the whole list when it holds fewer than two titles, so the same check serves
    // every row.
    QCOMPARE(list.matching(typed, 2), offered.mid(0, 2));
}

void TestCompletion::filmTitlesFromCatalogueLines()
{
    CCustomAutoComplete list;
    // Returns how many titles of the film were new to the list. The Chinese title goes in ahead of
    // the English one, although the English field comes first in the line.
    const auto load = [&](const QString &line) { return addFilmTitles(list, testing::filmFromLine(line)); };
    QCOMPARE(load(QStringLiteral("1|动作|Heat|盗火线|8.3|70|1995-12-15|9.1|1080P|中英|2011-01-01|||0|1")), 2);
    // A film without English title: the catalogue holds a space, which is no suggestion.
    QCOMPARE(load(QStringLiteral("2|纪录片||地球脉动|9.5|40|2006/3/5|12.5|720P|中文|2011-04-01|||0|1")), 1);
    // A remake with the same English title adds only its Chinese title.
    QCOMPARE(load(QStringLiteral("3|动作|Heat|热力|6.0|20|2025-01-01|9.1|1080P|中英|2025-02-01|||0|1")), 1);
    QCOMPARE(list.strings(),
             (QStringList{QStringLiteral("盗火线"), "Heat", QStringLiteral("地球脉动"), QStringLiteral("热力")}));
}

void TestCompletion::fillingWhileSuggesting()
{
    // A loader thread fills the list while the keyword edit asks for
    // suggestions; every title must still end up exactly once, in order.
    CCustomAutoComplete list;
    QStringList titles;
    for (int i = 0; i < 4000; ++i)
        titles << QStringLiteral("Title %1").arg(i);

    // The thread holds list and titles by reference, so both must outlive it, and titles must not
    // change until the join.
    std::thread loader([&] {
        for (const QString &t : titles) {
            list.AddString(t);
            list.AddString(t); // a second film with the same title
        }
    });
    qsizetype seen = 0;
    // No QVERIFY or QCOMPARE inside this loop: a failure would return before the join, and
    // destroying a joinable std::thread ends the whole program. The largest answer is kept in seen
    // and checked afterwards.
    for (int i = 0; i < 200; ++i) {
        const QStringList found = list.matching(u"title 1");
        seen = std::max(seen, found.size());
        // Moves the enumeration position while the loader is adding, so that reading and writing
        // overlap here too.
        list.Reset();
        list.Next(5, nullptr);
    }
    loader.join();
    QCOMPARE(list.strings(), titles);
    QCOMPARE(list.matching(u"title 39").size(), 111); // 39, 390..399, 3900..3999
    // Titles beginning with "Title 1" are 1, 10 to 19, 100 to 199 and 1000 to 1999, 1111 in all.
    // Only an upper bound can be checked, since how far the loader had got at each call depends on
    // scheduling.
    QVERIFY(seen <= 1111);
}

void TestCompletion::releaseDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    // Parts left out mean midnight. UTC keeps the expected values independent of the time zone of
    // the machine running the test.
    auto at = [](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
    };
    // The value for text that gives no date. It is itself a valid date, so a caller cannot tell it
    // from a real 1900-01-01.
    const QDateTime unknown = at(1900, 1, 1);

    QTest::newRow("iso") << "2010-07-16" << at(2010, 7, 16);
    QTest::newRow("slashes, short parts") << "2010/7/16" << at(2010, 7, 16);
    QTest::newRow("dots") << "1994.9.23" << at(1994, 9, 23);
    QTest::newRow("chinese") << QStringLiteral("2010年7月16日") << at(2010, 7, 16);
    QTest::newRow("chinese with spaces") << QStringLiteral(" 2010 年 7 月 6 日 ") << at(2010, 7, 6);
    QTest::newRow("with time") << "2009-12-18 20:30" << at(2009, 12, 18, 20, 30);
    QTest::newRow("with seconds") << "2009/12/18 20:30:15" << at(2009, 12, 18, 20, 30, 15);
    QTest::newRow("with a note") << QStringLiteral("2010-07-16(美国)") << at(2010, 7, 16);
    // A missing month or day counts as the first.
    QTest::newRow("year and month") << "2010-07" << at(2010, 7, 1);
    QTest::newRow("chinese year and month") << QStringLiteral("2010年7月") << at(2010, 7, 1);
    QTest::newRow("year alone") << "1999" << at(1999, 1, 1);
    QTest::newRow("chinese year alone") << QStringLiteral("1999年") << at(1999, 1, 1);
    QTest::newRow("leap day") << "2012-02-29" << at(2012, 2, 29);

    QTest::newRow("empty") << "" << unknown;
    QTest::newRow("space stand-in") << " " << unknown;
    QTest::newRow("words") << QStringLiteral("未知") << unknown;
    // Well formed but not in the calendar: the whole text is given up, not moved to a nearby day.
    // A bad time or a stray number after a good date has the same effect, while the bracketed note
    // above is ignored.
    QTest::newRow("no such day") << "2010-02-30" << unknown;
    QTest::newRow("month 13") << "2010-13-01" << unknown;
    QTest::newRow("digits run together") << "20100716" << unknown;
    QTest::newRow("two-digit year") << "10-07-16" << unknown;
    QTest::newRow("day-first") << "16/07/2010" << unknown;
    QTest::newRow("dangling separator") << "2010-" << unknown;
    QTest::newRow("three-digit day") << "2010-07-160" << unknown;
    QTest::newRow("bad time") << "2010-07-16 25:00" << unknown;
    QTest::newRow("stray number") << "2010-07-16 5" << unknown;
}

void TestCompletion::releaseDates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(parseReleaseDate(text), expected);
}

// The key counts seconds from 1900-01-01, so the following day gives 86400. Unreadable text gets
// 0, and earlier dates are negative, which sorts them before films of unknown date.
void TestCompletion::releaseDateKeysOrderDates()
{
    QCOMPARE(releaseDateKey(u"garbage"), 0);
    QCOMPARE(releaseDateKey(u"1900-01-02"), 86400);
    QVERIFY(releaseDateKey(u"2010/7/17") > releaseDateKey(QStringLiteral("2010年7月16日")));
    QVERIFY(releaseDateKey(u"1850-01-01") < 0);
}

// The moc include that follows is needed because Q_OBJECT is used in a .cpp file; without it the
// class's meta-object code would be missing at link time.
CORVALA_TEST_CLASS(TestCompletion)

#include "test_completion.moc"
