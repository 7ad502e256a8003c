// The settings file's keys and operations, the start-up read of the main
// window for the main shop's and an agent's build, and film id sets read
// from the personal record.
#include "core/catalogue/catalogue_id_set.h"
#include "core/catalogue/film_record.h"
#include "core/shell/ini_file.h"
#include "core/shell/settings_file.h"
#include "core/shell/stale_temp_files.h"
#include "core/shell/startup_settings.h"
#include "support/file_bytes.h"
#include "support/test_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace corvala;
using namespace corvala::testing;

namespace {

// One row of expected values for a numeric setting: the constant under test beside its section,
// key and default spelled out as literals. The names are repeated here on purpose, so a key
// renamed or a default changed in the constant no longer matches its row and the test fails.
struct IntRow {
    IntSetting setting;
    const char *section;
    const char *key;
    int defaultValue;
};

// The text counterpart of IntRow. defaultValue holds UTF-8 bytes, so it has to go through
// QString::fromUtf8 before a comparison; bufferChars is compared with the field of the same name
// in the constant.
struct TextRow {
    TextSetting setting;
    const char *section;
    const char *key;
    const char *defaultValue;
    int bufferChars;
};

// Every key of the settings file and of the window switches, with the names
// and defaults older versions of the program wrote and read.
const std::vector<IntRow> &intRows()
{
    // Built at the first call and unchanged afterwards, so the index that intKeys_data puts into
    // the table still names the same row when intKeys looks it up. A setting without a row here is
    // not covered by intKeys.
    static const std::vector<IntRow> rows = {
        {settings::kBaseId, "BASE_CFG", "BASE_ID", 0},
        {settings::kYpxxId, "BASE_CFG", "YPXX_ID", 0},
        {settings::kStarId, "BASE_CFG", "STAR_ID", 0},
        {settings::kShopLxrInfo, "SHOP_INFO", "LXR_INFO", 1},
        {settings::kShopLocalOrder, "SHOP_INFO", "LOCAL_ORDER", 0},
        {settings::kShopSubCard, "SHOP_INFO", "SUB_CARD", 0},
        {settings::kHdTypeCount, "HD_TYPE_INFO", "COUNT", 0},
        {settings::kFilterCount, "FILTER_SET", "COUNT", 0},
        {settings::kShowPane, "TEMP_ORDER", "SHOW_PANE", 1},
        {settings::kShowAlready, "TEMP_ORDER", "SHOW_ALREADY", 1},
        {settings::kShowRelative, "TEMP_ORDER", "SHOW_RELATIVE", 1},
        {settings::kShowDetail, "TEMP_ORDER", "SHOW_DETAIL", 1},
        {settings::kVipLogin, "TEMP_ORDER", "VIP_LOGIN", 0},
    };
    return rows;
}

const std::vector<TextRow> &textRows()
{
    // Same arrangement as in intRows. The default of VIP_CARD is the one literal here that is not
    // plain ASCII, which is why the comparison in textKeys must decode UTF-8.
    static const std::vector<TextRow> rows = {
        {settings::kLastUp, "BASE_CFG", "LAST_UP", "", 255},
        {settings::kCfgFile, "BASE_CFG", "CFG_FILE", "rudavur(580927).txt", 255},
        {settings::kRandId, "BASE_CFG", "RAND_ID", "946656000", 255},
        {settings::kShopName, "SHOP_INFO", "NAME", "", 255},
        {settings::kShopTel, "SHOP_INFO", "TEL", "", 255},
        {settings::kShopWebName, "SHOP_INFO", "WEB_NAME", "", 255},
        {settings::kShopWebUrl, "SHOP_INFO", "WEB_URL", "", 255},
        {settings::kShopShopName, "SHOP_INFO", "SHOP_NAME", "", 255},
        {settings::kShopShopUrl, "SHOP_INFO", "SHOP_URL", "", 255},
        {settings::kVipCard, "TEMP_ORDER", "VIP_CARD", "会员卡或手机号", 255},
        {settings::kVipPwd, "TEMP_ORDER", "VIP_PWD", "", 255},
    };
    return rows;
}

// 32 lower-case hex digits, the form of an MD5 digest. The text is no palindrome, so the reversal
// in digestUnprotection gives something different, and its first six characters, 012345, are easy
// to recognise in passwordText.
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

// The class has no data members: each test makes its own temporary folder, so tests and rows share
// no files and may run in any order. Qt Test runs the private slots as tests and calls a slot
// ending in _data first to fill the table for the slot it is named after.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void intKeys_data();
    void intKeys();
    void textKeys_data();
    void textKeys();
    void numberedKeys();
    void firstWriteCreatesMarkedFile();
    void fileArgumentAndPathSwap();
    void deleteKeyAndSection();
    void longTextReadWhole();

