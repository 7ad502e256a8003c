// The upgrade's download, check and install, run directly against
// corvala-shopd: what gets installed, and that everything else leaves the
// installed program byte for byte as it was with no temporary file behind.
#include "support/test_runner.h"
#include "upgrade_fixture.h"

#include "core/shell/upgrade_files.h"
#include "core/workflows/upgrade_download.h"
#include "core/workflows/upgrade_progress.h"
#include "core/workflows/upgrade_signature.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

const QString kShort = QStringLiteral("升级失败，可能是网络原因，请稍后重试.");
const QString kWithCode = QStringLiteral("升级失败，可能是网络原因，请稍后重试.  \nError = ");

} // namespace

class TestUpgradeDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void progressTexts_data();
    void progressTexts();
    void publicKeyText_data();
    void publicKeyText();
    void fileNames_data();
    void fileNames();
    void installTarget_data();
    void installTarget();

    void signedBuildInstalled_data();
    void signedBuildInstalled();
    void sizeRule_data();
    void sizeRule();
    void failures_data();
    void failures();
    void unreplaceableInstalledFile();
    void cancelled();

    void signingTool();

private:
    upgrade::UpgradeSettings settingsFor(int proxyId = 800001) const;

    UpgradeShop m_shop;
    DemoKey m_key;
    DemoKey m_stranger;
    QByteArray m_oldBuild;
    QByteArray m_newBuild;
};

void TestUpgradeDownload::initTestCase()
{
    m_key = demoKey(kDemoShopSeed);
    m_stranger = demoKey(kStrangerSeed);
    m_oldBuild = readBytes(QStringLiteral(CORVALA_OLD_BUILD));
    m_newBuild = readBytes(QStringLiteral(CORVALA_NEW_BUILD));
    QVERIFY(m_oldBuild.size() > upgrade::kSmallestRejectedSize);
    QVERIFY(m_newBuild.size() > upgrade::kSmallestRejectedSize);
    QVERIFY(m_oldBuild != m_newBuild);
    QString error;
    QVERIFY2(m_shop.start(&error), qPrintable(error));
}

void TestUpgradeDownload::init()
{
    QVERIFY(m_shop.runner->clearFaults());
}

upgrade::UpgradeSettings TestUpgradeDownload::settingsFor(int proxyId) const
{
    upgrade::UpgradeSettings s;
    s.baseUrl = m_shop.baseUrl();
    s.proxyId = proxyId;
    s.publicKeyHex = m_key.publicHex();
    s.deadlineMs = 30000;
    return s;
}

void TestUpgradeDownload::progressTexts_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("percent");
    QTest::newRow("nothing yet, total unknown")
        << qint64(0) << qint64(0) << QStringLiteral("Corvala升级中...    （总需下载：未知，已下载0 字节）") << 0;
    QTest::newRow("total unknown keeps the bar at 0")
        << qint64(5 * 1024 * 1024) << qint64(0)
        << QStringLiteral("Corvala升级中...    （总需下载：未知，已下载5.00 MB）") << 0;
    QTest::newRow("start of a known total")
        << qint64(512) << qint64(12900000)
        << QStringLiteral("Corvala升级中...    （总需下载：12.3 MB，已下载512 字节）") << 0;
    QTest::newRow("a third, truncated") << qint64(1) << qint64(3)
                                        << QStringLiteral("Corvala升级中...    （总需下载：3 字节，已下载1 字节）")
                                        << 33;
    QTest::newRow("just below all") << qint64(999) << qint64(1000)
                                    << QStringLiteral("Corvala升级中...    （总需下载：1000 字节，已下载999 字节）")
                                    << 99;
    QTest::newRow("all") << qint64(1290240) << qint64(1290240)
                         << QStringLiteral("Corvala升级中...    （总需下载：1.23 MB，已下载1.23 MB）") << 100;
    QTest::newRow("more than announced stays full")
        << qint64(2048) << qint64(1024) << QStringLiteral("Corvala升级中...    （总需下载：1.00 KB，已下载2.00 KB）")
        << 100;
    QTest::newRow("gigabytes without overflow")
        << qint64(3) * 1024 * 1024 * 1024 << qint64(6) * 1024 * 1024 * 1024
        << QStringLiteral("Corvala升级中...    （总需下载：6.00 GB，已下载3.00 GB）") << 50;
}

