/*
 * Checks the personal record file from both sides: the exact UTF-16 INI text that is written, and
 * what reading it puts into the order draft, the watched sets and the catalogue's film flags. The
 * tests share one path in a temporary directory, which init() clears before each run, so a test
 * starts with no file unless it writes one itself. Tests that save first read through the same
 * PersonalFile, because save() refuses to write until a read has happened, even when that read
 * found no file. Where the stored form matters the whole file is compared as bytes; elsewhere
 * single keys are read back or a second PersonalFile reads the result.
 */
#include "core/catalogue/film_record.h"
#include "core/catalogue/filter_definitions.h"
#include "core/member/order_draft.h"
#include "core/member/personal_record.h"
#include "core/shell/ini_file.h"
#include "support/fake_ui_port.h"
#include "support/file_bytes.h"
#include "support/test_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvala;
using namespace corvala::testing;

// addColumn and QFETCH pass values through Qt's meta-type system, so the id sets used as a test
// column need this declaration. It specialises a Qt template and therefore stands at global scope,
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::set<int>)

namespace {

// The fixed text that follows the README line in [TIPS]. These lines have no key, and later writes
// to other sections must leave them as they are. The last "\n" gives the blank line that separates
// the note from the next section.
const QString kNoteLines =
    QStringLiteral("您的过去所有已看过电影的清单，以及您手工设为已看电影的清单\n"
                   "该清单对于Corvala帮助您过滤已看过电影非常重要(已看过电影用红色标识)\n"
                   "请您在换台电脑选片，或者重装您当前的电脑操作系统时，预先将该文件拷贝在其它的地方\n"
                   "当在另外一台电脑上使用Corvala时，只要将该文件拷到Corvala的相同文件夹里\n"
                   "Corvala又可以继续过滤您所看过的电影了（所谓已看过电影，就是过去您所选购过的电影）\n"
                   "有会员卡的客户，换电脑选片时，拷贝该文件到Corvala目录后，需用会员卡登录一次才能重新过滤电影\n"
                   "该配置文件为Corvala所用，请不要手工编辑它，以免破坏数据格式！\n"
                   "\n");

// The default popularity of 10 is below the highlighting threshold, so a film made with defaults
// is highlighted only if it is recommended. Popularity and size are passed as text because their
// parsing is part of what is tested.
FilmRecord film(int id, const QString &chinese = QStringLiteral("电影"),
                const QString &popularity = QStringLiteral("10"), const QString &size = QStringLiteral("12.50"))
{
    FilmRecord f;
    f.id = id;
    f.setChineseName(chinese);
    f.setPopularity(popularity);
    f.setSizeGb(size);
    return f;
}

// An empty list gives an empty catalogue, against which every id read from a file is dropped.
FilmCatalogue catalogueOf(std::initializer_list<int> ids)
{
    FilmCatalogue c;
    for (int id : ids)
        c.insert(film(id));
    return c;
}

// SkipEmptyParts matters for "": without it the split would give one empty piece, toInt() would
// turn that into 0, and the set would hold film 0 instead of being empty.
std::set<int> setOf(const QString &list)
{
    std::set<int> s;
    for (const QString &p : list.split(u',', Qt::SkipEmptyParts))
        s.insert(p.toInt());
    return s;
}

} // namespace

// QtTest runs each private slot as a test, and a slot named like another with _data added supplies
// its rows. The rows only hold inputs and expected values; the checks are in the slot of the plain
// name.
class TestPersonalRecord : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString recordPath() const { return m_dir.filePath(QStringLiteral("rudavur(580927).txt")); }