    void firstStartReadsDefaults();
    void storedValuesAreRead();
    void memberDataByBuild_data();
    void memberDataByBuild();
    void noteSeesNewFileBeforeKeysAreDeleted();
    void digestUnprotection_data();
    void digestUnprotection();
    void personalFileStaysInDocuments_data();
    void personalFileStaysInDocuments();
    void staleTemporaryFilesRemoved_data();
    void staleTemporaryFilesRemoved();

    void catalogueIdSet_data();
    void catalogueIdSet();
};

// The rows vary name and age separately. A file is removed when its name is one of the program's
// own file names followed by a dot and exactly six letters or digits, and when it was also written
// before the start. The rows that must stay break one of these conditions each.
void TestSettings::staleTemporaryFilesRemoved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("old"); // written before the start
    QTest::addColumn<bool>("removed");
    QTest::newRow("settings write") << "hdconfig.ini.aBcDeF" << true << true;
    QTest::newRow("personal record write") << "rudavur(580927).txt.QwErTy" << true << true;
    QTest::newRow("other card's record") << QStringLiteral("rudavur(13800138000).txt.x1Y2z3") << true << true;
    QTest::newRow("local order file write") << QStringLiteral("A123(张三).txt.KlMnOp") << true << true;
    QTest::newRow("film cache write") << "hdfilmnew.dat.AAAAAA" << true << true;
    QTest::newRow("star cache write") << "hdstar.dat.zzzzzz" << true << true;
    QTest::newRow("version list download") << "hdfilmver.tmp.Abc123" << true << true;
    QTest::newRow("filter list download") << "hdfilter.tmp.Abc123" << true << true;
    // The same name as in the first row, so the age alone decides that this file stays: it may
    // belong to a write still going on.
    QTest::newRow("written during this run") << "hdconfig.ini.aBcDeF" << false << false;
    QTest::newRow("the settings file itself") << "hdconfig.ini" << true << false;
    QTest::newRow("the base catalogue") << "hdfilm.dat" << true << false;
    // This row and the next fix the length of the suffix at six from both sides.
    QTest::newRow("five characters") << "hdconfig.ini.aBcDe" << true << false;
    QTest::newRow("seven characters") << "hdconfig.ini.aBcDeFg" << true << false;
    QTest::newRow("not letters or digits") << "hdconfig.ini.aB-DeF" << true << false;
    // A fitting suffix is not enough; the part in front of it must also be a name the program
    // writes itself.
    QTest::newRow("someone else's file") << "notes.txt.aBcDeF" << true << false;
    QTest::newRow("someone else's ini") << "other.ini.aBcDeF" << true << false;
    QTest::newRow("a record itself") << "rudavur(580927).txt" << true << false;
}

