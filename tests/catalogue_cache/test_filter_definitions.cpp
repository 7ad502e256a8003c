/*
 * Checks how filter definitions are keyed, parsed, read from an ini file and replaced by a
 * downloaded list. The tests of stored definitions write an ini file into a temporary directory
 * and pass its path to the function under test; describe() then flattens the resulting map so that
 * one string comparison covers names and ids. All slots share that directory and its file names,
 * so init() clears them between runs.
 */
#include "support/cache_files.h"
#include "support/test_runner.h"

#include "core/catalogue/filter_definitions.h"
#include "core/shell/ini_file.h"

#include <QTemporaryDir>
#include <QTest>

using namespace corvala;
using namespace corvala::testing;

Q_DECLARE_METATYPE(std::set<int>)

namespace {

// The text follows the map's order, not that of the ini keys: FILTER_01=国产影片|1,2 and
// FILTER_03=3D影片|3 give "3D影片=3;国产影片=1,2". An empty map gives an empty string.
QString describe(const ServerFilters &filters)
{
    QStringList out;
    for (const auto &[name, def] : filters) {
        QStringList ids;
        for (int id : def.ids)
            ids << QString::number(id);
        out << name + u'=' + ids.join(u',');
    }
    return out.join(u';');
}

} // namespace

class TestFilterDefinitions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString settings() const { return m_dir.filePath(QStringLiteral("hdconfig.ini")); }

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // files left by the one before. missingDownloadKeepsStoredDefinitions() depends on the second
    // removal.
    void init()
    {
        QFile::remove(settings());
        QFile::remove(m_dir.filePath(QStringLiteral("hdfilter.tmp")));
    }

    void fixedEntriesInComboOrder()
    {
        const QStringList &e = fixedFilterEntries();
        QCOMPARE(e.size(), kFixedFilterCount);
        QCOMPARE(e.at(kFilterAllFilms), QStringLiteral("全部影片"));
        QCOMPARE(e.at(kFilterKeywordSearch), QStringLiteral("关键词查找"));
        QCOMPARE(e.at(kFilterSearchOptions), QStringLiteral("◆搜索选项"));
        // Positions matter as well as texts: an entry inserted near the top of the list shifts
        // these numbered ones and fails here, even if the size constant is raised to match.
        QCOMPARE(e.at(6), QStringLiteral("IMDB排名前250名"));
        QCOMPARE(e.at(11), recommendedFilterName());
        QCOMPARE(e.at(17), QStringLiteral("香港邵氏电影合集"));
    }

    void filterKeys_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("key");
        QTest::newRow("1") << 1 << "FILTER_01";
        QTest::newRow("99") << 99 << "FILTER_99";
        QTest::newRow("100") << 100 << "FILTER_100";
    }

    void filterKeys()
    {
        QFETCH(int, number);
        QFETCH(QString, key);
        QCOMPARE(filterKey(number), key);
    }

    void parsesDefinition_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::set<int>>("ids");
        QTest::newRow("name and ids") << "IMDB排名前250名|5,3,9,11,2"
                                      << "IMDB排名前250名" << std::set<int>{2, 3, 5, 9, 11};
        // Splitting "4,5," at the commas leaves an empty last piece, which counts as id 0 instead
        // of being dropped.
        QTest::newRow("trailing comma adds 0") << "3D影片|4,5,"
                                               << "3D影片" << std::set<int>{0, 4, 5};
        QTest::newRow("no bar: empty name, whole id list") << "7,8"
                                                           << "" << std::set<int>{7, 8};
        // The id part is "1,2|3". Its second piece, "2|3", reads as 2 because the number ends at
        // the first character that is not a digit, so 3 is lost.
        QTest::newRow("only the first bar splits") << "a|1,2|3"
                                                   << "a" << std::set<int>{1, 2};
        QTest::newRow("spaces and junk read by the leading-integer rule") << "x| 4 ,abc,6z"
                                                                          << "x" << std::set<int>{0, 4, 6};
    }

    void parsesDefinition()
    {
        QFETCH(QString, value);
        QFETCH(QString, name);
        QFETCH(std::set<int>, ids);
        const FilterDef def = parseFilterDefinition(value);
        QCOMPARE(def.name, name);
        QVERIFY(def.ids == ids);
    }

    void readsStoredDefinitions_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing section") << "[BASE_CFG]\nYPXX_ID=3\n"
                                         << "";
        QTest::newRow("COUNT 3 with FILTER_02 missing")
            << "[FILTER_SET]\nCOUNT=3\nFILTER_01=国产影片|1,2\nFILTER_03=3D影片|3\n"
            << "3D影片=3;国产影片=1,2";
        QTest::newRow("first line of a name wins") << "[FILTER_SET]\nCOUNT=2\nFILTER_01=4K电影|1\nFILTER_02=4K电影|2\n"
                                                   << "4K电影=1";
        QTest::newRow("keys beyond COUNT are not used") << "[FILTER_SET]\nCOUNT=1\nFILTER_01=a|1\nFILTER_02=b|2\n"
                                                        << "a=1";
        // Number 1 is looked up as FILTER_01, so the line spelt FILTER_1 is not found and only b
        // remains.
        QTest::newRow("a key must be spelt with two digits") << "[FILTER_SET]\nCOUNT=2\nFILTER_1=a|1\nFILTER_02=b|2\n"
                                                             << "b=2";
        QTest::newRow("key names ignore case, values trimmed and empty ones skipped")
            << "[FILTER_SET]\nCOUNT=3\nfilter_01=  a|1  \nFILTER_02=\nFILTER_03=   \n"
            << "a=1";
        QTest::newRow("three-digit keys") << "[FILTER_SET]\nCOUNT=100\nFILTER_100=c|100\n"
                                          << "c=100";
        // COUNT is the largest 32-bit int. Trying each number up to it would take far too long,
        // and an int counter compared with <= would overflow, so the work has to depend on the
        // keys present.
        QTest::newRow("huge COUNT reads only existing keys") << "[FILTER_SET]\nCOUNT=2147483647\nFILTER_05=e|5\n"
                                                             << "e=5";
    }

    void readsStoredDefinitions()
    {
        QFETCH(QString, ini);
        QFETCH(QString, expected);
        QVERIFY(writeBytes(settings(), utf16Ini(ini)));
        QCOMPARE(describe(readFilterDefinitions(settings())), expected);
    }

    void longStoredLineIsReadWhole()
    {
        // 3000 six-digit ids and 2999 commas make 20999 characters, and the name with its bar adds
        // 6, giving 21005. The ids are all different, so losing any whole id shows up as a smaller
        // set.
        QStringList ids;
        for (int i = 1; i <= 3000; ++i)
            ids << QString::number(100000 + i);
        const QString value = QStringLiteral("电视连续剧|") + ids.join(u',');
        QVERIFY(value.size() > 254 && value.size() < 40959);
        QVERIFY(writeBytes(settings(), utf16Ini(QStringLiteral("[FILTER_SET]\nCOUNT=1\nFILTER_01=") + value + u'\n')));
        const ServerFilters f = readFilterDefinitions(settings());
        QCOMPARE(f.at(QStringLiteral("电视连续剧")).ids.size(), std::size_t(3000));
    }

    void comboContentsAreFixedWithNothingSelected()
    {
        QVERIFY(writeBytes(settings(), utf16Ini("[FILTER_SET]\nCOUNT=1\nFILTER_01=自定义|1\n")));
        const FilterComboContents c = fillFilterCombo(settings());
        QCOMPARE(c.entries, fixedFilterEntries());
        QCOMPARE(c.currentIndex, -1);
        QCOMPARE(describe(c.filters), QStringLiteral("自定义=1"));
    }

    // The downloaded list replaces the stored one only when it is larger
    // than 6144 bytes.
    void storesDownloadedFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("stored");
        QTest::newRow("6144 bytes ignored") << 6144 << false;
        QTest::newRow("6145 bytes stored") << 6145 << true;
    }

    void storesDownloadedFile()
    {
        QFETCH(int, size);
        QFETCH(bool, stored);
        // An old definition goes in first to tell the outcomes apart: it must survive an ignored
        // download and vanish after a stored one.
        QVERIFY(writeBytes(settings(), utf16Ini("[FILTER_SET]\nCOUNT=1\nFILTER_01=旧|1\n")));
        QByteArray file = kBom + QByteArray("奥斯卡最佳影片|1,2,3\r\n\r\n  国产影片|4,5  \r\n");
        const QByteArray last = "3D影片|";
        file += last;
        // Pads the last line with id 6, two bytes at a time, which may overshoot the target by
        // one. The cut to the exact size can then remove only a final comma, so 6 remains a
        // complete id.
        while (file.size() < size)
            file += "6,";
        file.truncate(size);
        const QString tmp = m_dir.filePath(QStringLiteral("hdfilter.tmp"));
        QVERIFY(writeBytes(tmp, file));

        const FilterStoreOutcome outcome = storeFilterFile(tmp, settings());
        QVERIFY(!QFile::exists(tmp));
        const ServerFilters f = readFilterDefinitions(settings());
        if (!stored) {
            QCOMPARE(outcome, FilterStoreOutcome::Ignored);
            QCOMPARE(describe(f), QStringLiteral("旧=1"));
            return;
        }
        QCOMPARE(outcome, FilterStoreOutcome::Stored);
        const QString section = QStringLiteral("FILTER_SET");
        // The blank second line takes a number of its own, so four lines give COUNT 4 and 国产影片
        // lands at FILTER_03.
        QCOMPARE(IniFile::readInt(settings(), section, QStringLiteral("COUNT"), -1), 4);
        QCOMPARE(IniFile::readString(settings(), section, QStringLiteral("FILTER_01")),
                 QStringLiteral("奥斯卡最佳影片|1,2,3"));
        // The default "none" would come back if the key were missing; an empty result shows that
        // FILTER_02 was written with no value.
        QCOMPARE(IniFile::readString(settings(), section, QStringLiteral("FILTER_02"), QStringLiteral("none")),
                 QString());
        QCOMPARE(IniFile::readString(settings(), section, QStringLiteral("FILTER_03")), QStringLiteral("国产影片|4,5"));
        QVERIFY(!f.count(QStringLiteral("旧")));
        QVERIFY(f.count(QStringLiteral("3D影片")));
        QVERIFY(f.at(QStringLiteral("3D影片")).ids.count(6));
    }

    void missingDownloadKeepsStoredDefinitions()
    {
        QVERIFY(writeBytes(settings(), utf16Ini("[FILTER_SET]\nCOUNT=1\nFILTER_01=旧|1\n")));
        // init() has removed hdfilter.tmp, so this path names no file. The outcome is the same as
        // for a list that is too small.
        QCOMPARE(storeFilterFile(m_dir.filePath(QStringLiteral("hdfilter.tmp")), settings()),
                 FilterStoreOutcome::Ignored);
        QCOMPARE(describe(readFilterDefinitions(settings())), QStringLiteral("旧=1"));
    }
};

CORVALA_TEST_CLASS(TestFilterDefinitions)

#include "test_filter_definitions.moc"
