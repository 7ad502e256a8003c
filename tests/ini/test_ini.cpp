// The INI engine: the private-profile read and write rules byte for byte,
// files in the encodings Windows and editors leave, and writes that survive
// a second thread and a killed process.
#include "core/shell/ini_file.h"
#include "support/file_bytes.h"
#include "support/test_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/types.h>

using namespace corvala;
using namespace corvala::testing;

namespace {

// Marks "no key" / "no value" in the write table.
const QString kNone = QStringLiteral("<none>");

// The folder is a string literal set by the build, joined to the slash at compile time. Tests only
// read these files; the one that needs to write takes a copy first.
QString fixture(const char *name)
{
    return QStringLiteral(CORVALA_TEST_DATA_DIR "/") + QLatin1String(name);
}

// The value the killed writer alternates between; long enough that writing
// it takes a while, so that kills land in the middle of a write.
constexpr int kLargeValueChars = 300000;

// Even rounds give all "a", odd rounds all "b". Since a value consists of one letter throughout, a
// mixture of two writes cannot equal either of them.
QString largeValue(int round)
{
    return QString(kLargeValueChars, round % 2 ? u'b' : u'a');
}

// Child mode: rewrite the file with alternating large values until killed.
int runWriter(const QString &path)
{
    for (int round = 1;; ++round) {
        IniFile::writeString(path, QStringLiteral("DATA"), QStringLiteral("BIG"), largeValue(round));
        // BIG and ROUND are two separate writes, so a kill between them leaves the new BIG beside
        // the previous ROUND. That is a valid state, and the kill test does not compare the two.
        IniFile::writeString(path, QStringLiteral("DATA"), QStringLiteral("ROUND"), QString::number(round));
        // Tells the parent that one full round is on disk. The flush is needed because output to a
        // pipe is buffered and this short line would otherwise stay in the child.
        if (round == 1) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

} // namespace

// Tests that write do so in a temporary folder of their own, so they can run in any order. Those
// about writing mostly compare the whole file with utf16Bytes of the expected text, which covers
// encoding and line ends as well as content.
class TestIni : public QObject {
    Q_OBJECT

private slots:
    void writeRules_data();
    void writeRules();
    void noteLinesSurviveValueChange();
    void batchWriteAppliesChangesInOrder();
    void missingFileReadsDefaults();
    void readFixtures_data();
    void readFixtures();
    void readInt_data();
    void readInt();
    void bufferCutsValues_data();
    void bufferCutsValues();
    void otherEncodingsBecomeUtf16OnWrite();
    void sectionHelpers();
    void unwritableFolderFails();
    void twoThreadsKeepBothWrites();
    void killedWriterLeavesOldOrNewFile();
};

// Each row is one call of writeString. With exists false there is no file beforehand and initial
// is not used; kNone as key removes the section, kNone as value removes the key.
void TestIni::writeRules_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Holds the details a write might disturb: mixed case and blanks around Last_Up, and an empty
    // line between the sections.
    const QString twoSections = QStringLiteral("[BASE_CFG]\r\nBASE_ID=3\r\n  Last_Up = old text \r\nSTAR_ID=9\r\n\r\n"
                                               "[SHOP_INFO]\r\nNAME=shop\r\n");

    QTest::newRow("missing file, new key") << false << QString() << "BASE_CFG"
                                           << "BASE_ID"
                                           << "5"
                                           << "[BASE_CFG]\r\nBASE_ID=5\r\n";
    // Deleting from a file that does not exist counts as success, because writeRules expects true
    // from every row.
    QTest::newRow("missing file, delete key") << false << QString() << "BASE_CFG"
                                              << "BASE_ID" << kNone << "";
    QTest::newRow("missing file, delete section") << false << QString() << "BASE_CFG" << kNone << kNone << "";
    QTest::newRow("mark only, new key") << true << ""
                                        << "S"
                                        << "K"
                                        << "v"
                                        << "[S]\r\nK=v\r\n";
    // Names are matched ignoring case and keep the file's spelling, but the line itself is written
    // anew: "  Last_Up = old text " loses its blanks and becomes "Last_Up=新的 更新".
    QTest::newRow("key replaced in place, spelling kept")
        << true << twoSections << "base_cfg"
        << "LAST_UP"
        << "新的 更新"
        << "[BASE_CFG]\r\nBASE_ID=3\r\nLast_Up=新的 更新\r\nSTAR_ID=9\r\n\r\n"
           "[SHOP_INFO]\r\nNAME=shop\r\n";
    // The key lands below STAR_ID=9 and above the empty line, so the gap before the next section
    // is kept.
    QTest::newRow("new key after last filled line of its section")
        << true << twoSections << "BASE_CFG"
        << "YPXX_ID"
        << "77"
        << "[BASE_CFG]\r\nBASE_ID=3\r\n  Last_Up = old text \r\nSTAR_ID=9\r\nYPXX_ID=77\r\n\r\n"
           "[SHOP_INFO]\r\nNAME=shop\r\n";
    // Quotes are written as given; it is reading that takes them off.
    QTest::newRow("new key in last section") << true << twoSections << "Shop_Info"
                                             << "TEL"
                                             << "\"123\""
                                             << "[BASE_CFG]\r\nBASE_ID=3\r\n  Last_Up = old text \r\nSTAR_ID=9\r\n\r\n"
                                                "[SHOP_INFO]\r\nNAME=shop\r\nTEL=\"123\"\r\n";
    // The new section follows the last line directly, with no empty line put in between.
    QTest::newRow("new section at end of file") << true << twoSections << "FILTER_SET"
                                                << "COUNT"
                                                << "0" << twoSections + "[FILTER_SET]\r\nCOUNT=0\r\n";
    QTest::newRow("delete key removes only its line")
        << true << twoSections << "BASE_CFG"
        << "last_up" << kNone << "[BASE_CFG]\r\nBASE_ID=3\r\nSTAR_ID=9\r\n\r\n[SHOP_INFO]\r\nNAME=shop\r\n";
    QTest::newRow("delete missing key changes nothing") << true << twoSections << "BASE_CFG"
                                                        << "NOPE" << kNone << twoSections;
    QTest::newRow("delete key of missing section changes nothing") << true << twoSections << "NOPE"
                                                                   << "BASE_ID" << kNone << twoSections;
    // The empty line before the next header belongs to the section above it and goes with it.
    QTest::newRow("delete section with its blank line")
        << true << twoSections << "base_cfg" << kNone << kNone << "[SHOP_INFO]\r\nNAME=shop\r\n";
    QTest::newRow("delete last section") << true << twoSections << "SHOP_INFO" << kNone << kNone
                                         << "[BASE_CFG]\r\nBASE_ID=3\r\n  Last_Up = old text \r\nSTAR_ID=9\r\n\r\n";
    // Lines without an equals sign count as part of the section up to the next header, so none of
    // them is left behind to slip into another section.
    QTest::newRow("delete section takes its note lines")
        << true << "[TIPS]\r\nREADME=x\r\nnote one\r\nnote two\r\n[A]\r\nK=1\r\n"
        << "TIPS" << kNone << kNone << "[A]\r\nK=1\r\n";
    QTest::newRow("delete key keeps note lines") << true << "[TIPS]\r\nREADME=x\r\nnote one\r\n\r\nAFTER=2\r\n"
                                                 << "TIPS"
                                                 << "AFTER" << kNone << "[TIPS]\r\nREADME=x\r\nnote one\r\n\r\n";
    // The place is chosen by the last filled line, not the last key: K goes below "note one",
    // still above the empty line.
    QTest::newRow("new key goes after note lines") << true << "[TIPS]\r\nREADME=x\r\nnote one\r\n\r\n[A]\r\n"
                                                   << "TIPS"
                                                   << "K"
                                                   << "1"
                                                   << "[TIPS]\r\nREADME=x\r\nnote one\r\nK=1\r\n\r\n[A]\r\n";
    // K=1 and k=2 are the same key when case is ignored. Removing just the first would bring the
    // second to light on the next read.
    QTest::newRow("duplicate key lines all deleted") << true << "[A]\r\nK=1\r\nk=2\r\nL=3\r\n"
                                                     << "A"
                                                     << "K" << kNone << "[A]\r\nL=3\r\n";
    // [A] and [a] have the same name, but only the first is changed; K=2 in the later one stays.
    QTest::newRow("first of duplicate sections is written") << true << "[A]\r\nK=1\r\n[B]\r\n[a]\r\nK=2\r\n"
                                                            << "A"
                                                            << "K"
                                                            << "9"
                                                            << "[A]\r\nK=9\r\n[B]\r\n[a]\r\nK=2\r\n";
    QTest::newRow("lines before the first section kept") << true << "; comment\r\n[A]\r\n"
                                                         << "A"
                                                         << "K"
                                                         << "1"
                                                         << "; comment\r\n[A]\r\nK=1\r\n";
    // An empty value is not a missing one: the key stays as "K=", whereas kNone would remove the
    // line.
    QTest::newRow("empty value written as key=") << true << "[A]\r\nK=1\r\n"
                                                 << "A"
                                                 << "K"
                                                 << ""
                                                 << "[A]\r\nK=\r\n";
    // The breaks inside the value become real lines. Its last CR LF plus the one that ends every
    // written line give the empty line at the end.
    QTest::newRow("value with line breaks written as it is") << false << QString() << "TIPS"
                                                             << "README"
                                                             << "\r\nline 1\r\nline 2\r\n"
                                                             << "[TIPS]\r\nREADME=\r\nline 1\r\nline 2\r\n\r\n";
    // A write brings every line end to CR LF, not just that of the changed line, and closes the
    // last line before adding to it.
    QTest::newRow("missing last line end and bare LF become CR LF") << true << "[A]\nK=1\nL=2"
                                                                    << "A"
                                                                    << "M"
                                                                    << "3"
                                                                    << "[A]\r\nK=1\r\nL=2\r\nM=3\r\n";
}

void TestIni::writeRules()
{
    QFETCH(bool, exists);
    QFETCH(QString, initial);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("hdconfig.ini"));
    if (exists)
        QVERIFY(writeBytes(path, utf16Bytes(initial)));