void TestSettings::staleTemporaryFilesRemoved()
{
    QFETCH(QString, name);
    QFETCH(bool, old);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("partial");
    // The bytes must reach the file before its time is set. If they were still in the buffer,
    // close() would write them afterwards and the file would get the current time, which makes an
    // old file look new.
    file.flush();
    const QDateTime start = QDateTime::currentDateTime();
    // One hour before the start or five seconds after it: both are far enough from the start that
    // a file system with coarse time stamps gives the same result.
    QVERIFY(file.setFileTime(old ? start.addSecs(-3600) : start.addSecs(5), QFileDevice::FileModificationTime));
    file.close();

    // The start-up read removes them before it reads anything.
    SettingsFile settings;
    StartupOptions options;
    options.documentsFolder = dir.path();
    options.startedAt = start;
    loadStartupSettings(settings, options);
    QCOMPARE(!QFile::exists(path), removed);
    // The name check knows nothing of the age, so it must say yes for the file written during this
    // run although that file stays: removed is false, old is false, and false || !false gives
    // true. For other.ini.aBcDeF it is false || !true, which is false.
    QCOMPARE(isOwnTemporaryFileName(name), removed || !old);
}

void TestSettings::intKeys_data()
{
    // Only the index goes through the Qt Test table; the test fetches the row itself. The tag,
    // such as BASE_CFG/BASE_ID, makes a failure name the key.
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(intRows().size()); ++i)
        QTest::addRow("%s/%s", intRows()[i].section, intRows()[i].key) << i;
}

// The constants carry the names and defaults; a missing file gives the
// default, and a value written through the constant lands under the name.
void TestSettings::intKeys()
{
    QFETCH(int, row);
    const IntRow &r = intRows()[row];
    QTemporaryDir dir;
    SettingsFile file(dir.filePath("hdconfig.ini"));
    // The default has to be read before the write below, while the file does not exist yet.
    QCOMPARE(file.read(r.setting), r.defaultValue);
    QVERIFY(file.write(r.setting, 42));
    // Read back by the literal names and past the constant, so a constant with a wrong section or
    // key is noticed even though its own write and read would agree. 42 differs from each default
    // in the table, so a default cannot pass for the stored value.
    QCOMPARE(IniFile::readString(file.path(), r.section, r.key), QStringLiteral("42"));
    QCOMPARE(file.read(r.setting), 42);
}

void TestSettings::textKeys_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(textRows().size()); ++i)
        QTest::addRow("%s/%s", textRows()[i].section, textRows()[i].key) << i;
}

void TestSettings::textKeys()
{
    QFETCH(int, row);
    const TextRow &r = textRows()[row];
    QTemporaryDir dir;
    SettingsFile file(dir.filePath("hdconfig.ini"));
    QCOMPARE(file.read(r.setting), QString::fromUtf8(r.defaultValue));
    QCOMPARE(r.setting.bufferChars, r.bufferChars);
    // Chinese and ASCII text with a space between them: the value must come back from the file
    // unchanged in all three parts.
    QVERIFY(file.write(r.setting, u"值 text"));
    QCOMPARE(IniFile::readString(file.path(), r.section, r.key), QStringLiteral("值 text"));
}

void TestSettings::numberedKeys()
{
    // Numbers are padded with a zero to two digits, and longer ones are kept whole: 1 gives 01, 10
    // stays 10, and 123 is not cut.
    QCOMPARE(settings::hdTypeKey(1), QStringLiteral("HD_01"));
    QCOMPARE(settings::hdTypeKey(10), QStringLiteral("HD_10"));
    QCOMPARE(settings::filterKey(7), QStringLiteral("FILTER_07"));
    QCOMPARE(settings::filterKey(123), QStringLiteral("FILTER_123"));
}