void TestUpgradeDownload::progressTexts()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, caption);
    QFETCH(int, percent);
    QCOMPARE(upgrade::progressCaption(received, total), caption);
    QCOMPARE(upgrade::progressPercent(received, total), percent);
}

void TestUpgradeDownload::publicKeyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    const QString hex = m_key.publicHex();
    QTest::newRow("lower case") << hex << true;
    QTest::newRow("upper case") << hex.toUpper() << true;
    QTest::newRow("surrounding space") << QStringLiteral(" %1\n").arg(hex) << true;
    QTest::newRow("empty: a build without a key") << QString() << false;
    QTest::newRow("one digit short") << hex.left(63) << false;
    QTest::newRow("one digit more") << hex + QLatin1Char('0') << false;
    QTest::newRow("not hexadecimal") << QString(hex).replace(10, 1, QLatin1Char('g')) << false;
}

void TestUpgradeDownload::publicKeyText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto key = upgrade::publicKeyFromHex(text);
    QCOMPARE(key.has_value(), valid);
    if (valid)
        QCOMPARE(*key, m_key.publicKey);
}

void TestUpgradeDownload::fileNames_data()
{
    QTest::addColumn<int>("proxyId");
    QTest::addColumn<QString>("url");
    QTest::newRow("main shop") << 800001 << QStringLiteral("http://s/tool/Corvala");
    QTest::newRow("agent") << 800002 << QStringLiteral("http://s/proxy/800002/Corvalis");
}

void TestUpgradeDownload::fileNames()
{
    QFETCH(int, proxyId);
    QFETCH(QString, url);
    QCOMPARE(upgrade::downloadUrl(QStringLiteral("http://s"), proxyId, 800001), url);
    QCOMPARE(upgrade::signatureUrl(url), url + QStringLiteral(".sig"));
}

void TestUpgradeDownload::installTarget_data()
{
    QTest::addColumn<QString>("handOver"); // "<dir>" stands for an existing folder
    QTest::addColumn<QString>("target");
    QTest::newRow("the running file") << "<dir>/corvala"
                                      << "<dir>/corvala";
    QTest::newRow("a renamed copy") << "<dir>/Corvala 2"
                                    << "<dir>/Corvala 2";
    QTest::newRow("file not there yet") << "<dir>/sub/prog"
                                        << "<dir>/sub/prog";
    QTest::newRow("folder with slash") << "<dir>/"
                                       << "<dir>/corvala";
    QTest::newRow("existing folder without slash") << "<dir>"
                                                   << "<dir>/corvala";
    QTest::newRow("missing folder with slash") << "<dir>/gone/"
                                               << "<dir>/gone/corvala";
    QTest::newRow("dot segments cleaned") << "<dir>/a/../corvala"
                                          << "<dir>/corvala";
    QTest::newRow("nothing named") << ""
                                   << "";
}

void TestUpgradeDownload::installTarget()
{
    QFETCH(QString, handOver);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a"))));
    const QString root = QDir(dir.path()).canonicalPath();
    handOver.replace(QStringLiteral("<dir>"), root);
    target.replace(QStringLiteral("<dir>"), root);
    QCOMPARE(upgrade::installTarget(handOver), target);
}

void TestUpgradeDownload::signedBuildInstalled_data()
{
    QTest::addColumn<int>("proxyId");
    QTest::addColumn<QString>("served");
    QTest::addColumn<QString>("running");  // the installed program's file name
    QTest::addColumn<bool>("namedByFile"); // the hand-over names the file, not the folder
    QTest::newRow("main shop") << 800001 << QStringLiteral("tool/Corvala") << QStringLiteral("corvala") << true;
    // An agent's build comes from its own path but replaces the running
    // program's file like any other.
    QTest::newRow("agent") << 800002 << QStringLiteral("proxy/800002/Corvalis") << QStringLiteral("corvala") << true;
    QTest::newRow("renamed copy upgraded in place")
        << 800001 << QStringLiteral("tool/Corvala") << QStringLiteral("Corvala (old)") << true;
    QTest::newRow("hand-over names the folder")
        << 800001 << QStringLiteral("tool/Corvala") << QStringLiteral("corvala") << false;
}

