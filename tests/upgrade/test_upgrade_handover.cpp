// The whole path on this platform: the start-up handshake offers the newer
// build, the user accepts, the running program's copy in the temporary
// folder is started in upgrade mode, downloads and checks the shop's signed
// build and puts it in the program's place; the new file then runs. And a
// copy that cannot replace its own file makes no offer at all.
#include "support/test_runner.h"
#include "upgrade_fixture.h"

#include "core/exchange/worker_host.h"
#include "core/mainwindow/main_state.h"
#include "core/shell/upgrade_files.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/workflow_context.h"
#include "support/fake_ui_port.h"

#include <QTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

const QString kOfferCaption = QStringLiteral("【温馨提示】该程序版本已过期！");

bool offered(const FakeUiPort &ui)
{
    return std::any_of(ui.messages.begin(), ui.messages.end(),
                       [](const FakeUiPort::Message &m) { return m.caption == kOfferCaption; });
}

} // namespace

class TestUpgradeHandOver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void replaceableProgramFile_data();
    void replaceableProgramFile();
    void acceptedOfferInstallsNewBuild();
    void noOfferWhenProgramCannotBeReplaced();

private:
    UpgradeShop m_shop;
    DemoKey m_key;
    QByteArray m_oldBuild;
    QByteArray m_newBuild;
};

void TestUpgradeHandOver::initTestCase()
{
    m_key = demoKey(kDemoShopSeed);
    m_oldBuild = readBytes(QStringLiteral(CORVALA_OLD_BUILD));
    m_newBuild = readBytes(QStringLiteral(CORVALA_NEW_BUILD));
    QVERIFY(!m_oldBuild.isEmpty() && !m_newBuild.isEmpty());
    QString error;
    QVERIFY2(m_shop.start(&error), qPrintable(error));
    QVERIFY(m_shop.runner->setMeta(QStringLiteral("PROG_ID"), QStringLiteral("1109")));
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), m_newBuild, m_key.sign(m_newBuild)));
}

void TestUpgradeHandOver::cleanup()
{
    qunsetenv("CORVALA_TEST_BASE_URL");
    qunsetenv("CORVALA_TEST_PUBLIC_KEY");
    qunsetenv("CORVALA_TEST_LOG");
}

void TestUpgradeHandOver::replaceableProgramFile_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("replaceable");
    QTest::newRow("own file in own folder") << "file" << true;
    QTest::newRow("file not there yet, folder writable") << "nofile" << true;
    QTest::newRow("folder missing") << "nofolder" << false;
    QTest::newRow("no program file known") << "empty" << false;
    QTest::newRow("file cannot be replaced") << "locked" << false;
}

void TestUpgradeHandOver::replaceableProgramFile()
{
    QFETCH(QString, setup);
    QFETCH(bool, replaceable);
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("Corvala"), QByteArray("x")));
    QString file = program.filePath();
    std::unique_ptr<Unreplaceable> locked;
    if (setup == QStringLiteral("nofile"))
        file = program.filePath(QStringLiteral("Corvalis"));
    else if (setup == QStringLiteral("nofolder"))
        file = program.dir.filePath(QStringLiteral("gone/Corvala"));
    else if (setup == QStringLiteral("empty"))
        file.clear();
    else if (setup == QStringLiteral("locked")) {
        locked = std::make_unique<Unreplaceable>(file);
        if (!locked->ok())
            QSKIP("this file system cannot make a file unreplaceable");
    }
    QCOMPARE(upgrade::canReplaceProgramFile(file), replaceable);
}

void TestUpgradeHandOver::acceptedOfferInstallsNewBuild()
{
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    QTemporaryDir temp;
    const QString log = temp.filePath(QStringLiteral("upgrade.log"));
    // What the build carries as its settings, for the copy started below.
    qputenv("CORVALA_TEST_BASE_URL", m_shop.baseUrl().toUtf8());
    qputenv("CORVALA_TEST_PUBLIC_KEY", m_key.publicHex().toUtf8());
    qputenv("CORVALA_TEST_LOG", QFile::encodeName(log));
    QVERIFY(m_shop.runner->clearRequests());

    OnlineStart run(m_shop.baseUrl(), upgradeRun(program.filePath(), temp.path()));
    run.ui.answers.enqueue(MessageAnswer::Yes);
    run.controller->start();
    QVERIFY(offered(run.ui));
    QVERIFY(run.state->run().exitingForUpgrade);

    // The copy runs on its own; it ends after answering its message.
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(log).contains("exit|"), 120000);
    const QStringList lines = QString::fromUtf8(readBytes(log)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{QStringLiteral("message||升级成功，请重启Corvala!"), QStringLiteral("exit|2")}));
    QCOMPARE(readBytes(program.filePath()), m_newBuild);
    QCOMPARE(ProgramFolder::runVersion(program.filePath()), QStringLiteral("Corvala 1109"));
    QCOMPARE(program.entries(), QStringList{QStringLiteral("corvala")});
    // The hand-over copy is the old build and stays in the temporary folder.
    QCOMPARE(readBytes(temp.filePath(QStringLiteral("upgrade"))), m_oldBuild);
    QCOMPARE(m_shop.runner->requests(QStringLiteral("/tool/Corvala")).size(), 1);
    QCOMPARE(m_shop.runner->requests(QStringLiteral("/tool/Corvala.sig")).size(), 1);
}

void TestUpgradeHandOver::noOfferWhenProgramCannotBeReplaced()
{
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    QTemporaryDir temp;
    QVERIFY(m_shop.runner->clearRequests());
    Unreplaceable locked(program.filePath());
    if (!locked.ok())
        QSKIP("this file system cannot make a file unreplaceable");

    OnlineStart run(m_shop.baseUrl(), upgradeRun(program.filePath(), temp.path()));
    int launches = 0;
    run.ctx->launchUpgrader = [&](const QString &, const QString &, const QStringList &) {
        ++launches;
        return true;
    };
    run.controller->start();
    QVERIFY(!offered(run.ui));
    QCOMPARE(launches, 0);
    QVERIFY(!run.state->run().exitingForUpgrade);
    // The start went on past the offer: the shop details were asked for.
    QVERIFY(!m_shop.runner->requests(QStringLiteral("/tool/get_base.php")).isEmpty());
    QVERIFY(!QFile::exists(temp.filePath(QStringLiteral("upgrade"))));
}

CORVALA_TEST_CLASS(TestUpgradeHandOver)

#include "test_upgrade_handover.moc"