void TestSettings::firstWriteCreatesMarkedFile()
{
    QTemporaryDir dir;
    SettingsFile file(dir.filePath("hdconfig.ini"));
    // A read with a default must leave the folder as it is; the next check depends on no write
    // having happened yet.
    QCOMPARE(file.readInt(settings::kBaseCfg, settings::kKeyYpxxId, 0), 0);
    QVERIFY(!QFile::exists(file.path()));
    QVERIFY(file.writeInt(settings::kBaseCfg, settings::kKeyYpxxId, -3));
    // The whole file is compared byte by byte, so the order of the lines, the CR LF ends and the
    // absence of blank lines or spaces around the equals sign are all fixed here.
    QCOMPARE(readBytes(file.path()), utf16Bytes("[BASE_CFG]\r\nYPXX_ID=-3\r\n"));
    // Section and key names are matched without regard to case.
    QCOMPARE(file.readInt(u"base_cfg", u"ypxx_id", 0), -3);
}

// The local order file is written with the same operations, either by
// passing its path or by swapping the current path for a moment.
void TestSettings::fileArgumentAndPathSwap()
{
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath("hdconfig.ini");
    const QString orderPath = dir.filePath("order.txt");
    SettingsFile file(settingsPath);
    // The path in the last argument holds for this call only. The current path stays on the
    // settings file, which therefore still does not exist afterwards.
    QVERIFY(file.writeText(u"ORDER", u"NAME", u"张三", orderPath));
    QVERIFY(!QFile::exists(settingsPath));
    QCOMPARE(file.readText(u"ORDER", u"NAME", u"", orderPath), QStringLiteral("张三"));

    // Calls without a path argument go to the current path, so it must be set back after the
    // write. The two reads below prove the separation: the settings file gives the default 0, the
    // order file the stored 2.
    file.setPath(orderPath);
    QVERIFY(file.writeInt(u"ORDER", u"COUNT", 2));
    file.setPath(settingsPath);
    QCOMPARE(file.readInt(u"ORDER", u"COUNT", 0), 0);
    QCOMPARE(file.readInt(u"ORDER", u"COUNT", 0, orderPath), 2);
    // COUNT was added by another call than NAME, yet it lands in the section already there, behind
    // the existing key.
    QCOMPARE(readBytes(orderPath), utf16Bytes("[ORDER]\r\nNAME=张三\r\nCOUNT=2\r\n"));
}

void TestSettings::deleteKeyAndSection()
{
    QTemporaryDir dir;
    SettingsFile file(dir.filePath("hdconfig.ini"));
    QVERIFY(file.writeInt(settings::kHdTypeInfo, settings::kKeyCount, 2));
    QVERIFY(file.writeText(settings::kHdTypeInfo, settings::hdTypeKey(1), u"2T"));
    QVERIFY(file.writeText(settings::kHdTypeInfo, settings::hdTypeKey(2), u"4T"));
    // A key in a second section, so that the deletions below can be seen to leave other sections
    // alone.
    QVERIFY(file.write(settings::kLastUp, u"2024"));

    // Leaving out the value deletes the key. The default "gone" in the following read then shows
    // that the key is missing and not merely empty.
    QVERIFY(file.writeText(settings::kHdTypeInfo, settings::hdTypeKey(1), std::nullopt));
    QCOMPARE(file.readText(settings::kHdTypeInfo, u"HD_01", u"gone"), QStringLiteral("gone"));
    QCOMPARE(file.readText(settings::kHdTypeInfo, u"HD_02"), QStringLiteral("4T"));

    // Leaving out the key as well deletes the whole section with everything still in it, here
    // COUNT and HD_02.
    QVERIFY(file.writeText(settings::kHdTypeInfo, std::nullopt, std::nullopt));
    QCOMPARE(readBytes(file.path()), utf16Bytes("[BASE_CFG]\r\nLAST_UP=2024\r\n"));

    // The last key and the last section go, but the file itself stays and keeps its two-byte order
    // mark FF FE.
    QVERIFY(file.remove(settings::kLastUp));
    QVERIFY(file.removeSection(settings::kBaseCfg));
    QCOMPARE(readBytes(file.path()), QByteArray("\xFF\xFE", 2));
}