void TestUpgradeDownload::signedBuildInstalled()
{
    QFETCH(int, proxyId);
    QFETCH(QString, served);
    QFETCH(QString, running);
    QFETCH(bool, namedByFile);
    QVERIFY(m_shop.publish(served, m_newBuild, m_key.sign(m_newBuild)));
    ProgramFolder program;
    QVERIFY(program.install(running, m_oldBuild));

    QList<QPair<qint64, qint64>> reports;
    const QString handOver = namedByFile ? program.filePath() : program.dir.path() + QLatin1Char('/');
    const auto outcome = upgrade::runUpgradeDownload(handOver, settingsFor(proxyId), [&](qint64 r, qint64 t) {
        reports.append({r, t});
    });
    QVERIFY2(outcome.installed, qPrintable(outcome.message));
    QCOMPARE(outcome.message, QStringLiteral("升级成功，请重启Corvala!"));
    QVERIFY(!outcome.timedOut);
    QCOMPARE(readBytes(program.filePath()), m_newBuild);
    QCOMPARE(ProgramFolder::runVersion(program.filePath()), QStringLiteral("Corvala 1109"));
    QVERIFY(!reports.isEmpty());
    QVERIFY(std::any_of(reports.begin(), reports.end(),
                        [&](const auto &r) { return r.second == m_newBuild.size() && r.first > 0; }));
    // Replaced in place: no second program, no temporary file.
    QCOMPARE(program.entries(), QStringList{running});
}

void TestUpgradeDownload::sizeRule_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("installed");
    QTest::newRow("exactly 101376 bytes, signed") << qsizetype(101376) << false;
    QTest::newRow("one byte more") << qsizetype(101377) << true;
}

void TestUpgradeDownload::sizeRule()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, installed);
    const QByteArray build = blob(size);
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), build, m_key.sign(build)));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));

    const auto outcome = upgrade::runUpgradeDownload(program.filePath(), settingsFor());
    QCOMPARE(outcome.installed, installed);
    QCOMPARE(readBytes(program.filePath()), installed ? build : m_oldBuild);
    QCOMPARE(outcome.message, installed ? QStringLiteral("升级成功，请重启Corvala!") : kShort);
    QCOMPARE(program.entries(), QStringList{QStringLiteral("corvala")});
}

void TestUpgradeDownload::failures_data()
{
    QTest::addColumn<QString>("content");   // new, truncated
    QTest::addColumn<QString>("signature"); // shop, stranger, altered, short, missing
    QTest::addColumn<QString>("fault");     // shopd fault kind on the build's path
    QTest::addColumn<int>("faultValue");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("message"); // exact, or the start when it ends in "…"
    QTest::addColumn<bool>("timedOut");

    const int normal = 30000;
    QTest::newRow("signed with another key") << "new"
                                             << "stranger"
                                             << "" << 0 << true << true << normal << kShort << false;
    QTest::newRow("signature altered") << "new"
                                       << "altered"
                                       << "" << 0 << true << true << normal << kShort << false;
    QTest::newRow("signature too short") << "new"
                                         << "short"
                                         << "" << 0 << true << true << normal << kShort << false;
    QTest::newRow("missing signature") << "new"
                                       << "missing"
                                       << "" << 0 << true << true << normal
                                       << kWithCode +
                                              QStringLiteral("0x00000016\nThe requested URL returned error: 404")
                                       << false;
    QTest::newRow("build without a key") << "new"
                                         << "shop"
                                         << "" << 0 << false << true << normal << kShort << false;
    QTest::newRow("truncated file on the server") << "truncated"
                                                  << "shop"
                                                  << "" << 0 << true << true << normal << kShort << false;
    QTest::newRow("server closes mid-file")
        << "new"
        << "shop"
        << "truncate" << 0 << true << true << normal << kWithCode + QStringLiteral("0x00000012\n…") << false;
    QTest::newRow("server error") << "new"
                                  << "shop"
                                  << "http" << 500 << true << true << normal
                                  << kWithCode + QStringLiteral("0x00000016\nThe requested URL returned error: 500")
                                  << false;
    // Data keeps arriving (16 pieces 600 ms apart), the deadline still ends it.
    QTest::newRow("slow server past the deadline")
        << "new"
        << "shop"
        << "slow" << 600 << true << true << 1500 << kWithCode + QStringLiteral("0x0000002A\n…") << true;
    QTest::newRow("offline") << "new"
                             << "shop"
                             << "" << 0 << true << false << normal << kWithCode + QStringLiteral("0x00000003\n…")
                             << false;
}