private slots:
    // Runs before every data row, not just once per test function. Rows would otherwise affect
    // each other: writeNote() treats an existing file differently from a new one, and the autosave
    // rows check whether the file exists. The result is ignored because the file is often absent
    // already.
    void init() { QFile::remove(recordPath()); }

    // ---- file names ----------------------------------------------------

    void fileNames_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain card") << "13800138000"
                                    << "rudavur(13800138000).txt";
        // Each slash becomes an underscore while the dots stay, so ".." is left as harmless text
        // inside one file name.
        QTest::newRow("climbing out of the folder") << "../../etc/x"
                                                    << "rudavur(.._.._etc_x).txt";
        // The card here is C:\a; the colon and the backslash are replaced one for one, which gives
        // the two underscores in C__a.
        QTest::newRow("backslash and drive") << "C:\\a"
                                             << "rudavur(C__a).txt";
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc") << "rudavur(a_b_c).txt";
    }

    void fileNames()
    {
        QFETCH(QString, card);
        QFETCH(QString, name);
        QCOMPARE(PersonalFile::fileNameForCard(card), name);
        // Joins the name to the folder and checks that the parent is still that folder. A path
        // separator left in the name would move the parent elsewhere.
        QCOMPARE(QFileInfo(QDir(m_dir.path()).filePath(PersonalFile::fileNameForCard(card))).absolutePath(),
                 QFileInfo(m_dir.path()).absoluteFilePath());
    }

    void defaultFileName() { QCOMPARE(PersonalFile::defaultFileName(), QStringLiteral("rudavur(580927).txt")); }

    // ---- the note ------------------------------------------------------

    void noteOfNewFile_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("readme");
        QTest::newRow("no member") << false << QStringLiteral("该文件保存了，用户");
        QTest::newRow("member") << true << QStringLiteral("该文件保存了，尊敬的会员：张三(会员卡号：8001)");
    }

    // Name and card number are passed in both rows. Without a login they must be ignored, so the
    // README line ends after the word for user.
    void noteOfNewFile()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, readme);
        PersonalFile file(recordPath());
        file.writeNote(loggedIn, QStringLiteral("张三"), QStringLiteral("8001"));
        // Comparing bytes covers the encoding as well as the wording, and shows that nothing else
        // was added to the new file.
        QCOMPARE(readBytes(recordPath()), utf16Ini(QStringLiteral("[TIPS]\nREADME=") + readme + u'\n' + kNoteLines));
    }

    void noteOfExistingFile_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("no member: untouched") << false;
        QTest::newRow("member: only the README line changes") << true;
    }

    // An existing file without a login must stay byte for byte the same. With a login only the
    // README text is replaced, so the other note lines and the [ALREADY_SET] ids must survive.
    void noteOfExistingFile()
    {
        QFETCH(bool, loggedIn);
        const QString before = QStringLiteral("[TIPS]\nREADME=该文件保存了，用户\n") + kNoteLines +
                               QStringLiteral("[ALREADY_SET]\nSYS_SET=1,2\n");
        QVERIFY(writeBytes(recordPath(), utf16Ini(before)));
        PersonalFile file(recordPath());
        file.writeNote(loggedIn, QStringLiteral("李四"), QStringLiteral("9002"));
        QString after = before;
        if (loggedIn)
            after.replace(QStringLiteral("README=该文件保存了，用户"),
                          QStringLiteral("README=该文件保存了，尊敬的会员：李四(会员卡号：9002)"));
        QCOMPARE(readBytes(recordPath()), utf16Ini(after));
    }

    // The member name contains line breaks and a section header. If it were written as it is,
    // [ALREADY_SET] would become a real section with a watched film in it; finding TIPS as the
    // only section shows that the text stayed on the README line.
    void noteKeepsMemberTextOnItsLine()
    {
        PersonalFile file(recordPath());
        file.writeNote(true, QStringLiteral("王\r\n[ALREADY_SET]\r\nSYS_SET=5"), QStringLiteral("1"));
        QCOMPARE(IniFile::sectionNames(recordPath()), QStringList{QStringLiteral("TIPS")});
    }

    // ---- id lists -----------------------------------------------------

    void readsIdList_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::set<int>>("ids");
        // The catalogue holds 5, 7 and 9. The piece " x9" gives no film, the 9 comes from the
        // piece after it, and the second 7 is read despite its leading space and merges with the
        // first.
        QTest::newRow("space after a comma and a non-numeric piece") << "5,7, x9,9, 7" << std::set<int>{5, 7, 9};
        QTest::newRow("ids not in the catalogue dropped") << "5,6,1000" << std::set<int>{5};
        QTest::newRow("empty") << "" << std::set<int>{};
        QTest::newRow("blank") << "   " << std::set<int>{};
        // A number is taken from the start of the piece: "7abc" gives 7 and the plus sign of "+9"
        // is accepted.
        QTest::newRow("leading integer rule") << "7abc,+9" << std::set<int>{7, 9};
    }

    void readsIdList()
    {
        QFETCH(QString, value);
        QFETCH(std::set<int>, ids);
        QVERIFY(writeBytes(recordPath(), utf16Ini(QStringLiteral("[ALREADY_SET]\nSYS_SET=") + value + u'\n')));
        const FilmCatalogue catalogue = catalogueOf({5, 7, 9});
        PersonalFile file(recordPath());
        QVERIFY(file.readIdList(QStringLiteral("ALREADY_SET"), QStringLiteral("SYS_SET"), catalogue) == ids);
    }

    // Each id takes 7 characters with its comma, so 40959 characters hold 5851 whole ids (40957
    // characters) and the two characters "10" of the next. The expected set is therefore 100000 to
    // 105850.
    void longIdListIsCutAtTheBuffer()
    {
        // 40959 characters are read: the id that crosses the limit is cut
        // short and then matches no film.
        QString value;
        FilmCatalogue catalogue;
        int id = 100000;
        // Goes at least 14 characters, two whole pieces, past the limit, so there are ids in the
        // catalogue that only the cut can keep out of the result.
        while (value.size() < 40959 + 14) {
            value += QString::number(id) + u',';
            catalogue.insert(film(id));
            ++id;
        }
        const QString kept = value.left(40959);
        // Makes sure the cut falls inside an id. If it fell just after a comma, the case of a
        // shortened id would not be tested. The section() call below then drops that last
        // incomplete piece.
        QVERIFY(!kept.endsWith(u','));
        const QStringList whole = kept.section(u',', 0, -2).split(u',');
        QVERIFY(writeBytes(recordPath(), utf16Ini(QStringLiteral("[ALREADY_SET]\nUSE_SET=") + value + u'\n')));
        PersonalFile file(recordPath());
        const std::set<int> ids = file.readIdList(QStringLiteral("ALREADY_SET"), QStringLiteral("USE_SET"), catalogue);
        QCOMPARE(ids.size(), std::size_t(whole.size()));
        // The ids were appended in rising order, so the largest one read must be the last whole
        // one before the cut.
        QCOMPARE(*ids.rbegin(), whole.last().toInt());
    }

    // ---- the draft ------------------------------------------------------

    void readsDraft_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("remark");

        // The file counts disks and sizes from 1 and the draft from 0. A missing HD_COUNT gives
        // index 0, and a missing HD_TYPE gives the last of the 4 sizes, index 3. The remark is
        // cleared when its key is missing, unlike name and telephone, which keep their old values.
        QTest::newRow("all defaults: first count, last size, keep texts, remark cleared")
            << "" << 0 << 3 << 0 << "keep-tel"
            << "keep-name"
            << "";
        QTest::newRow("HD_COUNT 1 and HD_TYPE 2") << "HD_COUNT=1\nHD_TYPE=2\n"
                                                  << 0 << 1 << 0 << "keep-tel"
                                                  << "keep-name"
                                                  << "";
        QTest::newRow("HD_COUNT 0 also selects the first entry") << "HD_COUNT=0\nHD_TYPE=0\n"
                                                                 << 0 << 0 << 0 << "keep-tel"
                                                                 << "keep-name"
                                                                 << "";
        QTest::newRow("HD_COUNT 5") << "HD_COUNT=5\n"
                                    << 4 << 3 << 0 << "keep-tel"
                                    << "keep-name"
                                    << "";
        // Only a positive HD_COUNT is lowered by one, as with 5 giving 4; -2 is passed on
        // unchanged. BUY_HD has a lower bound of 0 instead.
        QTest::newRow("negative HD_COUNT stays negative, negative BUY_HD becomes 0") << "HD_COUNT=-2\nBUY_HD=-1\n"
                                                                                     << -2 << 3 << 0 << "keep-tel"
                                                                                     << "keep-name"
                                                                                     << "";
        QTest::newRow("own disks") << "BUY_HD=1\n"
                                   << 0 << 3 << 1 << "keep-tel"
                                   << "keep-name"
                                   << "";
        // BZ starts with three quotes and ends with one, yet reads as 要快, so the whole leading run
        // of quotes is removed and not just one matching pair.
        QTest::newRow("quoted texts read without quotes") << "NAME=王五\nTEL=\"139 0000\"\nBZ=\"\"\"要快\"\n"
                                                          << 0 << 3 << 0 << "139 0000"
                                                          << "王五"
                                                          << "要快";
        // TEL="" is empty only once its quotes are removed, so the check for an empty value has to
        // come after unquoting.
        QTest::newRow("empty values keep name and telephone") << "NAME=\nTEL=\"\"\nBZ=备注\n"
                                                              << 0 << 3 << 0 << "keep-tel"
                                                              << "keep-name"
                                                              << "备注";
    }

    void readsDraft()
    {
        QFETCH(QString, section);
        QFETCH(int, count);
        QFETCH(int, size);
        QFETCH(int, source);
        QFETCH(QString, tel);
        QFETCH(QString, name);
        QFETCH(QString, remark);
        QVERIFY(writeBytes(recordPath(), utf16Ini(QStringLiteral("[TEMP_ORDER]\n") + section)));
        OrderDraft draft;
        // These starting values differ from what a fresh draft would show, so the rows can tell a
        // field that was kept from one that was reset. The disk source starts at 1 for the same
        // reason: a 0 must come from the read.
        draft.buyerTel = QStringLiteral("keep-tel");
        draft.buyerName = QStringLiteral("keep-name");
        draft.remark = QStringLiteral("old remark");
        draft.diskSource = 1;
        PersonalFile file(recordPath());
        QVERIFY(!file.isLoaded());
        // Reading is what sets isLoaded(), the state that save() depends on. The 4 is the number
        // of disk sizes, used for the default when HD_TYPE is missing.
        file.readOrderDraft(draft, catalogueOf({}), 4);
        QVERIFY(file.isLoaded());
        QCOMPARE(draft.diskCountChoice, count);
        QCOMPARE(draft.diskSizeChoice, size);
        QCOMPARE(draft.diskSource, source);
        QCOMPARE(draft.buyerTel, tel);
        QCOMPARE(draft.buyerName, name);
        QCOMPARE(draft.remark, remark);
    }

    // A missing file is read as one with no entries. The film already in the watched set must
    // disappear, since applying replaces the sets and does not merge into them. With 5 sizes the
    // default is index 4, and the read must not create the file.
    void missingFileReadsAsEmpty()
    {
        OrderDraft draft;
        WatchedSets watched;
        watched.byOrder = {1};
        FilmCatalogue catalogue = catalogueOf({1, 2});
        PersonalFile file(recordPath());
        const PersonalApplyResult r = file.apply(catalogue, draft, watched, {}, 5);
        QVERIFY(watched == WatchedSets{});
        QVERIFY(draft.selected.empty());
        QCOMPARE(r.diskSizeChoice, 4);
        QCOMPARE(r.diskCountChoice, 0);
        QCOMPARE(r.selectedCapacity, QStringLiteral("0.00G"));
        QVERIFY(!QFile::exists(recordPath()));
    }

    // ---- applying ---------------------------------------------------------

    void watchedRule_data()
    {
        QTest::addColumn<QString>("byOrder");
        QTest::addColumn<QString>("markedWatched");
        QTest::addColumn<QString>("markedUnwatched");
        QTest::addColumn<bool>("watched");
        QTest::newRow("nowhere") << ""
                                 << ""
                                 << "" << false;
        QTest::newRow("ordered") << "1"
                                 << ""
                                 << "" << true;
        QTest::newRow("marked watched only") << ""
                                             << "1"
                                             << "" << true;
        QTest::newRow("ordered and marked unwatched") << "1"
                                                      << ""
                                                      << "1" << false;
        QTest::newRow("marked both ways: unwatched wins") << ""
                                                          << "1"
                                                          << "1" << false;
    }

    // The rule is checked twice, directly through isWatched() and through the flag set on the
    // catalogue film, so the two cannot drift apart.
    void watchedRule()
    {
        QFETCH(QString, byOrder);
        QFETCH(QString, markedWatched);
        QFETCH(QString, markedUnwatched);
        QFETCH(bool, watched);
        const WatchedSets sets{setOf(byOrder), setOf(markedWatched), setOf(markedUnwatched)};
        QCOMPARE(sets.isWatched(1), watched);
        FilmCatalogue catalogue = catalogueOf({1});
        applyRecordFlags(catalogue, {}, sets, {});
        QCOMPARE(catalogue.find(1)->watched, watched ? 1 : 0);
    }

    // The three sets are, in order, ordered films, films marked watched and films marked
    // unwatched. Marking never changes the first. Film 1 is ordered, so marking it watched only
    // removes its exception and adds nothing to the second set; film 2 is not, so unmarking it
    // removes it from the second set and needs no exception.
    void markingKeepsSetsConsistent()
    {
        WatchedSets s;
        s.byOrder = {1};
        s.markUnwatched(1); // ordered: remembered as an exception
        s.markUnwatched(2); // never watched: nothing to remember
        QVERIFY(s == (WatchedSets{{1}, {}, {1}}));
        s.markWatched(1); // exception withdrawn
        s.markWatched(2); // marked by hand
        QVERIFY(s == (WatchedSets{{1}, {2}, {}}));
        s.markUnwatched(2);
        QVERIFY(s == (WatchedSets{{1}, {}, {}}));
        QVERIFY(s.isWatched(1) && !s.isWatched(2));
    }

    void recommendation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("popularity");
        QTest::addColumn<bool>("recommended");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<int>("highlighted");
        // Being recommended is enough to highlight a film: popularity 10 would not do it alone.
        QTest::newRow("recommended gets the prefix") << "英雄"
                                                     << "10" << true << "【推荐】英雄" << 1;
        QTest::newRow("not prefixed twice") << "【推荐】英雄"
                                            << "10" << true << "【推荐】英雄" << 1;
        // The characters of the prefix are stripped one by one from the front, not as a whole
        // string, so a real title beginning with 推 loses that character before the prefix is
        // added.
        QTest::newRow("a name starting with 推 loses it") << "推拿"
                                                          << "10" << true << "【推荐】拿" << 1;
        QTest::newRow("any leading run of the prefix characters") << "】荐【推英雄"
                                                                  << "0" << true << "【推荐】英雄" << 1;
        // Together with the next row this fixes the limit: 46 is the lowest popularity that
        // highlights without a recommendation.
        QTest::newRow("popularity 46 highlights") << "英雄"
                                                  << "46" << false << "英雄" << 1;
        QTest::newRow("popularity 45 does not") << "英雄"
                                                << "45" << false << "英雄" << 0;
        // The leading space is skipped and reading stops at the point, so " 47.9分" counts as 47.
        QTest::newRow("popularity by the leading-integer rule") << "英雄"
                                                                << " 47.9分" << false << "英雄" << 1;
        // Stripping happens only as part of adding the prefix, so a name that already carries it
        // is left alone when the film is not recommended.
        QTest::newRow("an old prefix stays when not recommended") << "【推荐】英雄"
                                                                  << "1" << false << "【推荐】英雄" << 0;
    }

    void recommendation()
    {
        QFETCH(QString, name);
        QFETCH(QString, popularity);
        QFETCH(bool, recommended);
        QFETCH(QString, shownName);
        QFETCH(int, highlighted);
        FilmCatalogue catalogue;
        FilmRecord f = film(3, name, popularity);
        // Starts with the opposite of the expected flag, so the result must have been set by
        // apply(), both when it turns highlighting on and when it turns it off.
        f.highlighted = 1 - highlighted;
        catalogue.insert(f);
        ServerFilters filters;
        if (recommended)
            filters[recommendedFilterName()] = FilterDef{recommendedFilterName(), {3}};
        // Film 3 is also in this ordinary filter in every row. Only membership in the filter named
        // by recommendedFilterName() may count as a recommendation.
        filters[QStringLiteral("国产影片")] = FilterDef{QStringLiteral("国产影片"), {3}};
        OrderDraft draft;
        WatchedSets watched;
        PersonalFile file(recordPath());
        file.apply(catalogue, draft, watched, filters, 1);
        QCOMPARE(catalogue.find(3)->chineseName(), shownName);
        QCOMPARE(catalogue.find(3)->highlighted, highlighted);
    }

    // Films 1 and 2 are selected; 99 is not in the catalogue and is dropped. The capacity is 4.37
    // + 12.5 = 16.87, so the minus sign in "-12.5" is ignored, and the 12.50 of films 3 and 4 is
    // not added because they are not selected.
    void applySetsFlagsAndCapacity()
    {
        QVERIFY(
            writeBytes(recordPath(), utf16Ini(QStringLiteral("[TEMP_ORDER]\nYP_SET=1,2,99\nHD_COUNT=3\nHD_TYPE=2\n"
                                                             "[ALREADY_SET]\nSYS_SET=2,3\nUSE_SET=4\nUUN_SET=3\n"))));
        FilmCatalogue catalogue;
        catalogue.insert(film(1, QStringLiteral("一"), QStringLiteral("1"), QStringLiteral("04.37")));
        catalogue.insert(film(2, QStringLiteral("二"), QStringLiteral("1"), QStringLiteral("-12.5")));
        catalogue.insert(film(3));
        catalogue.insert(film(4));
        OrderDraft draft;
        WatchedSets watched;
        PersonalFile file(recordPath());
        const PersonalApplyResult r = file.apply(catalogue, draft, watched, {}, 4);
        QCOMPARE(r.selectedCapacity, QStringLiteral("16.87G"));
        QCOMPARE(r.filterIndex, 0);
        QCOMPARE(r.diskCountChoice, 2);
        QCOMPARE(r.diskSizeChoice, 1);
        QVERIFY(draft.selected == (std::set<int>{1, 2}));
        QVERIFY(watched == (WatchedSets{{2, 3}, {4}, {3}}));
        QString flags;
        // Each entry is id, selected flag, watched flag. Film 3 was ordered but is listed in
        // UUN_SET, so it shows 0, while film 4 is watched through USE_SET alone. The expected
        // string relies on the catalogue being walked in rising id order.
        for (const auto &[id, f] : catalogue)
            flags += QStringLiteral("%1:%2%3 ").arg(id).arg(f.selected).arg(f.watched);
        QCOMPARE(flags, QStringLiteral("1:10 2:11 3:00 4:01 "));
    }

    // ---- saving -----------------------------------------------------------

    void saveWritesKeysInOrder()
    {
        PersonalFile file(recordPath());
        file.writeNote(false, {}, {});
        OrderDraft draft;
        FilmCatalogue catalogue = catalogueOf({});
        // Has to come before the fields are filled in, because it both allows the save and
        // overwrites the draft. The note is written earlier still so that [TIPS] is the first
        // section.
        file.readOrderDraft(draft, catalogue, 3);
        draft.selected = {42, 3, 17};
        draft.buyerName = QStringLiteral("王五");
        draft.buyerTel = QStringLiteral("139 0000");
        draft.buyerAddress = QStringLiteral("北京路1号");
        draft.remark = QString();
        draft.diskCountChoice = 1;
        draft.diskSizeChoice = -1;
        draft.diskSource = -4;
        const WatchedSets watched{{8, 9}, {1}, {}};
        QVERIFY(file.save({draft, watched}));
        // Ids are written in rising order, so {42, 3, 17} becomes 3,17,42. Choices go back to
        // counting from 1: 1 becomes 2 and -1 becomes 0, while a source of -4 is raised to 0. NAME
        // is written bare; TEL, ADDRE and BZ are quoted, even when the remark is empty.
        const QString expected = QStringLiteral("[TIPS]\nREADME=该文件保存了，用户\n") + kNoteLines +
                                 QStringLiteral("[ALREADY_SET]\nUSE_SET=1\nUUN_SET=\nSYS_SET=8,9\n"
                                                "[TEMP_ORDER]\nYP_SET=3,17,42\nNAME=王五\nTEL=\"139 0000\"\n"
                                                "ADDRE=\"北京路1号\"\nBZ=\"\"\nHD_COUNT=2\nHD_TYPE=0\nBUY_HD=0\n");
        QCOMPARE(readBytes(recordPath()), utf16Ini(expected));
    }

    void saveAndReadRoundTrip()
    {
        FilmCatalogue catalogue = catalogueOf({3, 5, 8, 13});
        PersonalFile file(recordPath());
        OrderDraft draft;
        file.readOrderDraft(draft, catalogue, 2);
        draft.selected = {3, 13};
        draft.buyerName = QStringLiteral("赵六");
        draft.buyerTel = QStringLiteral("\"0755\"-123");
        // The outer spaces survive the round trip because the address is written inside quotes.
        draft.buyerAddress = QStringLiteral("  深圳  ");
        draft.remark = QStringLiteral("周末送");
        draft.diskCountChoice = 4;
        draft.diskSizeChoice = 1;
        draft.diskSource = 1;
        const WatchedSets watched{{3, 5}, {8}, {5}};
        QVERIFY(file.save({draft, watched}));

        // A second object and fresh targets make sure that the values compared below come from the
        // file and not from memory.
        PersonalFile again(recordPath());
        OrderDraft back;
        WatchedSets backWatched;
        again.apply(catalogue, back, backWatched, {}, 2);
        QVERIFY(backWatched == watched);
        OrderDraft expected = draft;
        expected.buyerTel = QStringLiteral("0755\"-123"); // surrounding quotes belong to the file format
        QCOMPARE(back.selected, expected.selected);
        QCOMPARE(back.buyerName, expected.buyerName);
        QCOMPARE(back.buyerTel, expected.buyerTel);
        QCOMPARE(back.buyerAddress, expected.buyerAddress);
        QCOMPARE(back.remark, expected.remark);
        QCOMPARE(back.diskCountChoice, expected.diskCountChoice);
        QCOMPARE(back.diskSizeChoice, expected.diskSizeChoice);
        QCOMPARE(back.diskSource, expected.diskSource);
    }

    void saveKeepsValuesOnTheirLines()
    {
        PersonalFile file(recordPath());
        OrderDraft draft;
        file.readOrderDraft(draft, catalogueOf({}), 1);
        draft.remark = QStringLiteral("a\r\n[ALREADY_SET]\r\nSYS_SET=1");
        QVERIFY(file.save({draft, WatchedSets{}}));
        // The carriage return and the line feed are each replaced by one space, hence the two
        // spaces on both sides of the section name.
        QCOMPARE(IniFile::readString(recordPath(), QStringLiteral("TEMP_ORDER"), QStringLiteral("BZ")),
                 QStringLiteral("a  [ALREADY_SET]  SYS_SET=1"));
        // The fallback "-" separates a missing key from an empty one. An empty result means the
        // save wrote SYS_SET with no ids, and the 1 from the remark did not end up there.
        QCOMPARE(IniFile::readString(recordPath(), QStringLiteral("ALREADY_SET"), QStringLiteral("SYS_SET"),
                                     QStringLiteral("-")),
                 QString());
    }

    void saveRefusedBeforeLoadAndForUpgrade_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("never read") << false << false;
        QTest::newRow("exiting for an upgrade") << true << true;
    }

    // A refused save must have no effect at all: it returns false, leaves the bytes unchanged and
    // does not run the callback that collects dialog data.
    void saveRefusedBeforeLoadAndForUpgrade()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, upgrade);
        const QByteArray before = utf16Ini(QStringLiteral("[TEMP_ORDER]\nYP_SET=5\n[ALREADY_SET]\nSYS_SET=5\n"));
        QVERIFY(writeBytes(recordPath(), before));
        PersonalFile file(recordPath());
        OrderDraft draft;
        if (loaded) {
            file.readOrderDraft(draft, catalogueOf({5}), 1);
            // The file selects film 5, so emptying the draft makes sure that a save which was not
            // refused would change the bytes.
            draft.selected.clear();
        }
        FakeUiPort ui;
        DialogData data;
        QVERIFY(!file.save({draft, WatchedSets{}, upgrade, [&] { ui.saveDialogData(data); }}));
        QCOMPARE(readBytes(recordPath()), before);
        QVERIFY(ui.calls.isEmpty());
    }

    // The callback changes the draft after the argument for save() was built. The new name reaches
    // the file only if the callback runs before writing and save() works on the caller's draft
    // rather than an earlier copy.
    void saveTakesDialogDataFirst()
    {
        PersonalFile file(recordPath());
        OrderDraft draft;
        file.readOrderDraft(draft, catalogueOf({}), 1);
        FakeUiPort ui;
        DialogData data;
        ui.onSaveDialogData = [&](DialogData &) { draft.buyerName = QStringLiteral("刚输入"); };
        QVERIFY(file.save({draft, WatchedSets{}, false, [&] { ui.saveDialogData(data); }}));
        QCOMPARE(ui.calls, QStringList{QStringLiteral("saveDialogData")});
        QCOMPARE(IniFile::readString(recordPath(), QStringLiteral("TEMP_ORDER"), QStringLiteral("NAME")),
                 QStringLiteral("刚输入"));
    }

    // The returned value says whether a next tip is due and is independent of saving: browsing
    // prevents the save but not the tip, and an empty catalogue prevents the tip but not the save.
    void autosave_data()
    {
        QTest::addColumn<bool>("browsing");
        QTest::addColumn<bool>("haveFilms");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("nextTip");
        QTest::newRow("selecting: saves, next tip") << false << true << true << true;
        QTest::newRow("browsing an order: no save") << true << true << false << true;
        QTest::newRow("empty catalogue: no tip") << false << false << true << false;
    }

    void autosave()
    {
        QFETCH(bool, browsing);
        QFETCH(bool, haveFilms);
        QFETCH(bool, saved);
        QFETCH(bool, nextTip);
        PersonalFile file(recordPath());
        OrderDraft draft;
        const FilmCatalogue catalogue = haveFilms ? catalogueOf({1}) : catalogueOf({});
        // Without this read the save would be refused. The read leaves a missing file missing, so
        // the file existing afterwards proves that the timer saved it.
        file.readOrderDraft(draft, catalogue, 1);
        draft.buyerName = QStringLiteral("自动");
        QCOMPARE(file.onAutosaveTimer(browsing, {draft, WatchedSets{}}, catalogue), nextTip);
        QCOMPARE(QFile::exists(recordPath()), saved);
    }

    void capacityTextFormat()
    {
        QCOMPARE(capacityText(0), QStringLiteral("0.00G"));
        QCOMPARE(capacityText(1234.567), QStringLiteral("1234.57G"));
        FilmCatalogue c;
        c.insert(film(1, {}, {}, QStringLiteral("04.37")));
        c.insert(film(2, {}, {}, QStringLiteral("-1.5x")));
        // Id 3 is not in the catalogue and adds nothing. "-1.5x" counts as 1.5, without its sign
        // and trailing letter, so the sum is 4.37 + 1.5. QCOMPARE compares doubles with a
        // tolerance, so rounding in the sum does not matter.
        QCOMPARE(selectedSizeGb(c, {1, 2, 3}), 5.87);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition.
CORVALA_TEST_CLASS(TestPersonalRecord)
CORVALA_TEST_GUILESS_MAIN(TestPersonalRecord)
#include "test_personal_record.moc"