void TestSettings::longTextReadWhole()
{
    QTemporaryDir dir;
    SettingsFile file(dir.filePath("hdconfig.ini"));
    // Five characters of label, then five for each id with its comma: after 59 ids, 1000 to 1058,
    // the length is 5 + 59 * 5 = 300 and the loop stops.
    QString line = QStringLiteral("最佳影片|");
    for (int id = 1000; line.size() < 300; ++id)
        line += QString::number(id) + u',';
    QVERIFY(file.writeText(settings::kFilterSet, settings::filterKey(1), line));
    QCOMPARE(file.readLongText(settings::kFilterSet, u"FILTER_01"), line);
    // The ordinary read cuts the same value after 254 characters, one less than the 255 listed as
    // bufferChars in textRows. Lists that can grow longer need readLongText.
    QCOMPARE(file.readText(settings::kFilterSet, u"FILTER_01"), line.left(254));
}

// A start in an empty folder: no settings file, no personal record. The SettingsFile is made
// without a path on purpose, because loadStartupSettings has to give it one.
void TestSettings::firstStartReadsDefaults()
{
    QTemporaryDir dir;
    SettingsFile file;
    StartupOptions options;
    options.documentsFolder = dir.path();
    const StartupSettings s = loadStartupSettings(file, options);

    QCOMPARE(s.settingsPath, dir.filePath("hdconfig.ini"));
    QCOMPARE(file.path(), s.settingsPath);
    QCOMPARE(s.localBaseId, 0);
    QCOMPARE(s.localYpxxId, 0);
    QCOMPARE(s.localStarId, 0);
    QCOMPARE(s.lastUpdate, QString());
    QCOMPARE(s.personalFileName, QStringLiteral("rudavur(580927).txt"));
    QCOMPARE(s.personalPath, dir.filePath("rudavur(580927).txt"));
    QCOMPARE(s.showPane, 1);
    QCOMPARE(s.showAlready, 1);
    QCOMPARE(s.showRelative, 1);
    QCOMPARE(s.showDetail, 1);
    QCOMPARE(s.subCard, 0);
    QVERIFY(s.memberDataKept);
    QCOMPARE(s.autoLogin, 0);
    QCOMPARE(s.cardNumber, QStringLiteral("会员卡或手机号"));
    QCOMPARE(s.passwordDigest, QString());
    QCOMPARE(s.passwordText, QString());
    QVERIFY(!s.loginButtonEnabled);
    QVERIFY(!s.submitButtonEnabled);
    // Reading alone creates no file.
    QVERIFY(!QFile::exists(s.settingsPath));
}

