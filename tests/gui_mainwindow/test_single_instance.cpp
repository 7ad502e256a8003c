// One window per user and desktop: real corvala processes against each other
// and against the marker class itself.
#include "core/shell/command_line.h"
#include "gui/shell/opening_size.h"
#include "gui/shell/run_settings.h"
#include "gui/shell/single_instance.h"
#include "support/test_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace corvala;

namespace {

// Checks what happens when the program is started more than once, and the start-up helpers around
// that. The process tests launch the built binary through startCorvala() with a display name made
// from this test's process id, so parent and children arrive at the same instance name. Exit
// codes, process states and the raiseRequested signal then show who kept the name. The remaining
// tests call helpers directly: switch parsing, leftover clean-up, shop host checks, opening size
// and the base catalogue. initTestCase() must run first, because it sets the display name that the
// process tests rely on.
QString program()
{
    return QStringLiteral(CORVALA_BINARY_DIR "/src/app/corvala");
}

} // namespace

// The process tests share one display name, so a child that outlived its test would turn the next
// start into a second one. Children are therefore killed at the end of a test, or by the QProcess
// destructor when a failed check returns early.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_docs;
    // Empty until initTestCase() fills it. It goes into the children's environment and into this
    // process's own, and both must agree for the names to match.
    QByteArray m_display;

    // A real corvala, offline at once (nothing listens on port 1), on the
    // test's own pretend display so that no desktop instance is involved.
    std::unique_ptr<QProcess> startCorvala()
    {
        auto p = std::make_unique<QProcess>();
        // The inherited environment is kept and only these entries are replaced. The offscreen
        // platform lets the window open although no server stands behind the pretend DISPLAY.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        env.insert(QStringLiteral("CORVALA_SHOP_HOST"), QStringLiteral("127.0.0.1:1"));
        env.insert(QStringLiteral("CORVALA_DOCUMENTS_DIR"), m_docs.path());
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));
        p->setProcessEnvironment(env);
        p->setProgram(program());
        p->start();
        return p;
    }

    // The name the processes use: the same user and the test's display.
    QString instanceName() const
    {
        // Sets DISPLAY in the test process itself, where it stays set afterwards, so that
        // defaultName() works from the same value the children were given.
        qputenv("DISPLAY", m_display);
        return SingleInstance::defaultName();
    }

    // Waits until some process owns the name (a claim from here is refused).
    bool waitOwned(int ms = 30000)
    {
        // A successful connection proves that a live process is listening. A socket file left by a
        // killed process refuses the connection, so a stale name does not count as owned. Each
        // failed attempt is followed by a pause of 100 ms until the time is up.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QLocalSocket socket;
            socket.connectToServer(instanceName());
            if (socket.waitForConnected(200))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // Qt Test runs no test function after a failure here, so a missing binary is reported once
        // instead of as a series of start failures.
        QVERIFY(QFile::exists(program()));
        // Process id 4242 gives ":test-4242", which keeps test runs going on at the same time
        // apart.
        m_display = ":test-" + QByteArray::number(QCoreApplication::applicationPid());
    }

    void secondProcessRaisesTheFirstAndExitsWithOne()
    {
        // This process holds the name; the real program is the second start.
        SingleInstance first(instanceName());
        QCOMPARE(first.claim(), SingleInstance::Outcome::First);
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        auto second = startCorvala();
        QVERIFY(second->waitForStarted());
        QElapsedTimer t;
        // The wait has to keep this process's event loop turning, since the object that answers
        // the second start lives here. A blocking waitForFinished() would leave the raise request
        // unserved.
        t.start();
        while (second->state() != QProcess::NotRunning && t.elapsed() < 60000)
            QTest::qWait(50);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(raised.size(), 1);
    }

    void twoRealProcessesAndAStaleName()
    {
        auto first = startCorvala();
        QVERIFY(first->waitForStarted());
        // The second start may only come once the first owns the name; otherwise the two would
        // race and either could end with 1.
        QVERIFY(waitOwned());
        auto second = startCorvala();
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(first->state(), QProcess::Running);

        // Killed without a chance to clean up: its socket file stays behind.
        ::kill(pid_t(first->processId()), SIGKILL);
        // SIGKILL cannot be caught, so the first process runs no clean-up. Waiting for its end
        // makes sure that the third start meets a name without a living owner.
        QVERIFY(first->waitForFinished(10000));
        auto third = startCorvala();
        QVERIFY(third->waitForStarted());
        QVERIFY(waitOwned());
        // Half a second of event processing gives a third process that wrongly gave up time to
        // end, and lets QProcess notice it before the state is checked.
        QTest::qWait(500);
        QCOMPARE(third->state(), QProcess::Running);
        third->kill();
        third->waitForFinished(10000);
    }

    void twoStartsAtOnceGiveOneWindow()
    {
        // Nothing waits between the two starts, so either may win and the checks below must not
        // depend on which. When the test before has run, its killed third process may also have
        // left a stale name to be taken over.
        auto a = startCorvala();
        auto b = startCorvala();
        QVERIFY(a->waitForStarted() && b->waitForStarted());
        // One of them ends with 1 after raising the other; the other keeps its
        // window.
        QElapsedTimer t;
        t.start();
        while (a->state() == QProcess::Running && b->state() == QProcess::Running && t.elapsed() < 60000)
            QTest::qWait(50);
        // If a is still running, b is taken as the ended one, even when the loop ran out of time;
        // b then gets ten more seconds. If both have ended, a is taken and the running check on b
        // fails.
        QProcess *ended = a->state() == QProcess::Running ? b.get() : a.get();
        QProcess *running = ended == a.get() ? b.get() : a.get();
        ended->waitForFinished(10000);
        QCOMPARE(ended->exitCode(), 1);
        QTest::qWait(500);
        QCOMPARE(running->state(), QProcess::Running);
        running->kill();
        running->waitForFinished(10000);
    }

    void helpAndVersionPrintAndEnd()
    {
        for (const char *arg : {"--help", "--version"}) {
            QProcess p;
            p.start(program(), {QString::fromLatin1(arg)});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            const QByteArray out = p.readAllStandardOutput();
            QVERIFY(out.contains("corvala"));
            // Only the help text has to list the two environment variables; --version just has to
            // mention the program name.
            if (qstrcmp(arg, "--help") == 0)
                QVERIFY(out.contains("CORVALA_SHOP_HOST") && out.contains("CORVALA_DOCUMENTS_DIR"));
        }
    }

    void cleanFailedDeletesTheUpgradeCopyAndEndsWithZero()
    {
        // The program folder is the build's app folder: use a copy of the
        // program in a folder of our own.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("corvala"));
        QVERIFY(QFile::copy(program(), copy));
        // The copy needs the execute permission for the start below.
        QFile(copy).setPermissions(QFile(program()).permissions());
        // An empty file is enough, as only its disappearance is checked. It lies beside the copied
        // program because the clean-up works on the program's own folder.
        QFile up(dir.filePath(QStringLiteral("upgrade")));
        QVERIFY(up.open(QIODevice::WriteOnly));
        up.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVALA_SHOP_HOST"), QStringLiteral("127.0.0.1:1"));
        env.insert(QStringLiteral("CORVALA_DOCUMENTS_DIR"), m_docs.path());
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));
        p.setProcessEnvironment(env);
        p.start(copy, {QStringLiteral("/cleanfailed")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("upgrade"))));
    }

    void switches_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("target");
        QTest::newRow("none") << QString() << int(StartMode::Normal) << QString();
        QTest::newRow("lower-case upgrade") << QStringLiteral("-autoupgrade-/opt/corvala/") << int(StartMode::Upgrade)
                                            << QStringLiteral("/opt/corvala/");
        // Precedence does not follow the position in the line: CleanTemp comes first here, yet the
        // upgrade mode is expected, with the text after "-AutoUpgrade-" as its target.
        QTest::newRow("upgrade wins over clean")
            << QStringLiteral("CleanTemp -AutoUpgrade-/x/") << int(StartMode::Upgrade) << QStringLiteral("/x/");
        // The switch is found inside a longer word and whatever its case, and it goes before
        // CleanTemp.
        QTest::newRow("clean failed first")
            << QStringLiteral("xCLEANFAILEDx CleanTemp") << int(StartMode::CleanFailed) << QString();
        QTest::newRow("clean temp") << QStringLiteral("--cleantemp") << int(StartMode::CleanTemp) << QString();
        QTest::newRow("help is none of them") << QStringLiteral("--help") << int(StartMode::Normal) << QString();
    }
    void switches()
    {
        QFETCH(QString, line);
        QFETCH(int, mode);
        QFETCH(QString, target);
        const StartSwitches s = parseStartSwitches(line);
        QCOMPARE(int(s.mode), mode);
        QCOMPARE(s.targetFolder, target);
    }

    void cleanTempWithoutFilesIsHarmless()
    {
        QTemporaryDir dir;
        // With nothing to delete, the call only has to return. The Normal call further down must
        // leave both files alone, and the last CleanTemp call must delete both.
        cleanLeftovers(StartMode::CleanTemp, dir.path());
        QFile t(tempLeftover(dir.path())), u(upgradeLeftover(dir.path()));
        QVERIFY(t.open(QIODevice::WriteOnly) && u.open(QIODevice::WriteOnly));
        t.close();
        u.close();
        cleanLeftovers(StartMode::Normal, dir.path());
        QVERIFY(t.exists() && u.exists());
        cleanLeftovers(StartMode::CleanTemp, dir.path());
        QVERIFY(!t.exists() && !u.exists());
    }

    void shopHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("valid");
        QTest::newRow("name") << QStringLiteral("shop.example.com") << true;
        QTest::newRow("name and port") << QStringLiteral("127.0.0.1:8080") << true;
        // An IPv6 address stands in brackets, so that its own colons are not taken for the one
        // before the port.
        QTest::newRow("ipv6") << QStringLiteral("[::1]:8080") << true;
        QTest::newRow("scheme") << QStringLiteral("http://shop") << false;
        QTest::newRow("path") << QStringLiteral("shop/evil") << false;
        QTest::newRow("credentials") << QStringLiteral("user@shop") << false;
        // Ports run from 1 to 65535, so 0 and 70000 mark both sides of the range.
        QTest::newRow("port zero") << QStringLiteral("shop:0") << false;
        QTest::newRow("port too big") << QStringLiteral("shop:70000") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void shopHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, valid);
        QCOMPARE(isValidShopHost(host), valid);
    }

    void openingSizes_data()
    {
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("workArea");
        QTest::addColumn<QSize>("opened");
        // Each side opens at three quarters of the work area: 1920 x 0.75 = 1440 and 1040 x 0.75 =
        // 780.
        QTest::newRow("full HD") << QSize(920, 430) << QSize(1920, 1040) << QSize(1440, 780);
        QTest::newRow("small screen keeps the minimum") << QSize(920, 430) << QSize(1024, 560) << QSize(920, 430);
        QTest::newRow("screen smaller than the minimum") << QSize(920, 430) << QSize(800, 400) << QSize(920, 430);
        // The minimum applies to each side separately: 1600 gives 1200, which stays, while 500
        // gives 375, which is raised to 430.
        QTest::newRow("one side at the minimum") << QSize(920, 430) << QSize(1600, 500) << QSize(1200, 430);
        // A default QSize is invalid, with -1 on both sides, and falls back to the minimum.
        QTest::newRow("no screen") << QSize(920, 430) << QSize() << QSize(920, 430);
    }
    void openingSizes()
    {
        QFETCH(QSize, minimum);
        QFETCH(QSize, workArea);
        QFETCH(QSize, opened);
        QCOMPARE(openingSize(minimum, workArea), opened);
    }

    void baseCatalogue_data()
    {
        QTest::addColumn<QString>("inDocuments");
        QTest::addColumn<QString>("inProgram");
        QTest::addColumn<bool>("written"); // an empty hdfilm.dat appears in documents
        QTest::newRow("fresh folders") << QString() << QString() << true;
        QTest::newRow("documents has one") << QStringLiteral("hdfilm.dat") << QString() << false;
        QTest::newRow("program folder has one") << QString() << QStringLiteral("hdfilm.dat") << false;
        // A catalogue under the older name hdfilm.txt also counts as present and prevents the
        // empty file.
        QTest::newRow("program folder has the old name") << QString() << QStringLiteral("hdfilm.txt") << false;
    }
    void baseCatalogue()
    {
        QFETCH(QString, inDocuments);
        QFETCH(QString, inProgram);
        QFETCH(bool, written);
        // Inside this test, program is a folder and hides the function of that name.
        QTemporaryDir docs, program;
        const QByteArray kept("1\t2\r\n");
        // The file is closed when the lambda returns, so its bytes are on disk before
        // ensureBaseCatalogue() looks.
        auto put = [&](const QTemporaryDir &dir, const QString &name) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kept);
        };
        if (!inDocuments.isEmpty())
            put(docs, inDocuments);
        if (!inProgram.isEmpty())
            put(program, inProgram);
        // True is expected in every row, also when there was nothing to write.
        QVERIFY(ensureBaseCatalogue(docs.path(), program.path()));
        QFile base(docs.filePath(QStringLiteral("hdfilm.dat")));
        if (written) {
            QVERIFY(base.exists());
            QCOMPARE(base.size(), 0);
        } else if (!inDocuments.isEmpty()) {
            QVERIFY(base.open(QIODevice::ReadOnly));
            QCOMPARE(base.readAll(), kept); // an existing catalogue is never touched
        } else {
            QVERIFY(!base.exists()); // the start moves the program folder's file over
        }
    }
};

CORVALA_TEST_CLASS(TestSingleInstance)
CORVALA_TEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