    // The columns hold plain strings, in which an empty text is a legitimate value, so a marker
    // stands for "absent" and is turned into nullopt here.
    const std::optional<QString> k = key == kNone ? std::nullopt : std::optional<QString>(key);
    const std::optional<QString> v = value == kNone ? std::nullopt : std::optional<QString>(value);
    QVERIFY(IniFile::writeString(path, section, k, v));
    QCOMPARE(readBytes(path), utf16Bytes(expected));
}

// The personal record's note: written once with line breaks in its value,
// then its value replaced; the sentences stay below the key as lines of their
// own and can be read back.
void TestIni::noteLinesSurviveValueChange()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rudavur(580927).txt"));
    QVERIFY(IniFile::writeString(path, "TIPS", QStringLiteral("README"), QStringLiteral("\r\n第一行\r\n第二行\r\n")));
    QVERIFY(IniFile::writeString(path, "TEMP_ORDER", QStringLiteral("YP_SET"), QStringLiteral("1,2")));
    // Only the README line is replaced. The two sentences are separate lines by now, so the new
    // value does not remove them, and the names match although they are in lower case.
    QVERIFY(IniFile::writeString(path, "tips", QStringLiteral("readme"), QStringLiteral("该文件保存了，用户")));
    QCOMPARE(readBytes(path), utf16Bytes("[TIPS]\r\nREADME=该文件保存了，用户\r\n第一行\r\n第二行\r\n\r\n"
                                         "[TEMP_ORDER]\r\nYP_SET=1,2\r\n"));
    QCOMPARE(IniFile::readString(path, "TIPS", "README"), QStringLiteral("该文件保存了，用户"));
    // The lines come back whole, notes included. The empty string at the end is the blank line
    // left by the first value's closing line break.
    QCOMPARE(IniFile::sectionLines(path, "TIPS"), QStringList({"README=该文件保存了，用户", "第一行", "第二行", ""}));
    // A free-standing line is not a key.
    QCOMPARE(IniFile::readString(path, "TIPS", "第一行", "none"), QStringLiteral("none"));
}

void TestIni::batchWriteAppliesChangesInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rudavur(580927).txt"));
    QVERIFY(writeBytes(path, utf16Bytes("[ALREADY_SET]\r\nSYS_SET=1\r\nOLD=x\r\n[GONE]\r\nK=1\r\n")));
    // Each change sees the result of those before it: USE_SET is added below OLD, which is then
    // removed, and the first TEMP_ORDER entry creates the section that TEL is added to.
    const QList<IniChange> changes = {
        {"ALREADY_SET", QStringLiteral("USE_SET"), QStringLiteral("2,3")},
        {"ALREADY_SET", QStringLiteral("SYS_SET"), QStringLiteral("1,4")},
        {"already_set", QStringLiteral("OLD"), std::nullopt},
        {"GONE", std::nullopt, std::nullopt},
        {"TEMP_ORDER", QStringLiteral("YP_SET"), QStringLiteral("")},
        {"TEMP_ORDER", QStringLiteral("TEL"), QStringLiteral("\"123\"")},
    };
    QVERIFY(IniFile::writeStrings(path, changes));
    QCOMPARE(readBytes(path), utf16Bytes("[ALREADY_SET]\r\nSYS_SET=1,4\r\nUSE_SET=2,3\r\n"
                                         "[TEMP_ORDER]\r\nYP_SET=\r\nTEL=\"123\"\r\n"));
}