// The values are spread over two files. The settings file holds the catalogue ids and, under
// CFG_FILE, the name of the personal record; the record holds the window switches and the login.
// Without the CFG_FILE line the read would look into the default record and find none of the
// latter.
void TestSettings::storedValuesAreRead()
{
    QTemporaryDir dir;
    const QString personal = dir.filePath("rudavur(13800138000).txt");
    // Writing goes through an object of its own, so the start-up read can only get the values from
    // the disk.
    SettingsFile writer(dir.filePath("hdconfig.ini"));
    QVERIFY(writer.write(settings::kBaseId, 5));
    QVERIFY(writer.write(settings::kYpxxId, 812));
    QVERIFY(writer.write(settings::kStarId, 77));
    QVERIFY(writer.write(settings::kLastUp, u"2024年5月1日"));
    QVERIFY(writer.write(settings::kCfgFile, u"rudavur(13800138000).txt"));
    QVERIFY(writer.write(settings::kShowPane, 0, personal));
    QVERIFY(writer.write(settings::kShowAlready, 0, personal));
    QVERIFY(writer.write(settings::kShowRelative, 1, personal));
    QVERIFY(writer.write(settings::kShowDetail, 0, personal));
    QVERIFY(writer.write(settings::kVipLogin, 1, personal));
    QVERIFY(writer.write(settings::kVipCard, u"13800138000", personal));
    QVERIFY(writer.write(settings::kVipPwd, kDigest, personal));

    SettingsFile file;
    StartupOptions options;
    // The folder is given with a slash at its end here; the resulting path must still equal the
    // one built without it.
    options.documentsFolder = dir.path() + u'/';
    const StartupSettings s = loadStartupSettings(file, options);
    QCOMPARE(s.settingsPath, dir.filePath("hdconfig.ini"));
    QCOMPARE(s.localBaseId, 5);
    QCOMPARE(s.localYpxxId, 812);
    QCOMPARE(s.localStarId, 77);
    QCOMPARE(s.lastUpdate, QStringLiteral("2024年5月1日"));
    QCOMPARE(s.personalPath, personal);
    QCOMPARE(s.showPane, 0);
    QCOMPARE(s.showAlready, 0);
    QCOMPARE(s.showRelative, 1);
    QCOMPARE(s.showDetail, 0);
    QCOMPARE(s.autoLogin, 1);
    QCOMPARE(s.cardNumber, QStringLiteral("13800138000"));
    QCOMPARE(s.passwordDigest, kDigest);
    // The password field is filled with the first six characters of the digest, not with a
    // password.
    QCOMPARE(s.passwordText, QStringLiteral("012345"));
}

void TestSettings::memberDataByBuild_data()
{
    // The sub-card flag counts in the agent's build only. Kept is true when the build is not an
    // agent's or when the flag is 1, so of the four combinations just one drops the data.
    QTest::addColumn<bool>("agentBuild");
    QTest::addColumn<int>("subCard");
    QTest::addColumn<bool>("kept");

    QTest::newRow("main shop") << false << 0 << true;
    QTest::newRow("main shop, sub-card flag set") << false << 1 << true;
    QTest::newRow("agent with sub-cards") << true << 1 << true;
    QTest::newRow("agent without sub-cards") << true << 0 << false;
}

// An agent's build without sub-cards keeps no member data: the stored keys go
// and nothing of them reaches the window; the other builds read them.
void TestSettings::memberDataByBuild()
{
    QFETCH(bool, agentBuild);
    QFETCH(int, subCard);
    QFETCH(bool, kept);

    QTemporaryDir dir;
    const QString personal = dir.filePath("rudavur(580927).txt");
    SettingsFile writer(dir.filePath("hdconfig.ini"));
    QVERIFY(writer.write(settings::kShopSubCard, subCard));
    // SHOW_PANE lies in the same section as the member keys. It must survive in each row, which
    // shows that single keys are deleted and not the section.
    QVERIFY(writer.write(settings::kShowPane, 0, personal));
    QVERIFY(writer.write(settings::kVipLogin, 1, personal));
    QVERIFY(writer.write(settings::kVipCard, u"8001", personal));
    QVERIFY(writer.write(settings::kVipPwd, kDigest, personal));

    SettingsFile file;
    StartupOptions options;
    options.documentsFolder = dir.path();
    options.agentBuild = agentBuild;
    const StartupSettings s = loadStartupSettings(file, options);

    QCOMPARE(s.subCard, subCard);
    QCOMPARE(s.memberDataKept, kept);
    QCOMPARE(s.autoLogin, kept ? 1 : 0);
    // Without member data the card number is empty, not the prompt text that kVipCard has as its
    // default; deleting the keys and then reading them as usual would give the prompt.
    QCOMPARE(s.cardNumber, kept ? QStringLiteral("8001") : QString());
    QCOMPARE(s.passwordDigest, kept ? kDigest : QString());
    QVERIFY(!s.loginButtonEnabled);
    QCOMPARE(s.showPane, 0);

    // The file is looked at as well as the returned values, because the keys must really be gone
    // from the disk.
    const QStringList keys = IniFile::keyNames(personal, "TEMP_ORDER");
    const QStringList expected =
        kept ? QStringList({"SHOW_PANE", "VIP_LOGIN", "VIP_CARD", "VIP_PWD"}) : QStringList({"SHOW_PANE"});
    QCOMPARE(keys, expected);
}

