/*
 * Checks the cleaning of star texts and the reading and formatting of star cache lines. The
 * cleaning is tested first by example and then against a slow reference on generated texts. The
 * reading tests build a catalogue with known ids, write a cache file, let readStarCache() fill the
 * star records in place, and look the films up again. A film must already be in the catalogue to
 * receive a text, since reading does not add films.
 */
#include "support/cache_files.h"
#include "support/test_runner.h"

#include "core/catalogue/film_record.h"
#include "core/catalogue/star_cache.h"
#include "core/common/text_rules.h"

#include <QTemporaryDir>
#include <QTest>

using namespace corvala;
using namespace corvala::testing;

class TestStarCache : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    FilmCatalogue catalogueOf(std::initializer_list<int> ids)
    {
        FilmCatalogue c;
        for (int id : ids) {
            FilmRecord f;
            f.id = id;
            c.insert(f);
        }
        return c;
    }

private slots:
    void cleansStarText_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("clean");
        QTest::newRow("role word, line break tag and title marks")
            << QStringLiteral("周润发饰演小马哥<BR>《英雄本色》") << QStringLiteral("周润发 小马哥 英雄本色");
        QTest::newRow("brackets of every kind")
            << QStringLiteral("(美国)[英语]【导演】") << QStringLiteral("美国 英语 导演");
        QTest::newRow("middle-dot separator of translated names")
            << QStringLiteral("莱昂纳多···迪卡普里奥") << QStringLiteral("莱昂纳多 迪卡普里奥");
        QTest::newRow("a single middle dot stays") << QStringLiteral("让·雷诺") << QStringLiteral("让·雷诺");
        QTest::newRow("four middle dots leave one") << QStringLiteral("a····b") << QStringLiteral("a ·b");
        // Each pair of spaces becomes one and the result is not scanned again: two spaces give
        // one, three give two (a pair and a single), and four give two.
        QTest::newRow("runs of spaces are halved in one pass")
            << QStringLiteral("a  b   c    d") << QStringLiteral("a b  c  d");
        QTest::newRow("line-break tag is matched exactly")
            << QStringLiteral("a<br>b<BR>c") << QStringLiteral("a<br>b c");
        QTest::newRow("ends trimmed") << QStringLiteral("  《片》 ") << QStringLiteral("片");
        QTest::newRow("empty") << QString() << QString();
    }

    void cleansStarText()
    {
        QFETCH(QString, raw);
        QFETCH(QString, clean);
        QCOMPARE(cleanStarText(raw), clean);
    }

    // The cleaning runs in one pass; it must equal the plain definition:
    // each noise text replaced by a space one after the other, then one
    // left-to-right pass of "  " -> " ", then trimming.
    void onePassEqualsStepByStep()
    {
        // Besides whole noise texts the list holds fragments that become noise only when they land
        // side by side, such as "<B" and "R>", "饰" and "演", or "·" and "··". It also has near
        // misses like "<br>", and a tab and U+3000 as blanks that the pair rule does not touch.
        const QString pieces[] = {u"饰演"_qs, u"饰"_qs, u"演"_qs, u"<BR>"_qs,   u"<br>"_qs, u"<B"_qs,
                                  u"R>"_qs,   u"《"_qs, u"》"_qs, u"("_qs,      u")"_qs,    u"["_qs,
                                  u"]"_qs,    u"【"_qs, u"】"_qs, u"·"_qs,      u"··"_qs,   u"···"_qs,
                                  u" "_qs,    u"  "_qs, u"\t"_qs, u"\u3000"_qs, u"成龙"_qs, u"a"_qs};
        auto reference = [](QString s) {
            // The order of this list does not affect the result. No noise text contains a space,
            // so a replacement cannot join its neighbours into new noise: "<B《R>" becomes "<B R>"
            // and stays. This is what makes a single pass possible.
            for (const char16_t *noise : {u"饰演", u"<BR>", u"《", u"》", u"(", u")", u"[", u"]", u"【", u"】", u"···"})
                s.replace(QString::fromUtf16(noise), QStringLiteral(" "));
            s.replace(QStringLiteral("  "), QStringLiteral(" "));
            return trimText(s);
        };
        // The fixed start value makes each run produce the same texts, so a failure can be
        // repeated. The first round has 2024 % 12 = 8 pieces.
        quint32 state = 2024;
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int n = int(state % 12);
            for (int i = 0; i < n; ++i) {
                // Pieces are picked from the upper 16 bits because the low bits of such a
                // generator repeat after short periods.
                state = state * 1664525u + 1013904223u;
                text += pieces[(state >> 16) % std::size(pieces)];
            }
            // This extra step keeps the sequence moving when n is 0. Without it the state would
            // stay the same and every later round would test the empty text again.
            state = state * 1664525u + 1013904223u;
            QCOMPARE(cleanStarText(text), reference(text));
        }
    }

    void spacingOnlyKeepsBrackets() { QCOMPARE(cleanStarSpacing(u"  《片》  饰演  "), QStringLiteral("《片》 饰演")); }

    void readsBothForms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("version1");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");

        QTest::newRow("3 columns with BOM, text cleaned")
            << kBom + crlfLines({"1|4|成龙饰演<BR>警察", "2|2|李连杰"}) << 3 << 4 << QStringLiteral("成龙 警察")
            << QStringLiteral("李连杰");
        QTest::newRow("2 columns: version 1, brackets kept, spacing cleaned")
            << crlfLines({"1|  《警察》  故事 ", "2|李连杰"}) << 2 << 1 << QStringLiteral("《警察》 故事")
            << QStringLiteral("李连杰");
        // The first line sets the form to three fields. The later lines for film 2 have four and
        // two fields, so both are skipped and its text stays empty.
        QTest::newRow("lines of another field count are skipped")
            << crlfLines({"1|4|甲", "2|5|乙|丙", "2|6"}) << 3 << 4 << QStringLiteral("甲") << QString();
        QTest::newRow("unknown ids are ignored")
            << crlfLines({"99|4|甲", "1|4|乙"}) << 3 << 4 << QStringLiteral("乙") << QString();
        // Four fields match neither form, so the well-formed second line is not read either. The
        // file still counts as opened, and film 1 keeps version 0.
        QTest::newRow("first line of another form: nothing read")
            << crlfLines({"1|4|5|甲", "2|4|乙"}) << 0 << 0 << QString() << QString();
    }

    void readsBothForms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, columns);
        QFETCH(int, version1);
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        const QString file = m_dir.filePath(QStringLiteral("hdstar.dat"));
        QVERIFY(writeBytes(file, bytes));
        FilmCatalogue catalogue = catalogueOf({1, 2});
        const StarCacheReadResult r = readStarCache(file, catalogue);
        QVERIFY(r.opened);
        QCOMPARE(r.columns, columns);
        QCOMPARE(catalogue.find(1)->star.starVersion, version1);
        QCOMPARE(catalogue.find(1)->star.starText, text1);
        QCOMPARE(catalogue.find(2)->star.starText, text2);
        QVERIFY(!catalogue.contains(99));
    }

    // Big star caches are cleaned in several ranges at once and applied in
    // file order: a later line of an id replaces an earlier one.
    void bigFileAppliesInFileOrder()
    {
        FilmCatalogue catalogue;
        QByteArray bytes = kBom;
        for (int id = 1; id <= 20000; ++id) {
            FilmRecord f;
            f.id = id * 3;
            catalogue.insert(f);
            // The single arg() call fills both %1 markers with the film id. The padding of 60 to
            // 109 letters brings the file to roughly 2.5 million bytes, above the size checked
            // below.
            bytes += QStringLiteral("%1|1|演员%1饰演《角色》 ").arg(id * 3).toUtf8() + QByteArray(60 + id % 50, 'a') +
                     "\r\n";
        }
        for (int id = 1; id <= 20000; id += 1000)
            bytes += QStringLiteral("%1|2|新%1\r\n").arg(id * 3).toUtf8();
        bytes += "1|2|unknown film\r\n";
        QVERIFY(bytes.size() > 2 * 1024 * 1024);
        const QString file = m_dir.filePath(QStringLiteral("hdstar.dat"));
        QVERIFY(writeBytes(file, bytes));
        const StarCacheReadResult r = readStarCache(file, catalogue);
        // Counts applied lines, not distinct films: 20000 first lines plus 20 replacements for ids
        // 3, 3003 and so on up to 57003. The line for id 1 is not counted, because the catalogue
        // holds only multiples of 3.
        QCOMPARE(r.filmsUpdated, 20000 + 20);
        QCOMPARE(catalogue.find(3)->star, (StarRecord{2, QStringLiteral("新3")}));
        // Film 6 comes from loop value 2, hence 60 + 2 = 62 letters. 饰演 and 《 turn into two spaces
        // that shrink to one, and so do 》 and the space after it.
        QCOMPARE(catalogue.find(6)->star, (StarRecord{1, QStringLiteral("演员6 角色 ") + QString(62, u'a')}));
        QCOMPARE(catalogue.find(59997)->star.starVersion, 1);
        QVERIFY(!catalogue.contains(1));
    }

    void missingFileChangesNothing()
    {
        FilmCatalogue catalogue = catalogueOf({1});
        catalogue.find(1)->star = {3, QStringLiteral("旧")};
        const StarCacheReadResult r = readStarCache(m_dir.filePath(QStringLiteral("none.dat")), catalogue);
        QVERIFY(!r.opened);
        QCOMPARE(catalogue.find(1)->star, (StarRecord{3, QStringLiteral("旧")}));
    }

    void formatsTrimmedStarLine()
    {
        QCOMPARE(formatStarLine(12, StarRecord{3, QStringLiteral("  成龙 警察 ")}), QStringLiteral("12|3|成龙 警察\n"));
    }
};

CORVALA_TEST_CLASS(TestStarCache)

#include "test_star_cache.moc"
