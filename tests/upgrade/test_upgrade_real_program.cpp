// The self-upgrade done by the program itself: `corvala` built from its own
// main with the demo shop's key, once as the installed version and once as
// the shop's newer one, copied into a temporary program folder. The copy is
// started in upgrade mode the way the hand-over starts it (from "upgrade" in
// the temporary folder, told which file to replace), runs offscreen against
// corvala-shopd, and ends in its closing message; the test reads the outcome
// from the files and the shop's request log, then ends the process.
#include "support/test_runner.h"
#include "upgrade_fixture.h"

#include "core/shell/upgrade_files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace corvala;
using namespace corvala::testing;

namespace {

// Where a run of the program keeps its own files, apart from the user's.
struct ProgramHome {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

// The variables the program reads, pointed at the test shop and at home.
QList<QPair<QByteArray, QByteArray>> programVariables(const QString &shopBaseUrl, const ProgramHome &home)
{
    QString host = shopBaseUrl;
    host.remove(QStringLiteral("http://"));
    return {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"CORVALA_SHOP_HOST", host.toUtf8()},
        {"CORVALA_DOCUMENTS_DIR", QFile::encodeName(home.path(QStringLiteral("documents")))},
        {"HOME", QFile::encodeName(home.path(QStringLiteral("home")))},
        {"XDG_DATA_HOME", QFile::encodeName(home.path(QStringLiteral("data")))},
        {"XDG_STATE_HOME", QFile::encodeName(home.path(QStringLiteral("state")))},
        {"XDG_CONFIG_HOME", QFile::encodeName(home.path(QStringLiteral("config")))},
    };
}

// Sets the variables for programs started from this process and puts the
// previous values back on destruction.
class ScopedVariables {
public:
    explicit ScopedVariables(const QList<QPair<QByteArray, QByteArray>> &vars)
    {
        for (const auto &[name, value] : vars) {
            m_saved.append({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name.constData())});
            qputenv(name.constData(), value);
        }
    }
    ~ScopedVariables()
    {
        for (const Saved &s : m_saved) {
            if (s.wasSet)
                qputenv(s.name.constData(), s.value);
            else
                qunsetenv(s.name.constData());
        }
    }

private:
    struct Saved {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

// The process ids running the file at exe (a copy only this test made).
QList<pid_t> processesRunning(const QString &exe)
{
    QList<pid_t> found;
    const QString wanted = QFileInfo(exe).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (numeric && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry)) == wanted)
            found.append(pid_t(pid));
    }
    return found;
}

bool sameBytes(const QString &file, const QByteArray &bytes)
{
    return QFileInfo(file).size() == bytes.size() && readBytes(file) == bytes;
}

} // namespace

class TestUpgradeRealProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void upgradeMode_data();
    void upgradeMode();
    void acceptedOfferReplacesRunningProgram();

private:
    UpgradeShop m_shop;
    DemoKey m_key;
    QByteArray m_oldBuild;
    QByteArray m_newBuild;
};

void TestUpgradeRealProgram::initTestCase()
{
    m_key = demoKey(kDemoShopSeed);
    // The programs were built with this key; the tests sign with its seed.
    QCOMPARE(m_key.publicHex(), QStringLiteral(CORVALA_DEMO_PUBLIC_KEY));
    m_oldBuild = readBytes(QStringLiteral(CORVALA_REAL_OLD_BUILD));
    m_newBuild = readBytes(QStringLiteral(CORVALA_REAL_NEW_BUILD));
    QVERIFY(m_oldBuild.size() > upgrade::kSmallestRejectedSize && m_newBuild.size() > upgrade::kSmallestRejectedSize);
    QVERIFY(m_oldBuild != m_newBuild);
    QString error;
    QVERIFY2(m_shop.start(&error), qPrintable(error));
    QVERIFY(m_shop.runner->setMeta(QStringLiteral("PROG_ID"), QStringLiteral("1109")));
}

void TestUpgradeRealProgram::upgradeMode_data()
{
    QTest::addColumn<QString>("running");   // the installed program's file name
    QTest::addColumn<QString>("signature"); // shop, stranger, missing
    QTest::addColumn<QString>("fault");     // shopd fault on the build's path
    QTest::addColumn<bool>("installs");

    QTest::newRow("signed newer build") << "corvala"
                                        << "shop"
                                        << "" << true;
    QTest::newRow("renamed copy upgraded in place") << "Corvala beta"
                                                    << "shop"
                                                    << "" << true;
    QTest::newRow("signed with another key") << "corvala"
                                             << "stranger"
                                             << "" << false;
    QTest::newRow("missing signature") << "corvala"
                                       << "missing"
                                       << "" << false;
    QTest::newRow("server closes mid-file") << "corvala"
                                            << "shop"
                                            << "truncate" << false;
}