// No SUB_CARD is stored, so it reads as 0, and together with the agent's build this is the case in
// which member keys are deleted. The note function must be called once, and while the personal
// record does not exist yet; had the deletion touched the file first, the log could read "exists".
void TestSettings::noteSeesNewFileBeforeKeysAreDeleted()
{
    QTemporaryDir dir;
    SettingsFile file;
    StartupOptions options;
    options.documentsFolder = dir.path();
    options.agentBuild = true;
    QStringList calls;
    options.writeNote = [&calls](const QString &path) {
        calls.append(path + (QFile::exists(path) ? " exists" : " new"));
        IniFile::writeString(path, "TIPS", QStringLiteral("README"), QStringLiteral("note"));
    };
    const StartupSettings s = loadStartupSettings(file, options);
    QCOMPARE(calls, QStringList({dir.filePath("rudavur(580927).txt") + " new"}));
    // Deleting keys that were not there must not leave an empty TEMP_ORDER section behind.
    QCOMPARE(IniFile::sectionNames(s.personalPath), QStringList({"TIPS"}));
}

// Without an unprotect function the stored text is taken only if it consists of exactly 32 hex
// digits in either case; otherwise the digest is empty. With a function, its result is taken as it
// is: the fifth row ends up with "p:" in front of the digits and is still accepted.
void TestSettings::digestUnprotection_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("withUnprotect");
    QTest::addColumn<QString>("digest");

    QTest::newRow("plain digest, no unprotect") << kDigest << false << kDigest;
    QTest::newRow("upper-case hex digest") << kDigest.toUpper() << false << kDigest.toUpper();
    QTest::newRow("protected text, no unprotect") << "c2VjcmV0" << false << "";
    QTest::newRow("31 hex digits, no unprotect") << kDigest.left(31) << false << "";
    QTest::newRow("protected text, unprotect")
        << "fedcba9876543210fedcba9876543210:p" << true << "p:0123456789abcdef0123456789abcdef";
    QTest::newRow("empty stays empty") << "" << true << "";
}

void TestSettings::digestUnprotection()
{
    QFETCH(QString, stored);
    QFETCH(bool, withUnprotect);
    QFETCH(QString, digest);

    QTemporaryDir dir;
    SettingsFile writer(dir.filePath("hdconfig.ini"));
    QVERIFY(writer.write(settings::kVipPwd, stored, dir.filePath("rudavur(580927).txt")));

    SettingsFile file;
    StartupOptions options;
    options.documentsFolder = dir.path();
    // Leaving unprotectDigest unset is a case of its own. Reversing the text makes it visible that
    // the function's result is used and not the stored text.
    if (withUnprotect) {
        options.unprotectDigest = [](const QString &text) {
            QString reversed(text);
            std::reverse(reversed.begin(), reversed.end());
            return reversed;
        };
    }
    const StartupSettings s = loadStartupSettings(file, options);
    QCOMPARE(s.passwordDigest, digest);
    QCOMPARE(s.passwordText, digest.left(6));
}

// The stored value is used only when it is a plain file name. Anything with a path in it is
// replaced by the default name as a whole: "../rudavur(1).txt" does not become "rudavur(1).txt".
// An empty value falls back too, since joining it to the folder would name the folder itself.
void TestSettings::personalFileStaysInDocuments_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");

    QTest::newRow("member file") << "rudavur(13800138000).txt"
                                 << "rudavur(13800138000).txt";
    QTest::newRow("name with spaces") << "rudavur(a b).txt"
                                      << "rudavur(a b).txt";
    QTest::newRow("parent folder") << "../rudavur(1).txt"
                                   << "rudavur(580927).txt";
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "rudavur(580927).txt";
    // A backslash is an ordinary character in file names on some platforms, but it is refused on
    // every one, so that the same settings file gives the same result.
    QTest::newRow("backslash") << "..\\..\\x.txt"
                               << "rudavur(580927).txt";
    QTest::newRow("dot dot") << ".."
                             << "rudavur(580927).txt";
    QTest::newRow("empty value") << ""
                                 << "rudavur(580927).txt";
}

