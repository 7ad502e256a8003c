// A start without a display: the real program says in one line what is
// missing and what to do, and ends with its documented exit code instead of
// the toolkit's plugin message and an abort.
#include "gui/shell/window_system.h"
#include "support/test_runner.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace corvala;

namespace {

// Variables to set, by name.
using Variables = QMap<QString, QString>;

QString program()
{
    return QStringLiteral(CORVALA_BINARY_DIR "/src/app/corvala");
}

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

Run runCorvala(const QStringList &arguments, const Variables &set, const QStringList &unset)
{
    QTemporaryDir docs;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : unset)
        env.remove(name);
    for (auto it = set.constBegin(); it != set.constEnd(); ++it)
        env.insert(it.key(), it.value());
    // Nothing of the start after the window system may be reached: no shop
    // answers on port 1 and the documents folder is a fresh one.
    env.insert(QStringLiteral("CORVALA_SHOP_HOST"), QStringLiteral("127.0.0.1:1"));
    env.insert(QStringLiteral("CORVALA_DOCUMENTS_DIR"), docs.path());
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program(), arguments);
    Run run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitCode();
    run.status = p.exitStatus();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace

class TestNoDisplay : public QObject {
    Q_OBJECT

private slots:
    void withoutDisplay_data()
    {
        QTest::addColumn<Variables>("set");
        QTest::addColumn<QStringList>("unset");
        QTest::addColumn<QString>("named");

        const QStringList all{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                              QStringLiteral("QT_QPA_PLATFORM")};
        QTest::newRow("nothing named") << Variables{} << all << QStringLiteral("DISPLAY");
        QTest::newRow("X platform asked for, no DISPLAY")
            << Variables{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}} << all
            << QStringLiteral("DISPLAY is not set");
        // No X server listens on display 987 here.
        QTest::newRow("a display that does not answer")
            << Variables{{QStringLiteral("DISPLAY"), QStringLiteral(":987")}} << all
            << QStringLiteral("\":987\" does not answer");
    }
    void withoutDisplay()
    {
        QFETCH(Variables, set);
        QFETCH(QStringList, unset);
        QFETCH(QString, named);

        const Run run = runCorvala({}, set, unset);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, kExitNoDisplay);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1, qPrintable(run.err));
        QVERIFY2(lines.first().startsWith(QLatin1String("corvala: no display")), qPrintable(run.err));
        QVERIFY2(lines.first().contains(named), qPrintable(run.err));
        QVERIFY2(lines.first().contains(QLatin1String("set DISPLAY")), qPrintable(run.err));
        QVERIFY2(lines.first().contains(QLatin1String("xvfb-run")), qPrintable(run.err));
    }

    // The help text, printed without any display, documents the exit code.
    void helpNamesTheExitCode()
    {
        const Run run =
            runCorvala({QStringLiteral("--help")}, {}, {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("%1 = no display").arg(kExitNoDisplay)), qPrintable(run.out));
    }

    // A platform that needs no display is left to the toolkit.
    void platformsWithoutDisplayPass()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QVERIFY(missingDisplayReason(env).isEmpty());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        QVERIFY(missingDisplayReason(env).isEmpty());
    }
};

CORVALA_TEST_CLASS(TestNoDisplay)
CORVALA_TEST_GUILESS_MAIN(TestNoDisplay)

#include "test_no_display.moc"