void TestUpgradeDownload::failures()
{
    QFETCH(QString, content);
    QFETCH(QString, signature);
    QFETCH(QString, fault);
    QFETCH(int, faultValue);
    QFETCH(bool, withKey);
    QFETCH(bool, online);
    QFETCH(int, deadlineMs);
    QFETCH(QString, message);
    QFETCH(bool, timedOut);

    // What is refused here is decided by transport, size and signature, not
    // by the contents: a build-sized blob keeps the shop's work small.
    const QByteArray build = blob(2 * 1024 * 1024);
    QByteArray served = build;
    if (content == QStringLiteral("truncated"))
        served = build.left(build.size() * 3 / 5);
    std::optional<QByteArray> sig = m_key.sign(build);
    if (signature == QStringLiteral("stranger"))
        sig = m_stranger.sign(build);
    else if (signature == QStringLiteral("altered"))
        (*sig)[17] = char((*sig)[17] ^ 0x01);
    else if (signature == QStringLiteral("short"))
        sig = sig->left(63);
    else if (signature == QStringLiteral("missing"))
        sig.reset();
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), served, sig));
    if (!fault.isEmpty())
        QVERIFY(m_shop.runner->setFault(QStringLiteral("/tool/Corvala"), fault, faultValue));
    QVERIFY(m_shop.runner->clearRequests());

    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    auto settings = settingsFor();
    if (!withKey)
        settings.publicKeyHex.clear();
    if (!online)
        settings.baseUrl.clear();
    settings.deadlineMs = deadlineMs;

    QElapsedTimer clock;
    clock.start();
    const auto outcome = upgrade::runUpgradeDownload(program.filePath(), settings);
    QVERIFY(!outcome.installed);
    QCOMPARE(outcome.timedOut, timedOut);
    if (message.endsWith(QChar(u'…')))
        QVERIFY2(outcome.message.startsWith(message.chopped(1)), qPrintable(outcome.message));
    else
        QCOMPARE(outcome.message, message);
    QCOMPARE(readBytes(program.filePath()), m_oldBuild);
    QCOMPARE(program.entries(), QStringList{QStringLiteral("corvala")});
    if (timedOut)
        QVERIFY2(clock.elapsed() < deadlineMs + 5000, qPrintable(QString::number(clock.elapsed())));
    // A build that cannot check a signature does not fetch what it could
    // never install.
    if (!withKey)
        QVERIFY(m_shop.runner->requests(QStringLiteral("/tool/Corvala")).isEmpty());
}

void TestUpgradeDownload::unreplaceableInstalledFile()
{
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), m_newBuild, m_key.sign(m_newBuild)));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    upgrade::UpgradeOutcome outcome;
    {
        Unreplaceable locked(program.filePath());
        if (!locked.ok())
            QSKIP("this file system cannot make a file unreplaceable");
        outcome = upgrade::runUpgradeDownload(program.filePath(), settingsFor());
    }
    QVERIFY(!outcome.installed);
    // The cause is the system's: permission refused, with its code.
    QVERIFY2(outcome.message.startsWith(kWithCode + QStringLiteral("0x0000000D\n")) ||
                 outcome.message.startsWith(kWithCode + QStringLiteral("0x00000001\n")),
             qPrintable(outcome.message));
    QCOMPARE(readBytes(program.filePath()), m_oldBuild);
    QCOMPARE(program.entries(), QStringList{QStringLiteral("corvala")});
}