void TestIni::missingFileReadsDefaults()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.ini"));
    // Blanks at the end of a default are dropped, so "default  " comes back as "default".
    QCOMPARE(IniFile::readString(path, "A", "K", "default  "), QStringLiteral("default"));
    QCOMPARE(IniFile::readInt(path, "A", "K", -4), -4);
    QVERIFY(IniFile::sectionLines(path, "A").isEmpty());
    // Reading must not create the file; ensureFile does that, leaving nothing but the two bytes of
    // the UTF-16 little-endian mark.
    QVERIFY(!QFile::exists(path));
    QVERIFY(IniFile::ensureFile(path));
    QCOMPARE(readBytes(path), QByteArray("\xFF\xFE", 2));
}

void TestIni::readFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString win = fixture("windows_utf16le.ini");
    QTest::newRow("utf16 int text") << win << "BASE_CFG"
                                    << "BASE_ID"
                                    << "12";
    QTest::newRow("utf16 chinese text") << win << "BASE_CFG"
                                        << "LAST_UP"
                                        << "2024-05-01 更新";
    QTest::newRow("utf16 key ignoring case") << win << "base_cfg"
                                             << "cfg_file"
                                             << "rudavur(13800138000).txt";
    QTest::newRow("curly quotes are not quotes") << win << "SHOP_INFO"
                                                 << "NAME"
                                                 << "“光影”硬盘电影店";
    QTest::newRow("double quotes removed, inner space kept") << win << "SHOP_INFO"
                                                             << "TEL"
                                                             << "0755-1234 5678";
    QTest::newRow("single quotes removed") << win << "SHOP_INFO"
                                           << "WEB_NAME"
                                           << "单引号";
    // A quote is removed only together with its partner at the other end, so a single one stays
    // part of the value.
    QTest::newRow("unmatched quote kept") << win << "SHOP_INFO"
                                          << "WEB_URL"
                                          << "\"unmatched";
    QTest::newRow("blanks around key and value dropped") << win << "SHOP_INFO"
                                                         << "SUB_CARD"
                                                         << "1";
    // A key that is present with nothing after the equals sign gives an empty text; the default is
    // for keys that are not found.
    QTest::newRow("empty value is not the default") << win << "SHOP_INFO"
                                                    << "EMPTY"
                                                    << "";
    // YP_SET does exist, but in TEMP_ORDER; a search running on past the section's end would find
    // it.
    QTest::newRow("key of another section not found") << win << "SHOP_INFO"
                                                      << "YP_SET"
                                                      << "<default>";
    // SHOP_INFO has a filled TEL as well, so a search that ignored sections would return a number
    // here.
    QTest::newRow("same key name in two sections") << win << "TEMP_ORDER"
                                                   << "TEL"
                                                   << "";
    QTest::newRow("key after note lines") << win << "TIPS"
                                          << "README"
                                          << "该文件保存了，用户";
    QTest::newRow("missing section") << win << "NOPE"
                                     << "BASE_ID"
                                     << "<default>";

    // The same two lookups must give the same text from each file, whatever its encoding. The file
    // name goes into the row name to keep the rows apart.
    for (const char *name : {"plain_utf8.ini", "bom_utf8.ini", "ansi_gb18030.ini", "windows_utf16be.ini"}) {
        const QString path = fixture(name);
        QTest::addRow("%s: text", name) << path << "SHOP_INFO"
                                        << "NAME"
                                        << "光影 硬盘";
        QTest::addRow("%s: long line", name) << path << "filter_set"
                                             << "FILTER_01"
                                             << "最佳影片|1,2,3";
    }
}

void TestIni::readFixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // A missing file reads as defaults, so without this check the rows that expect "<default>"
    // would pass with no file at all.
    QVERIFY(QFile::exists(file));
    QCOMPARE(IniFile::readString(file, section, key, QStringLiteral("<default>")), expected);
}

