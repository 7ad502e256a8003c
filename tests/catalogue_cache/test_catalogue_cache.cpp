/*
 * Checks the film cache files from single-file reading up to a complete load, and the writer that
 * produces them. Tests build raw bytes with the fixture builders, put them in a temporary folder,
 * run the reader or the loader on them and compare ids, titles, counts and records. The folder is
 * shared by the tests, so it is emptied before each one and every test must write the files it
 * needs. The later tests run the opposite way, from records through the writer to bytes on disk
 * and back through the reader.
 */
#include "support/cache_files.h"
#include "support/test_runner.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/film_line.h"
#include "core/catalogue/film_record.h"
#include "core/catalogue/server_rows.h"
#include "core/shell/ini_file.h"

#include <QTemporaryDir>
#include <QTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

// The catalogue iterates in ascending id order, so the result does not show file order: lines for
// films 17 and 3 give "3,17". An empty catalogue gives an empty string, which the rows for files
// that contribute nothing rely on.
QString idsOf(const FilmCatalogue &catalogue)
{
    QStringList ids;
    for (const auto &[id, film] : catalogue)
        ids << QString::number(id);
    return ids.join(u',');
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row.
// A failing QVERIFY or QCOMPARE leaves only the function it stands in, so later checks of that row
// are skipped while the other rows still run.
class TestCatalogueCache : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A star cache of the wanted size whose lines all name film 1.
    void writeStarCache(qint64 size, const QString &text)
    {
        // Only this first line carries film 1 and the text. The filler lines carry id 999999,
        // which the film list of the calling test does not hold, so they add bytes without
        // touching the result. The wanted size must be at least the length of this line, or the
        // file comes out longer than asked.
        QByteArray bytes = kBom + QStringLiteral("1|2|%1\r\n").arg(text).toUtf8();
        const QByteArray filler = "999999|1|filler filler filler filler filler filler\r\n";
        // A filler line is 52 bytes. With the text used below the first line takes 28 bytes, so
        // for 102401 bytes 1968 fillers fit (102336 bytes) and 37 bytes remain.
        while (bytes.size() + filler.size() <= size)
            bytes += filler;
        // Spaces fill the remainder so that the size is exact to the byte; the star source test
        // tells 102400 from 102401.
        bytes += QByteArray(size - bytes.size(), ' ');
        // A failed write returns from this helper only. The calling test goes on, but is already
        // marked as failed.
        QVERIFY(writeBytes(path(QStringLiteral("hdstar.dat")), bytes));
    }

    // Both paths lie in the temporary folder, so a load never touches real documents or settings.
    // Tests change the returned copy where they need other values.
    CatalogueLoadOptions options() const
    {
        CatalogueLoadOptions o;
        o.documentsFolder = m_dir.path();
        o.settingsFile = path(QStringLiteral("hdconfig.ini"));
        return o;
    }

private slots:
    // Qt Test calls this before every test function and every data row. Without the removal, a
    // file from an earlier row could turn a missing-file case into a present one.
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString &f : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(path(f));
    }

    // The column count is 14 or 15 as fixed by the first line, and 0 where that line fits neither
    // form. Such files are still expected to end as Loaded, with no line counted as skipped.
    void readsFileForms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<int>("skipped");

        QTest::newRow("15 columns with BOM, first film keeps its id")
            << kBom + crlfLines({filmLine(17, "甲"), filmLine(3, "乙")}) << 15 << "3,17" << 0;
        QTest::newRow("14 columns") << crlfLines({filmLine(5, "甲", "A", 0, 14), filmLine(6, "乙", "B", 0, 14)}) << 14
                                    << "5,6" << 0;
        QTest::newRow("LF line ends, last line without end")
            << filmLine(1, "甲") + "\n" + filmLine(2, "乙") << 15 << "1,2" << 0;
        // The separator inside the name of film 3 splits it into two fields, giving 16. Film 2 has
        // only 14, so two lines are skipped and reading still goes on to film 4.
        QTest::newRow("15-column file skips 14- and 16-field lines")
            << crlfLines({filmLine(1, "甲"), filmLine(2, "乙", "B", 0, 14), filmLine(3, "丙|多"), filmLine(4, "丁")})
            << 15 << "1,4" << 2;
        QTest::newRow("14-column file skips 15-field lines")
            << crlfLines({filmLine(1, "甲", "A", 0, 14), filmLine(2, "乙")}) << 14 << "1" << 1;
        // Film 2 is a good line, yet it is not taken: once the first line fails to fix a column
        // count, nothing after it is measured or counted.
        QTest::newRow("first line with 16 fields: file contributes nothing")
            << crlfLines({filmLine(1, "甲|乙"), filmLine(2, "乙")}) << 0 << "" << 0;
        QTest::newRow("empty first line: file contributes nothing")
            << QByteArray("\r\n") + crlfLines({filmLine(2, "乙")}) << 0 << "" << 0;
        QTest::newRow("empty file") << QByteArray() << 0 << "" << 0;
        // The empty line and the line of three spaces each count as skipped, hence 2, and neither
        // ends the reading.
        QTest::newRow("blank lines are dropped one by one")
            << crlfLines({filmLine(1, "甲"), "", "   ", filmLine(2, "乙")}) << 15 << "1,2" << 2;
    }

    void readsFileForms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, columns);
        QFETCH(QString, ids);
        QFETCH(int, skipped);
        QVERIFY(writeBytes(path(QStringLiteral("f.dat")), bytes));
        FilmCatalogue catalogue;
        QStringList titles;
        // The first flag empties the catalogue and the titles before reading. The second says that
        // the film list is shown; when it is false the file is deleted instead of read.
        const CatalogueFileResult r = readCatalogueFile(path(QStringLiteral("f.dat")), true, true, catalogue, titles);
        QCOMPARE(r.status, CatalogueFileStatus::Loaded);
        QCOMPARE(r.columns, columns);
        QCOMPARE(idsOf(catalogue), ids);
        QCOMPARE(r.linesSkipped, skipped);
    }

    // The cache reader parses lines on its own for speed; it must build
    // exactly the record parseFilmLine builds, or reject the same lines.
    void cacheLinesParseLikeFilmLines_data()
    {
        QTest::addColumn<QString>("line");
        // These are the 14 fields after the id, so a row that puts an id in front has the full 15.
        const QString rest =
            QStringLiteral("|剧情|Eng|中文|7.5|50|2010-07-16|12.50|1080P|中英|2024-01-02|备注|3,4|0|2");
        QTest::newRow("plain") << QStringLiteral("20") + rest;
        QTest::newRow("spaces around the line and the id") << QStringLiteral(" \t 21 ") + rest + QStringLiteral(" \t");
        QTest::newRow("ideographic space and BOM around the line")
            << QStringLiteral("\uFEFF\u300022") + rest + QStringLiteral("\u3000");
        QTest::newRow("empty titles and fields of spaces") << QStringLiteral("23|| | ||||||||||");
        // This row and the next three hold the size forms that padding could treat differently:
        // short, empty, already padded and zero. Both parsers must give the same size for each.
        QTest::newRow("short and odd sizes") << QStringLiteral("24|a|b|c|d|e|f|9.1|g|h|i|j||0|1");
        QTest::newRow("empty size") << QStringLiteral("25|a|b|c|d|e|f||g|h|i|j||0|1");
        QTest::newRow("size padded before") << QStringLiteral("25|a|b|c|d|e|f|09.1|g|h|i|j||0|1");
        QTest::newRow("size zero") << QStringLiteral("25|a|b|c|d|e|f|0|g|h|i|j||0|1");
        // The related ids form a list inside one field. This row and the next three cover blanks
        // around ids, a trailing comma, empty entries, signs and text that is no number.
        QTest::newRow("id list with spaces") << QStringLiteral("26|a|b|c|d|e|f|12.50|g|h|i|j| 7 , 8 |0|1");
        QTest::newRow("id list with trailing comma") << QStringLiteral("27|a|b|c|d|e|f|12.50|g|h|i|j|5,|0|1");
        QTest::newRow("id list of commas and signs") << QStringLiteral("28|a|b|c|d|e|f|12.50|g|h|i|j|,+3,-4, x|0|1");
        QTest::newRow("id list of blanks") << QStringLiteral("29|a|b|c|d|e|f|12.50|g|h|i|j|  \u3000 |0|1");
        // Letters follow or replace the digits in the id, the id list and the last two numbers, so
        // both parsers must stop at the same character or give the same fallback.
        QTest::newRow("numbers with junk") << QStringLiteral("30x|a|b|c|d|e|f|12.50|g|h|i|j|9z| 2x|abc");
        // Both long numbers lie outside the range of a 32-bit int, so the two parsers must also
        // agree on overflow.
        QTest::newRow("huge numbers") << QStringLiteral("99999999999|a|b|c|d|e|f|12.50|g|h|i|j||-99999999999|1");
        QTest::newRow("16 fields") << QStringLiteral("31") + rest + QStringLiteral("|x");
        QTest::newRow("14 fields") << QStringLiteral("32|a|b|c|d|e|f|12.50|g|h|i|j||0");
    }

    void cacheLinesParseLikeFilmLines()
    {
        QFETCH(QString, line);
        // Film 1 comes first to fix the file at 15 columns. Were the tested line first, the
        // 14-field row would set the count itself and be accepted.
        QVERIFY(writeBytes(path(QStringLiteral("f.dat")), crlfLines({filmLine(1, "甲"), line.toUtf8()})));
        FilmCatalogue catalogue;
        QStringList titles;
        readCatalogueFile(path(QStringLiteral("f.dat")), true, true, catalogue, titles);
        // parseFilmLine sets the expectation, so the rows need no hand-written results. The 15
        // matches the column count fixed by film 1.
        const std::optional<FilmRecord> expected = parseFilmLine(line, 15);
        if (!expected) {
            // For a rejected line, film 1 must be all that the file contributed.
            QCOMPARE(catalogue.size(), std::size_t(1));
            return;
        }
        QVERIFY(catalogue.find(expected->id));
        QCOMPARE(*catalogue.find(expected->id), *expected);
    }

    void fourteenColumnFilmsGetVersionOne()
    {
        // The version 9 passed here never reaches the file, because the 14-column form has no
        // version field. The 1 checked below therefore comes from the reader.
        QVERIFY(writeBytes(path(QStringLiteral("f.dat")), crlfLines({filmLine(5, "甲", "A", 9, 14)})));
        FilmCatalogue catalogue;
        QStringList titles;
        readCatalogueFile(path(QStringLiteral("f.dat")), true, true, catalogue, titles);
        QVERIFY(catalogue.find(5));
        QCOMPARE(catalogue.find(5)->version, 1);
    }

    // A line reaches the parser in pieces of at most 4095 bytes, its LF
    // counted: 4095 bytes of text still arrive whole (the LF follows as an
    // empty piece of its own), 4096 do not.
    void longLinesArriveInPieces_data()
    {
        // The length counts the text without its line end. At 4095 bytes to a piece, 4200 bytes
        // make two pieces and 9000 make three.
        QTest::addColumn<int>("lineBytes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("4094 bytes: one piece") << 4094 << true;
        QTest::newRow("4095 bytes: text whole, line end alone") << 4095 << true;
        QTest::newRow("4200 bytes: cut") << 4200 << false;
        QTest::newRow("9000 bytes: cut") << 9000 << false;
    }

    void longLinesArriveInPieces()
    {
        QFETCH(int, lineBytes);
        QFETCH(bool, kept);
        // The long field is the last text column and the cut falls inside
        // it, so the first piece lacks columns and the others separators.
        QByteArray line = filmLine(2, "乙");
        // The field before "|3,4|" is empty in the fixture, so filling can go between head and
        // tail without changing the number of fields.
        const QByteArray head = line.left(line.lastIndexOf("|3,4|"));
        const QByteArray tail = line.mid(line.lastIndexOf("|3,4|"));
        // Head and tail take 80 and 8 bytes, so a line of 4200 gets 4112 filling bytes. The cut
        // after byte 4095 leaves 12 fields in the first piece and 4 in the second, and neither
        // makes a 15-column line.
        line = head + QByteArray(lineBytes - head.size() - tail.size(), 'x') + tail;
        QCOMPARE(line.size(), lineBytes);
        QVERIFY(writeBytes(path(QStringLiteral("f.dat")), crlfLines({filmLine(1, "甲"), line, filmLine(3, "丙")})));
        FilmCatalogue catalogue;
        QStringList titles;
        readCatalogueFile(path(QStringLiteral("f.dat")), true, true, catalogue, titles);
        // Film 3 must be found in both cases: the pieces of a cut line are dropped without
        // disturbing the line after them.
        QCOMPARE(idsOf(catalogue), kept ? QStringLiteral("1,2,3") : QStringLiteral("1,3"));
        // The length check shows that the long field arrived whole. For 4094 bytes it holds 4006
        // characters.
        if (kept)
            QCOMPARE(catalogue.find(2)->reservedText().size(), lineBytes - head.size() - tail.size());
    }

    void rangesStartAtLineStarts_data()
    {
        QTest::addColumn<int>("parts");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("7") << 7;
    }

    void rangesStartAtLineStarts()
    {
        QFETCH(int, parts);
        QByteArray bytes;
        // Line lengths run from 0 to 299 and the ends alternate between LF and CR LF, so cuts
        // wanted at even distances land at varied places, among them empty lines and CR LF pairs.
        for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i)
            bytes += QByteArray(i % 300, 'x') + (i % 2 ? "\r\n" : "\n");
        bytes += "no line end";
        const std::vector<QByteArrayView> ranges = splitAtLineStarts(bytes, parts);
        // Fewer ranges than asked for are allowed, but never more and never none.
        QVERIFY(ranges.size() >= 1 && ranges.size() <= std::size_t(parts));
        QByteArray joined;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            // Only the last range may lack a line end, as the text itself ends without one.
            if (i + 1 < ranges.size())
                QVERIFY(ranges[i].endsWith('\n'));
            joined += ranges[i].toByteArray();
        }
        // Joining the ranges in order must give back the input, which shows that no byte is lost,
        // repeated or moved.
        QCOMPARE(joined, bytes);
        // Four parts are asked for, but four bytes of text stay in one range.
        QCOMPARE(splitAtLineStarts(QByteArrayView("a\nb\n"), 4).size(), std::size_t(1));
    }

    // Big files are parsed in several ranges at once; the result must be
    // that of reading line by line: first record of an id wins, titles in
    // file order, long lines cut the same way.
    void bigFileLoadsLikeLineByLine()
    {
        QList<QByteArray> lines;
        QStringList expectedTitles;
        for (int i = 0; i < 15000; ++i) {
            const int id = 1 + (i % 12000); // the last 3000 lines repeat earlier ids
            const QString chinese = QStringLiteral("片%1").arg(i);
            // The varying tail makes line lengths uneven. Where it is empty the title ends in a
            // space, as in "Film 0 ", and the comparison of titles requires that space to be kept.
            const QString english = QStringLiteral("Film %1 ").arg(i) + QString(i % 97, u'e');
            lines << filmLine(id, chinese, english);
            // Titles are expected for the repeated ids too, so the list holds 30000 entries for
            // 12000 films.
            expectedTitles << chinese << english;
            // The condition holds for 500, 1500 and so on to 14500, which makes 15 long lines.
            // Uncut, each would have the right 15 fields; cut at 4095 bytes, both pieces have 8,
            // so the skipped count of 30 shows that the cut took place.
            if (i % 1000 == 500)
                lines << "a|b|c|d|e|f|g|" + QByteArray(5000, 'x') +
                             "|h|i|j|k|l|m|n"; // two pieces, both short of fields
        }
        QVERIFY(writeBytes(path(QStringLiteral("big.dat")), kBom + crlfLines(lines)));
        // Guards the fixture itself: if its lines were made shorter, the test could pass without a
        // big file having been read.
        QVERIFY(QFileInfo(path(QStringLiteral("big.dat"))).size() > 2 * 1024 * 1024);
        FilmCatalogue catalogue;
        QStringList titles;
        const auto r = readCatalogueFile(path(QStringLiteral("big.dat")), true, true, catalogue, titles);
        QCOMPARE(r.filmsAdded, 12000);
        QCOMPARE(r.linesSkipped, 15 * 2);
        QCOMPARE(catalogue.size(), std::size_t(12000));
        QCOMPARE(catalogue.find(1)->chineseName(), QStringLiteral("片0"));
        QCOMPARE(catalogue.find(12000)->chineseName(), QStringLiteral("片11999"));
        QCOMPARE(titles, expectedTitles);
    }

    void duplicateIdsKeepFirstRecordButOfferBothTitles()
    {
        QVERIFY(writeBytes(path(QStringLiteral("f.dat")),
                           crlfLines({filmLine(7, "第一", "First"), filmLine(7, "第二", "Second")})));
        FilmCatalogue catalogue;
        // The old entry must vanish because the clearing flag is set; the exact comparison of
        // titles below would show it.
        QStringList titles = {QStringLiteral("stale")};
        const auto r = readCatalogueFile(path(QStringLiteral("f.dat")), true, true, catalogue, titles);
        QCOMPARE(r.filmsAdded, 1);
        QCOMPARE(catalogue.find(7)->chineseName(), QStringLiteral("第一"));
        QCOMPARE(titles, (QStringList{"第一", "First", "第二", "Second"}));
    }

    void withoutClearingKeepsWhatIsThere()
    {
        QVERIFY(writeBytes(path(QStringLiteral("f.dat")), crlfLines({filmLine(7, "新")})));
        FilmCatalogue catalogue;
        FilmRecord old;
        old.id = 7;
        old.setChineseName(QStringLiteral("旧"));
        catalogue.insert(old);
        QStringList titles = {QStringLiteral("旧")};
        // With clearing off, the record already held counts as the first for id 7, so the one in
        // the file is dropped, and the old title stays at the front of the list.
        readCatalogueFile(path(QStringLiteral("f.dat")), false, true, catalogue, titles);
        QCOMPARE(catalogue.find(7)->chineseName(), QStringLiteral("旧"));
        QCOMPARE(titles.first(), QStringLiteral("旧"));
    }

    void hiddenFilmListDeletesTheFileUnread()
    {
        QVERIFY(writeBytes(path(QStringLiteral("f.dat")), crlfLines({filmLine(7, "新")})));
        FilmCatalogue catalogue;
        QStringList titles;
        // The file holds a good film line, so an empty catalogue shows that the line was not
        // loaded before the file was deleted.
        const auto r = readCatalogueFile(path(QStringLiteral("f.dat")), true, false, catalogue, titles);
        QCOMPARE(r.status, CatalogueFileStatus::Deleted);
        QVERIFY(!QFile::exists(path(QStringLiteral("f.dat"))));
        QVERIFY(catalogue.empty());
    }

    void missingFileIsUnreadable()
    {
        FilmCatalogue catalogue;
        QStringList titles;
        const auto r = readCatalogueFile(path(QStringLiteral("none.dat")), true, true, catalogue, titles);
        QCOMPARE(r.status, CatalogueFileStatus::Unreadable);
    }

    void loadCombinesBothFilesBaseFirst()
    {
        QVERIFY(writeBytes(path(QStringLiteral("hdfilm.dat")),
                           crlfLines({filmLine(1, "基础一", "Base", 0, 14), filmLine(2, "基础二", "Two", 0, 14)})));
        QVERIFY(writeBytes(path(QStringLiteral("hdfilmnew.dat")),
                           kBom + crlfLines({filmLine(2, "更新二", "New Two", 5), filmLine(3, "更新三", "Three", 5)})));
        FilmCatalogue catalogue;
        bool starStepDone = false;
        CatalogueLoadOptions o = options();
        o.offline = true;
        const CatalogueLoadResult r = loadCatalogue(o, catalogue, starStepDone);
        QVERIFY(r.completed);
        QCOMPARE(idsOf(catalogue), QStringLiteral("1,2,3"));
        // Film 2 stands in both files. The base record wins although the update carries version 5,
        // and its version is 1 because the base file has 14 columns.
        QCOMPARE(catalogue.find(2)->chineseName(), QStringLiteral("基础二"));
        QCOMPARE(catalogue.find(2)->version, 1);
        QCOMPARE(catalogue.find(3)->version, 5);
        // The dropped record of film 2 still offers its titles, so four lines give eight entries,
        // base file first.
        QCOMPARE(r.completionTitles,
                 (QStringList{"基础一", "Base", "基础二", "Two", "更新二", "New Two", "更新三", "Three"}));
        // The folder holds no settings file here, so the 18 entries do not depend on stored
        // filters. An index of -1 means that no entry is selected.
        QCOMPARE(r.filterCombo.entries.size(), 18);
        QCOMPARE(r.filterCombo.currentIndex, -1);
    }

    void loadRebuildsTheCatalogueFromScratch()
    {
        // The base file may be empty but must exist, since a missing one stops the load.
        QVERIFY(writeBytes(path(QStringLiteral("hdfilm.dat")), QByteArray()));
        QList<QByteArray> lines;
        // The ids run from 10 to 6007 in steps of 3, so the leftover film 1 cannot come from the
        // file and must be gone after the load.
        for (int i = 0; i < 2000; ++i)
            lines << filmLine(10 + 3 * i, QStringLiteral("片%1").arg(i), QStringLiteral("Film %1").arg(i));
        QVERIFY(writeBytes(path(QStringLiteral("hdfilmnew.dat")), kBom + crlfLines(lines)));
        FilmCatalogue catalogue;
        FilmRecord leftover;
        leftover.id = 1;
        catalogue.insert(leftover);
        // Marks the star step as already done, which keeps this test to the film files.
        bool starStepDone = true;
        const CatalogueLoadResult r = loadCatalogue(options(), catalogue, starStepDone);
        QVERIFY(r.completed);
        QCOMPARE(catalogue.size(), std::size_t(2000));
        QVERIFY(!catalogue.contains(1));
        QCOMPARE(r.completionTitles.size(), 4000);
        QCOMPARE(r.completionTitles.last(), QStringLiteral("Film 1999"));
    }

    void missingFileStopsTheLoadWithTheTimeoutMessage_data()
    {
        QTest::addColumn<bool>("haveBase");
        QTest::addColumn<bool>("haveUpdate");
        QTest::newRow("hdfilmnew.dat missing") << true << false;
        QTest::newRow("hdfilm.dat missing") << false << true;
    }

    void missingFileStopsTheLoadWithTheTimeoutMessage()
    {
        QFETCH(bool, haveBase);
        QFETCH(bool, haveUpdate);
        if (haveBase)
            QVERIFY(writeBytes(path(QStringLiteral("hdfilm.dat")), crlfLines({filmLine(1, "甲")})));
        if (haveUpdate)
            QVERIFY(writeBytes(path(QStringLiteral("hdfilmnew.dat")), crlfLines({filmLine(2, "乙")})));
        const QString settings = path(QStringLiteral("hdconfig.ini"));
        // Two keys are stored in one section: the load must remove LAST_UP and leave YPXX_ID
        // alone, so that clearing the whole section would fail the test.
        QVERIFY(IniFile::writeString(settings, QStringLiteral("BASE_CFG"), QStringLiteral("LAST_UP"),
                                     QStringLiteral("2024-05-01")));
        QVERIFY(IniFile::writeString(settings, QStringLiteral("BASE_CFG"), QStringLiteral("YPXX_ID"),
                                     QStringLiteral("12")));
        FilmCatalogue catalogue;
        bool starStepDone = false;
        const CatalogueLoadResult r = loadCatalogue(options(), catalogue, starStepDone);
        QVERIFY(!r.completed);
        QCOMPARE(r.failureCaption, QStringLiteral("【温馨提示】获取影片列表超时！"));
        QCOMPARE(r.failureText, QStringLiteral("请检查网络是否连通后，再重启Corvala！"));
        // The last argument is the fallback for an absent key. Getting it back shows that the key
        // was removed; an empty value left behind would not match.
        QCOMPARE(IniFile::readString(settings, QStringLiteral("BASE_CFG"), QStringLiteral("LAST_UP"),
                                     QStringLiteral("gone")),
                 QStringLiteral("gone"));
        QCOMPARE(IniFile::readInt(settings, QStringLiteral("BASE_CFG"), QStringLiteral("YPXX_ID"), 0), 12);
        // The failed load must leave the star decision open, so that a later load in the same run
        // can still make it.
        QVERIFY(!starStepDone);
    }

    void hiddenFilmListDeletesBothFilesWithoutMessage()
    {
        QVERIFY(writeBytes(path(QStringLiteral("hdfilm.dat")), crlfLines({filmLine(1, "甲")})));
        QVERIFY(writeBytes(path(QStringLiteral("hdfilmnew.dat")), crlfLines({filmLine(2, "乙")})));
        FilmCatalogue catalogue;
        bool starStepDone = true;
        CatalogueLoadOptions o = options();
        o.showFilmList = false;
        // Hiding the list is a normal ending: the load completes, where files that were missing
        // from the start would have stopped it.
        const CatalogueLoadResult r = loadCatalogue(o, catalogue, starStepDone);
        QVERIFY(r.completed);
        QVERIFY(catalogue.empty());
        QVERIFY(!QFile::exists(path(QStringLiteral("hdfilm.dat"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("hdfilmnew.dat"))));
    }

    // Where the star texts come from is decided on the first load of a run.
    void starSourceIsDecidedOnce_data()
    {
        QTest::addColumn<qint64>("starBytes"); // 0: no hdstar.dat
        QTest::addColumn<uint>("storedStarId");
        QTest::addColumn<uint>("serverStarId");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("source");

        // The enum values travel through the data table as int, a type that QFETCH already knows.
        const int read = int(StarSource::CacheRead);
        const int worker = int(StarSource::StartWorker);
        // The limit is exclusive: 102401 bytes are usable, and 102400 in the next row are not.
        QTest::newRow("usable and current: read") << qint64(102401) << 5u << 5u << false << read;
        QTest::newRow("exactly 102400 bytes is not usable") << qint64(102400) << 5u << 5u << false << worker;
        QTest::newRow("missing cache: worker") << qint64(0) << 5u << 5u << false << worker;
        QTest::newRow("server newer: worker") << qint64(200000) << 5u << 6u << false << worker;
        // Read as a signed number, 0xFFFFFFFF would be -1 and look older than 5. Compared unsigned
        // it is newer, so a worker is needed.
        QTest::newRow("compared unsigned: 0xFFFFFFFF is newer")
            << qint64(200000) << 5u << 0xFFFFFFFFu << false << worker;
        QTest::newRow("stored newer: read") << qint64(200000) << 7u << 6u << false << read;
        QTest::newRow("offline with newer server: read") << qint64(200000) << 5u << 6u << true << read;
        // Offline the cache is read whatever its size. The test expects the text even from this
        // file of 1000 bytes.
        QTest::newRow("offline without usable cache: read") << qint64(1000) << 5u << 5u << true << read;
    }

    void starSourceIsDecidedOnce()
    {
        QFETCH(qint64, starBytes);
        QFETCH(uint, storedStarId);
        QFETCH(uint, serverStarId);
        QFETCH(bool, offline);
        QFETCH(int, source);
        QVERIFY(writeBytes(path(QStringLiteral("hdfilm.dat")), crlfLines({filmLine(1, "甲")})));
        // A mark without lines is enough here: the file has to exist for the load to go on, but it
        // adds no films.
        QVERIFY(writeBytes(path(QStringLiteral("hdfilmnew.dat")), kBom));
        if (starBytes > 0)
            writeStarCache(starBytes, QStringLiteral("演员 《片名》"));
        CatalogueLoadOptions o = options();
        o.storedStarId = storedStarId;
        o.serverStarId = serverStarId;
        o.offline = offline;
        FilmCatalogue catalogue;
        bool starStepDone = false;
        const CatalogueLoadResult r = loadCatalogue(o, catalogue, starStepDone);
        QVERIFY(starStepDone);
        QCOMPARE(int(r.starSource), source);
        // Text is expected only when the source is the cache and a cache file was written. With a
        // worker to be started, the load itself must leave the text empty.
        const bool expectText = source == int(StarSource::CacheRead) && starBytes > 0;
        // The title marks around the name are in the file but not in the loaded text.
        QCOMPARE(catalogue.find(1)->star.starText, expectText ? QStringLiteral("演员 片名") : QString());

        // A second load in the same run neither reads the cache nor asks for
        // a worker.
        const CatalogueLoadResult again = loadCatalogue(o, catalogue, starStepDone);
        // The flag set by the first load is passed in again, and this is what makes the second
        // load skip the decision. The catalogue is rebuilt from the film files, so film 1 comes
        // back without star data.
        QCOMPARE(again.starSource, StarSource::AlreadyDecided);
        QCOMPARE(catalogue.find(1)->star.starVersion, 0);
    }

    void writerLeavesOldFileUntilCommitted()
    {
        const QString target = path(QStringLiteral("hdfilmnew.dat"));
        QVERIFY(writeBytes(target, "old"));
        {
            // The inner block ends the writer's life before the checks, because its destructor has
            // to discard the unfinished text.
            CacheFileWriter writer(target);
            QVERIFY(writer.isOpen());
            writer.write(u"1|half\n");
            // destroyed without commit, as a refresh that fails half-way
        }
        QCOMPARE(readBytes(target), QByteArray("old"));
        // The target must be the only file left, so the writer's own temporary file has to be gone
        // as well.
        const QStringList leftovers = QDir(m_dir.path()).entryList(QDir::Files);
        QCOMPARE(leftovers, QStringList{QStringLiteral("hdfilmnew.dat")});
    }

    void writerProducesWhatTheReaderReads()
    {
        const QString target = path(QStringLiteral("hdfilmnew.dat"));
        FilmRecord a;
        a.id = 42;
        a.setCategory(QStringLiteral("剧情"));
        // A title of one space must come back as one space; trimming on either side would break
        // the comparison of records at the end.
        a.setEnglishName(QStringLiteral(" "));
        a.setChineseName(QStringLiteral("【推荐】长路"));
        a.setSizeGb(QStringLiteral("25.36"));
        a.version = 7;
        a.relatedIds = {3, 17};
        CacheFileWriter writer(target);
        writer.write(formatFilmLine(a));
        // The writer adds the mark and turns LF into CR LF, so its size counts three bytes more
        // for the mark and one more for each line end than the text it was given.
        const QByteArray expected = kBom + formatFilmLine(a).toUtf8().replace("\n", "\r\n");
        QCOMPARE(writer.size(), qint64(expected.size()));
        // The target can be read only after the commit, which puts the finished file in place.
        QVERIFY(writer.commit());
        QCOMPARE(readBytes(target), expected);

        FilmCatalogue catalogue;
        QStringList titles;
        readCatalogueFile(target, true, true, catalogue, titles);
        QVERIFY(catalogue.find(42));
        FilmRecord back = *catalogue.find(42);
        QCOMPARE(back, a);
    }

    // A size travels from the server's row into hdfilmnew.dat, is loaded at
    // the next start and written again by the next refresh: it is padded
    // once, on the way in, and every later load and save keeps it byte for
    // byte (a padded size read back from the file was padded again before).
    void sizeSurvivesServerCacheLoadSave_data()
    {
        // The second column is the size expected after the server row is parsed and unchanged
        // after each load.
        QTest::addColumn<QString>("serverSize");
        QTest::addColumn<QString>("heldSize");
        QTest::newRow("short size padded once") << "9.1"
                                                << "09.1";
        QTest::newRow("padded size kept") << "09.1"
                                          << "09.1";
        QTest::newRow("zero kept") << "0"
                                   << "0";
        QTest::newRow("empty size becomes zero once") << ""
                                                      << "0";
        QTest::newRow("five characters kept") << "12.34"
                                              << "12.34";
        QTest::newRow("six characters kept") << "123.45"
                                             << "123.45";
        // The padding goes by the form of the text: "0.5" gets a zero in front although it starts
        // with one, and "00.5" must then stay as it is.
        QTest::newRow("size below one padded once") << "0.5"
                                                    << "00.5";
    }

    void sizeSurvivesServerCacheLoadSave()
    {
        QFETCH(QString, serverSize);
        QFETCH(QString, heldSize);
        const QString row =
            QString::fromUtf8(filmLine(7, QStringLiteral("甲"), QStringLiteral("A"), 3, 15, serverSize));
        // This is the one step that may change the size. Everything after it is compared with the
        // record made here.
        const std::map<int, FilmRecord> fetched = parseCatalogueRows({row});
        QCOMPARE(fetched.size(), std::size_t(1));
        QCOMPARE(fetched.at(7).sizeGb(), heldSize);

        const QString target = path(QStringLiteral("hdfilmnew.dat"));
        // Each call uses a new writer, which replaces the whole file, so the second save is not
        // added to the first.
        const auto save = [&](const FilmRecord &film) {
            CacheFileWriter writer(target);
            writer.write(formatFilmLine(film));
            return writer.commit();
        };
        // The film is returned by value because the catalogue that holds it ends with the call. No
        // value means that film 7 was not in the file.
        const auto load = [&]() -> std::optional<FilmRecord> {
            FilmCatalogue catalogue;
            QStringList titles;
            readCatalogueFile(target, true, true, catalogue, titles);
            if (const FilmRecord *film = catalogue.find(7))
                return *film;
            return std::nullopt;
        };

        QVERIFY(save(fetched.at(7)));
        // The bytes are kept before the second save overwrites the file, so that both saves can be
        // compared whole, not just by size field.
        const QByteArray written = readBytes(target);
        const std::optional<FilmRecord> loaded = load();
        QVERIFY(loaded);
        QCOMPARE(loaded->sizeGb(), heldSize);
        // The whole record is compared, so a loss in any other compared field of the row shows up
        // too.
        QCOMPARE(*loaded, fetched.at(7));

        QVERIFY(save(*loaded));
        QCOMPARE(readBytes(target), written);
        const std::optional<FilmRecord> reloaded = load();
        QVERIFY(reloaded);
        QCOMPARE(reloaded->sizeGb(), heldSize);
    }

    void writerFailsWhenTheFolderIsMissing()
    {
        // The writer does not create missing folders. Writing to it while it is not open must be
        // harmless, and the failure is reported again by the commit, so a caller that checks only
        // there still learns of it.
        CacheFileWriter writer(path(QStringLiteral("no/such/folder/hdstar.dat")));
        QVERIFY(!writer.isOpen());
        writer.write(u"x\n");
        QVERIFY(!writer.commit());
    }
};

// The class name must also stand in the list in main.cpp, which names the classes that the
// executable runs.
CORVALA_TEST_CLASS(TestCatalogueCache)

#include "test_catalogue_cache.moc"