void TestUpgradeRealProgram::upgradeMode()
{
    QFETCH(QString, running);
    QFETCH(QString, signature);
    QFETCH(QString, fault);
    QFETCH(bool, installs);

    std::optional<QByteArray> sig = m_key.sign(m_newBuild);
    if (signature == QStringLiteral("stranger"))
        sig = demoKey(kStrangerSeed).sign(m_newBuild);
    else if (signature == QStringLiteral("missing"))
        sig.reset();
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), m_newBuild, sig));
    QVERIFY(m_shop.runner->clearFaults());
    if (!fault.isEmpty())
        QVERIFY(m_shop.runner->setFault(QStringLiteral("/tool/Corvala"), fault));
    QVERIFY(m_shop.runner->clearRequests());

    ProgramFolder program;
    QVERIFY(program.install(running, m_oldBuild));
    QTemporaryDir temp;
    const QString copy = temp.filePath(QStringLiteral("upgrade"));
    QVERIFY(QFile::copy(program.filePath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString tempFile = program.filePath(QStringLiteral("temp"));

    ProgramHome home;
    QProcess upgrader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : programVariables(m_shop.baseUrl(), home))
        env.insert(QString::fromLatin1(name), QFile::decodeName(value));
    upgrader.setProcessEnvironment(env);
    upgrader.setProcessChannelMode(QProcess::ForwardedChannels);
    upgrader.start(copy, {QStringLiteral("-AutoUpgrade-") + program.filePath()});
    QVERIFY2(upgrader.waitForStarted(30000), qPrintable(upgrader.errorString()));

    // The last step each outcome takes: the rename, or the temporary file
    // deleted after the last request the failure needed.
    const QString lastRequest =
        signature == QStringLiteral("shop") && fault.isEmpty()
            ? QString()
            : (fault.isEmpty() ? QStringLiteral("/tool/Corvala.sig") : QStringLiteral("/tool/Corvala"));
    auto ended = [&] {
        if (QFileInfo::exists(tempFile))
            return false;
        if (installs)
            return sameBytes(program.filePath(), m_newBuild);
        return !m_shop.runner->requests(lastRequest).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended() || upgrader.state() == QProcess::NotRunning, 180000);
    // The program waits in its closing message, it did not end on its own.
    QTest::qWait(500);
    QCOMPARE(upgrader.state(), QProcess::Running);
    upgrader.kill();
    upgrader.waitForFinished(30000);

    QCOMPARE(program.entries(), QStringList{running});
    if (installs) {
        QVERIFY(sameBytes(program.filePath(), m_newBuild));
        QVERIFY(QFileInfo(program.filePath()).isExecutable());
        QVERIFY2(ProgramFolder::runVersion(program.filePath()).contains(QStringLiteral("program version 1109")),
                 qPrintable(ProgramFolder::runVersion(program.filePath())));
    } else {
        QVERIFY(sameBytes(program.filePath(), m_oldBuild));
        QVERIFY(ProgramFolder::runVersion(program.filePath()).contains(QStringLiteral("program version 1108")));
    }
    QCOMPARE(m_shop.runner->requests(QStringLiteral("/tool/Corvala")).size(), 1);
}

void TestUpgradeRealProgram::acceptedOfferReplacesRunningProgram()
{
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), m_newBuild, m_key.sign(m_newBuild)));
    QVERIFY(m_shop.runner->clearFaults());
    QVERIFY(m_shop.runner->clearRequests());
    // Installed under another name than the one it was built as: the
    // hand-over names the running file, and that file is replaced.
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("my corvala"), m_oldBuild));
    QTemporaryDir temp;
    const QString copy = temp.filePath(QStringLiteral("upgrade"));
    ProgramHome home;
    // The copy is started detached and inherits this process's variables.
    ScopedVariables vars(programVariables(m_shop.baseUrl(), home));

    {
        OnlineStart run(m_shop.baseUrl(), upgradeRun(program.filePath(), temp.path()));
        run.ui.answers.enqueue(MessageAnswer::Yes);
        run.controller->start();
        QVERIFY(run.state->run().exitingForUpgrade);
    }
    QTRY_VERIFY_WITH_TIMEOUT(sameBytes(program.filePath(), m_newBuild), 180000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(program.filePath(QStringLiteral("temp"))), 30000);
    // The copy now waits in its closing message; end it.
    const QList<pid_t> copies = processesRunning(copy);
    QCOMPARE(copies.size(), 1);
    ::kill(copies.first(), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(processesRunning(copy).isEmpty(), 30000);

    QCOMPARE(program.entries(), QStringList{QStringLiteral("my corvala")});
    QVERIFY(ProgramFolder::runVersion(program.filePath()).contains(QStringLiteral("program version 1109")));
    QCOMPARE(readBytes(copy), m_oldBuild);
    QCOMPARE(m_shop.runner->requests(QStringLiteral("/tool/Corvala.sig")).size(), 1);
}

CORVALA_TEST_CLASS(TestUpgradeRealProgram)

#include "test_upgrade_real_program.moc"