// The test passes 99 as default, so 99 in a row means that no number was found.
void TestIni::readInt_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << "K=42" << 42;
    QTest::newRow("negative with blanks") << "K =  -7 " << -7;
    QTest::newRow("plus sign") << "K=+3" << 3;
    // Reading stops at the first character that is not a digit and keeps the number so far.
    QTest::newRow("digits then text") << "K=12abc" << 12;
    QTest::newRow("quoted") << "K=\"5\"" << 5;
    // Zero is a value like any other and must not be taken for "nothing found".
    QTest::newRow("zero") << "K=0" << 0;
    QTest::newRow("no digits gives default") << "K=abc" << 99;
    QTest::newRow("sign only gives default") << "K=-" << 99;
    QTest::newRow("empty gives default") << "K=" << 99;
    QTest::newRow("missing key gives default") << "OTHER=1" << 99;
    QTest::newRow("free-standing line is no key") << "K" << 99;
}

void TestIni::readInt()
{
    QFETCH(QString, line);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ini"));
    QVERIFY(writeBytes(path, utf16Bytes("[S]\r\n" + line + "\r\n")));
    // Section and key are asked for in lower case while the file has them in upper case, so every
    // row also depends on matching without regard to case.
    QCOMPARE(IniFile::readInt(path, "s", "k", 99), expected);
}

// The buffer size includes room for a closing zero, so at most one character less is returned: 255
// gives 254, and 40960 gives 40959. A size of zero gives an empty text.
void TestIni::bufferCutsValues_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<int>("expectedLength");

    QTest::newRow("254 fits 255") << 254 << 255 << 254;
    QTest::newRow("255 cut to 254") << 255 << 255 << 254;
    QTest::newRow("300 cut to 254") << 300 << 255 << 254;
    QTest::newRow("300 read whole in long buffer") << 300 << 40960 << 300;
    QTest::newRow("40959 fits long buffer") << 40959 << 40960 << 40959;
    QTest::newRow("50000 cut to 40959") << 50000 << 40960 << 40959;
    QTest::newRow("zero buffer") << 10 << 0 << 0;
}

void TestIni::bufferCutsValues()
{
    QFETCH(int, length);
    QFETCH(int, buffer);
    QFETCH(int, expectedLength);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ini"));
    // Running digits make the position visible, so a value cut at the wrong end would not match.
    // Writing has no such limit: all 50000 characters go into the file.
    QString value;
    for (int i = 0; i < length; ++i)
        value += QChar(u'0' + i % 10);
    QVERIFY(IniFile::writeString(path, "FILTER_SET", QStringLiteral("FILTER_01"), value));
    const QString read = IniFile::readString(path, "FILTER_SET", "FILTER_01", QString(), buffer);
    QCOMPARE(read, value.left(expectedLength));
}

void TestIni::otherEncodingsBecomeUtf16OnWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ansi.ini"));
    QVERIFY(QFile::copy(fixture("ansi_gb18030.ini"), path));
    // A copy takes over the permissions of its source, which may be read-only, so writing has to
    // be allowed explicitly.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(IniFile::writeString(path, "SHOP_INFO", QStringLiteral("TEL"), QStringLiteral("电话")));
    // The whole file is converted, not just the new line. The old names keep their lower case even
    // though the section was asked for as SHOP_INFO.
    QCOMPARE(readBytes(path), utf16Bytes("[shop_info]\r\nname=光影 硬盘\r\nCOUNT=3\r\nTEL=电话\r\n"
                                         "[FILTER_SET]\r\nFILTER_01=最佳影片|1,2,3\r\n"));
}

void TestIni::sectionHelpers()
{
    const QString win = fixture("windows_utf16le.ini");
    // Names come in file order and in the file's spelling.
    QCOMPARE(IniFile::sectionNames(win), QStringList({"BASE_CFG", "SHOP_INFO", "TIPS", "TEMP_ORDER"}));
    QCOMPARE(IniFile::keyNames(win, "temp_order"), QStringList({"YP_SET", "TEL"}));
    QVERIFY(IniFile::hasSection(win, "tips"));
    // TIPS exists, so this fails if a section is matched by the beginning of its name.
    QVERIFY(!IniFile::hasSection(win, "TIP"));
}