void TestUpgradeDownload::cancelled()
{
    // Closing the program mid-download raises the abort flag: the transfer
    // stops and the partial file goes.
    const QByteArray build = blob(2 * 1024 * 1024);
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), build, m_key.sign(build)));
    QVERIFY(m_shop.runner->setFault(QStringLiteral("/tool/Corvala"), QStringLiteral("slow"), 300));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    auto settings = settingsFor();
    settings.http.abortFlag = std::make_shared<std::atomic_bool>(false);
    bool sawTemp = false;
    const auto outcome = upgrade::runUpgradeDownload(program.filePath(), settings, [&](qint64 received, qint64) {
        if (received > 0) {
            sawTemp = sawTemp || QFile::exists(program.filePath(QStringLiteral("temp")));
            settings.http.abortFlag->store(true);
        }
    });
    QVERIFY(sawTemp); // the download really went to "temp" in the program folder
    QVERIFY(!outcome.installed);
    QVERIFY(!outcome.timedOut);
    QVERIFY2(outcome.message.startsWith(kWithCode + QStringLiteral("0x0000002A\n")), qPrintable(outcome.message));
    QCOMPARE(readBytes(program.filePath()), m_oldBuild);
    QCOMPARE(program.entries(), QStringList{QStringLiteral("corvala")});
}

void TestUpgradeDownload::signingTool()
{
    const QString tool = QStringLiteral(CORVALA_SIGN_PROGRAM);
    QTemporaryDir dir;
    auto run = [&](const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(30000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput().trimmed();
        return p.exitCode();
    };

    // A new key pair: the secret stays private to its owner, the public key
    // is what the build is configured with.
    const QString secret = dir.filePath(QStringLiteral("shop.key"));
    QByteArray publicHex;
    QCOMPARE(run({QStringLiteral("keygen"), secret}, &publicHex), 0);
    QCOMPARE(QFileInfo(secret).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QVERIFY(upgrade::publicKeyFromHex(QString::fromLatin1(publicHex)).has_value());
    QByteArray again;
    QCOMPARE(run({QStringLiteral("public"), secret}, &again), 0);
    QCOMPARE(again, publicHex);
    QVERIFY(run({QStringLiteral("keygen"), secret}) != 0); // never overwrites a key

    // Signing: what the program accepts, and the same bytes libsodium makes
    // with the same key (Ed25519 signatures are deterministic).
    const QByteArray build = blob(300000);
    const QString file = dir.filePath(QStringLiteral("Corvala"));
    QVERIFY(writeBytes(file, build));
    const QString demoSecret = dir.filePath(QStringLiteral("demo.key"));
    QVERIFY(writeBytes(demoSecret, QByteArray(kDemoShopSeed) + '\n'));
    QCOMPARE(run({QStringLiteral("sign"), demoSecret, file}), 0);
    const QByteArray sig = readBytes(file + QStringLiteral(".sig"));
    QCOMPARE(sig, m_key.sign(build));
    QVERIFY(upgrade::verifyFileSignature(file, sig, m_key.publicKey));
    QVERIFY(!upgrade::verifyFileSignature(file, sig, m_stranger.publicKey));

    QCOMPARE(run({QStringLiteral("verify"), m_key.publicHex(), file}), 0);
    QCOMPARE(run({QStringLiteral("verify"), m_stranger.publicHex(), file}), 1);
    QVERIFY(writeBytes(file, build + 'x'));
    QCOMPARE(run({QStringLiteral("verify"), m_key.publicHex(), file}), 1);
    QVERIFY(run({QStringLiteral("verify"), QStringLiteral("abc"), file}) != 0);
    QVERIFY(run({QStringLiteral("sign"), dir.filePath(QStringLiteral("missing.key")), file}) != 0);
}

CORVALA_TEST_CLASS(TestUpgradeDownload)

#include "test_upgrade_download.moc"