void TestSettings::personalFileStaysInDocuments()
{
    QFETCH(QString, stored);
    QFETCH(QString, name);

    QTemporaryDir dir;
    SettingsFile writer(dir.filePath("hdconfig.ini"));
    QVERIFY(writer.write(settings::kCfgFile, stored));
    SettingsFile file;
    StartupOptions options;
    options.documentsFolder = dir.path();
    const StartupSettings s = loadStartupSettings(file, options);
    QCOMPARE(s.personalFileName, name);
    QCOMPARE(s.personalPath, dir.filePath(name));
}

void TestSettings::catalogueIdSet_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::set<int>>("catalogue");
    QTest::addColumn<std::set<int>>("expected");

    // 7 and 79 are both in the catalogue, so the last row can tell a cut 79 from a dropped one.
    const std::set<int> films{5, 7, 9, 79};
    // Film 0 is not in this catalogue, so x adds nothing to the result whether it is skipped or
    // read as 0.
    QTest::newRow("spaces and a non-number") << "YP_SET= 5, 7,x,9 " << films << std::set<int>{5, 7, 9};
    QTest::newRow("ids outside the catalogue dropped") << "YP_SET=1,5,8,79" << films << std::set<int>{5, 79};
    QTest::newRow("empty value") << "YP_SET=" << films << std::set<int>{};
    QTest::newRow("blank value") << "YP_SET=   " << films << std::set<int>{};
    QTest::newRow("missing key") << "OTHER=5" << films << std::set<int>{};
    // An empty piece between two commas counts as id 0, which stays only if the catalogue has a
    // film 0; the next row is the same line without that film.
    QTest::newRow("empty piece is id 0") << "YP_SET=5,,7" << std::set<int>{0, 5, 7} << std::set<int>{0, 5, 7};
    QTest::newRow("empty piece without film 0") << "YP_SET=5,,7" << films << std::set<int>{5, 7};
    // Quotation marks around the whole value are taken off before it is split.
    QTest::newRow("quoted list") << "YP_SET=\"5,9\"" << films << std::set<int>{5, 9};
    // 40960 characters: the buffer keeps 40959, so the last id loses its
    // final digit and 79 becomes 7.
    QTest::newRow("cut at the buffer") << "YP_SET=5," + QString(40956, u' ') + "79" << films << std::set<int>{5, 7};
}

void TestSettings::catalogueIdSet()
{
    QFETCH(QString, line);
    QFETCH(std::set<int>, catalogue);
    QFETCH(std::set<int>, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("rudavur(580927).txt");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The bytes are written directly and not through SettingsFile, so that blanks, quotation marks
    // and the overlong value stand in the file exactly as the row gives them.
    out.write(utf16Bytes("[TEMP_ORDER]\r\n" + line + "\r\n"));
    out.close();

    FilmCatalogue films;
    for (int id : catalogue) {
        FilmRecord film;
        film.id = id;
        films.insert(film);
    }
    // The names are asked for in lower case while the file has them in upper case.
    QCOMPARE(readCatalogueIdSet(path, "temp_order", "yp_set", films), expected);
    // A missing file is no error: the result is an empty set, as for a missing key.
    QCOMPARE(readCatalogueIdSet(dir.filePath("absent.txt"), "TEMP_ORDER", "YP_SET", films), std::set<int>{});
}

CORVALA_TEST_CLASS(TestSettings)
CORVALA_TEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