void TestIni::unwritableFolderFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.ini"));
    // The folders are not created on the way; both calls report the failure by returning false.
    QVERIFY(!IniFile::writeString(path, "A", QStringLiteral("K"), QStringLiteral("1")));
    QVERIFY(!IniFile::ensureFile(path));
}

// Each thread keeps writing its own keys into the same file; a write that
// read the file before the other thread's write landed would drop that key.
void TestIni::twoThreadsKeepBothWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.ini"));
    constexpr int kKeys = 150;
    // The prefixes keep the threads' keys apart, so neither overwrites the other's and 2 * 150 =
    // 300 keys must remain. One write lost to the other thread already makes the count fall short.
    auto writer = [&path](const QString &prefix) {
        for (int i = 0; i < kKeys; ++i)
            IniFile::writeString(path, QStringLiteral("SHARED"), prefix + QString::number(i), QString::number(i));
    };
    std::thread first(writer, QStringLiteral("A_"));
    std::thread second(writer, QStringLiteral("B_"));
    first.join();
    second.join();

    const QStringList keys = IniFile::keyNames(path, "SHARED");
    QCOMPARE(keys.size(), 2 * kKeys);
    for (int i = 0; i < kKeys; ++i) {
        // The default of -1 lies outside the written range of 0 to 149, so a missing key cannot
        // pass for a value.
        QCOMPARE(IniFile::readInt(path, "SHARED", "A_" + QString::number(i), -1), i);
        QCOMPARE(IniFile::readInt(path, "SHARED", "B_" + QString::number(i), -1), i);
    }
}

// A child process rewrites a large file in a loop and is killed at arbitrary
// moments; whatever instant the kill hits, the file must be a whole old or a
// whole new version.
void TestIni::killedWriterLeavesOldOrNewFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hdconfig.ini"));
    // Round 0 provides a complete file before the first child starts. The file is then carried
    // from one attempt to the next, so each child begins with what the last kill left.
    QVERIFY(IniFile::writeString(path, "DATA", QStringLiteral("BIG"), largeValue(0)));
    QVERIFY(IniFile::writeString(path, "DATA", QStringLiteral("ROUND"), QStringLiteral("0")));

    // The fixed seed repeats the same delays in every run; where a kill lands still depends on the
    // machine.
    QRandomGenerator random(20240501);
    for (int attempt = 0; attempt < 12; ++attempt) {
        QProcess child;
        // The child is this same program; the --ini-writer switch makes it take the writer path
        // instead of running the tests.
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--ini-writer"), path});
        child.start();
        QVERIFY(child.waitForStarted());
        // Waits for the child's "ready" line, so the kill falls into the running loop and not into
        // program start.
        QVERIFY2(child.waitForReadyRead(60000), "writer did not start writing");
        // Microseconds: the delay is anything below 0.2 seconds.
        QThread::usleep(random.bounded(200000));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(60000));
        // Shows that the child was ended by the signal and had not already stopped by itself.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray bytes = readBytes(path);
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        // The limit is well above the 300000 characters written, so a wrong length comes from the
        // file and not from the read cutting it.
        const QString big = IniFile::readString(path, "DATA", "BIG", QString(), 400000);
        QCOMPARE(big.size(), kLargeValueChars);
        QVERIFY2(big == largeValue(0) || big == largeValue(1), "value torn");
        // Any round number will do, since the kill may fall between the two writes; -1 would mean
        // that the key is lost.
        QVERIFY(IniFile::readInt(path, "DATA", "ROUND", -1) >= 0);
        // CR and LF take two bytes each in UTF-16 little-endian, so a complete file ends in
        // exactly these four. The length is given explicitly because the literal contains zero
        // bytes.
        const QByteArray tail = bytes.right(4);
        QCOMPARE(tail, QByteArray("\r\0\n\0", 4));
    }
}

namespace {

// The writer the kill test starts this executable as.
const BeforeApplicationHook writerMode([](int argc, char **argv) -> std::optional<int> {
    // Three arguments are the program name, the switch and the path. Any other command line
    // returns nullopt, which leaves the normal test run to go ahead.
    if (argc != 3 || qstrcmp(argv[1], "--ini-writer") != 0)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    // runWriter loops without end, so no exit code comes back from here; the process lasts until
    // the parent kills it.
    return runWriter(QString::fromLocal8Bit(argv[2]));
});

} // namespace

CORVALA_TEST_CLASS(TestIni)
CORVALA_TEST_GUILESS_MAIN(TestIni)

#include "test_ini.moc"
