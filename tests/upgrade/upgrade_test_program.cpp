// A program that starts like Corvala does in upgrade mode: "--version" prints
// its version, an argument holding "AutoUpgrade" runs the upgrade window for
// the folder that follows "-AutoUpgrade-". The shop's address, the key and
// the proxy id come from the environment the test starts it with, and the
// closing message is answered and appended to CORVALA_TEST_LOG, so the test
// can read what the user would have seen.
#include "gui/workflows/upgrade_mode.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void appendLog(const QString &line)
{
    QFile log(qEnvironmentVariable("CORVALA_TEST_LOG"));
    if (!log.fileName().isEmpty() && log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Corvala %d\n", CORVALA_TEST_PROGRAM_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QString target;
    for (const QString &arg : app.arguments().mid(1)) {
        const qsizetype at = arg.indexOf(QStringLiteral("AutoUpgrade"), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            target = arg.mid(at);
            target.remove(QStringLiteral("AutoUpgrade-"), Qt::CaseInsensitive);
            break;
        }
    }
    if (target.isEmpty())
        return 3;

    corvala::upgrade::UpgradeSettings settings;
    settings.baseUrl = qEnvironmentVariable("CORVALA_TEST_BASE_URL");
    settings.publicKeyHex = qEnvironmentVariable("CORVALA_TEST_PUBLIC_KEY");
    settings.proxyId = qEnvironmentVariableIntValue("CORVALA_TEST_PROXY_ID");
    if (settings.proxyId == 0)
        settings.proxyId = 800001;

    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            appendLog(QStringLiteral("message|%1|%2").arg(box->windowTitle(), box->text()));
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(50);
    const int code = corvala::runUpgradeMode(target, settings);
    appendLog(QStringLiteral("exit|%1").arg(code));
    return code;
}
