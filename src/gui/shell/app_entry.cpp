/*
 * Takes the program from its arguments to its exit code. Help and version are answered first; then
 * come the application object, the run settings and the server probe, whose address serves both
 * the upgrade mode and the main window. The start switches decide whether the run upgrades, only
 * cleans up, or goes on to claim the single instance and open the window. The usage text lists the
 * exit codes, so a changed return value here needs a change there too.
 */
#include "gui/shell/app_entry.h"

#include "core/exchange/exchange_log.h"
#include "core/exchange/http_client.h"
#include "core/exchange/probe.h"
#include "core/shell/command_line.h"
#include "gui/common/app_icon.h"
#include "gui/common/message_box.h"
#include "gui/mainwindow/main_dlg.h"
#include "gui/shell/opening_size.h"
#include "gui/shell/qt_translations.h"
#include "gui/shell/run_settings.h"
#include "gui/shell/single_instance.h"
#include "gui/shell/window_system.h"
#include "gui/workflows/upgrade_mode.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace corvala {

namespace {

// This is a printf format with one %s, filled with the built-in shop host. A literal percent sign
// added to the text must be written as %%.
const char kUsage[] = "Usage: corvala [--help | --version]\n"
                      "\n"
                      "Corvala, the film shop's selection client. Without arguments it opens the\n"
                      "main window; a second start on the same desktop raises the first window.\n"
                      "\n"
                      "Environment:\n"
                      "  CORVALA_SHOP_HOST      shop server as host or host:port (default: %s);\n"
                      "                         https is tried first, then http\n"
                      "  CORVALA_DOCUMENTS_DIR  folder for the catalogue caches, settings and the\n"
                      "                         personal record (default: your documents folder)\n"
                      "\n"
                      "Exit codes: 1 = closed with OK or another instance was raised, 2 = closed\n"
                      "with Cancel (Esc or the close box), 0 = the window could not start,\n"
                      "3 = no display to open the window on (set DISPLAY, or run under xvfb-run).\n";

QString versionText(const BuildValues &build)
{
    return QStringLiteral("corvala %1 (program version %2, shop build %3)")
        .arg(QStringLiteral(CORVALA_VERSION_TEXT))
        .arg(build.programVersion)
        .arg(build.proxyId);
}

} // namespace

int runCorvala(int argc, char **argv, const BuildValues &build)
{
    // Runs before the application object exists, so both switches work without a display. The
    // first of the two on the command line wins; other arguments are passed over here and parsed
    // further down.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(kUsage, build.shopHost);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", qPrintable(versionText(build)));
            return 0;
        }
    }

    // The page views share one graphics context with the window; the engine
    // needs this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Declared before the window, the instance marker and the translator, so it is destroyed after
    // them; they need a living application object.
    const std::unique_ptr<QApplication> app = createApplication(argc, argv);
    if (!app)
        return kExitNoDisplay;
    QApplication::setWindowIcon(appIcon());
    QApplication::setApplicationName(QStringLiteral("corvala"));
    QApplication::setApplicationVersion(QStringLiteral(CORVALA_VERSION_TEXT));
    // installTranslator does not take ownership, so the translator has to live in this function
    // until the event loop has ended.
    QTranslator qtChinese;
    if (loadQtChineseTranslations(qtChinese))
        QApplication::installTranslator(&qtChinese);
    else
        std::fprintf(stderr, "corvala: Qt's Chinese translations were not found in %s\n",
                     qPrintable(qtTranslationsFolder()));
    ExchangeLog::setGlobal(std::make_shared<ExchangeLog>(ExchangeLog::defaultFilePath()));

    RunSettings run;
    QString error;
    // Unusable settings end the run before any contact with the server; 0 is the code the usage
    // text gives for a window that could not start.
    if (!RunSettings::load(QProcessEnvironment::systemEnvironment(), QString::fromUtf8(build.shopHost), &run, &error)) {
        std::fprintf(stderr, "corvala: %s\n", qPrintable(error));
        return 0;
    }

    // The probe comes first, also in upgrade mode, which downloads from the
    // server it finds.
    HttpOptions http;
    // The same options, with this user agent, serve the probe and later the upgrade.
    http.userAgent = HttpClient::userAgentFor(build.programVersion);
    const ProbeResult probe = probeServer(run.shopHost, http);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const StartSwitches switches = parseStartSwitches(joinArguments(arguments));
    switch (switches.mode) {
    // Returns before the single-instance claim, so an upgrade neither raises a running window nor
    // is stopped by one.
    case StartMode::Upgrade: {
        upgrade::UpgradeSettings settings;
        settings.baseUrl = probe.baseUrl;
        settings.proxyId = build.proxyId;
        settings.mainShopId = build.mainShopId;
        settings.publicKeyHex = QString::fromLatin1(build.upgradePublicKey);
        settings.http = http;
        return runUpgradeMode(switches.targetFolder, settings);
    }
    // Cleans up and ends without a window, unlike the next case, which cleans up and then starts
    // normally.
    case StartMode::CleanFailed:
        cleanLeftovers(switches.mode, run.programFolder);
        return 0;
    case StartMode::CleanTemp:
        cleanLeftovers(switches.mode, run.programFolder);
        break;
    case StartMode::Normal:
        break;
    }

    // Lives until the event loop ends, because its signal brings later starts to this window.
    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Outcome::OtherRaised:
        return 1;
    case SingleInstance::Outcome::Failed:
        // Without the marker the program still runs; a second window is the
        // lesser evil than none.
        std::fprintf(stderr, "corvala: cannot set up the single-instance marker %s\n", qPrintable(instance.name()));
        break;
    case SingleInstance::Outcome::First:
        break;
    }

    MainConfig config;
    config.documentsFolder = run.documentsFolder;
    config.programFolder = run.programFolder;
    config.dataFolder = run.dataFolder;
    config.baseUrl = probe.baseUrl;
    // Any probe result other than online counts as offline.
    config.offline = probe.connectivity != kConnectivityOnline;
    config.proxyId = build.proxyId;
    config.mainShopId = build.mainShopId;
    config.programVersion = build.programVersion;
    config.defaultMemberPassword = QString::fromUtf8(build.defaultMemberPassword);

    CMainDlg window(config);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window] {
        if (window.isClosing())
            return;
        // show() alone would leave a minimised window minimised, so it is restored first.
        if (window.isMinimized())
            window.showNormal();
        window.show();
        window.raise();
        window.activateWindow();
    });
    // The code the window finishes with becomes the result of exec() and so the program's exit
    // code.
    QObject::connect(&window, &CMainDlg::finished, app.get(), [](int code) { QCoreApplication::exit(code); });
    if (const QScreen *screen = window.screen())
        window.resize(openingSize(window.minimumSize(), screen->availableGeometry().size()));
    // start() runs before the window is first shown; if the window is already closing afterwards,
    // it is not put on screen.
    window.start();
    if (!window.isClosing()) {
        window.show();
        window.raise();
        window.activateWindow();
    }
    return QApplication::exec();
}

} // namespace corvala
