#pragma once
// An online start against corvala-shopd: a MainState over a temporary
// documents folder, the recording UiPort, a worker host and the exchange
// context, with short time-outs.

#include "support/shopd_runner.h"

#include "core/exchange/worker_host.h"
#include "core/mainwindow/main_state.h"
#include "core/shell/settings_file.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/startup_handshake.h"
#include "core/workflows/workflow_context.h"
#include "support/fake_ui_port.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

namespace corvala::testing {

// Starts the server; a failure is logged with its reason.
inline bool startShop(corvala::testing::ShopdRunner &shop)
{
    QString error;
    if (!shop.start(&error)) {
        qWarning("corvala-shopd: %s", qPrintable(error));
        return false;
    }
    return true;
}

struct UpgradeLaunch {
    QString programFile;
    QString copyPath;
    QStringList arguments;
};

// How an OnlineStart runs. The defaults suit a workflow test: workers on the
// test's thread, short time-outs, a program file that does not exist and an
// upgrade launcher that only records what it was asked to start.
struct OnlineStartOptions {
    int proxyId = 800001;
    bool synchronous = true;
    // The running program's file and the temporary folder of the upgrade
    // hand-over; empty: "corvala" in a temporary program folder, and a
    // temporary folder of the fixture's own.
    QString programFile = {};
    QString tempFolder = {};
    int pageMs = 2000;
    int answerMs = 30000; // form answers and downloads
    // Start the upgrade copy for real instead of recording the launch.
    bool launchUpgrader = false;
};

class OnlineStart {
public:
    explicit OnlineStart(const QString &baseUrl, int proxyId = 800001, bool synchronous = true)
        : OnlineStart(baseUrl, OnlineStartOptions{.proxyId = proxyId, .synchronous = synchronous})
    {}

    OnlineStart(const QString &baseUrl, const OnlineStartOptions &options)
    {
        const QString programFile =
            options.programFile.isEmpty() ? program.filePath(QStringLiteral("corvala")) : options.programFile;
        config.documentsFolder = docs.path();
        config.programFolder = QFileInfo(programFile).absolutePath();
        config.baseUrl = baseUrl;
        config.offline = false;
        config.proxyId = options.proxyId;
        state = std::make_unique<MainState>(config, ui);
        host = std::make_unique<WorkerHost>(state.get(), options.synchronous);
        ctx = std::make_unique<WorkflowContext>(*state, *host);
        ctx->timeouts.pageMs = options.pageMs;
        ctx->timeouts.formAnswerMs = options.answerMs;
        ctx->timeouts.downloadMs = options.answerMs;
        ctx->timeouts.starWorkerDelayMs = 0;
        ctx->programFile = programFile;
        ctx->tempFolder = options.tempFolder.isEmpty() ? temp.path() : options.tempFolder;
        if (!options.launchUpgrader) {
            ctx->launchUpgrader = [this](const QString &p, const QString &c, const QStringList &a) {
                launches.append({p, c, a});
                return true;
            };
        }
        QObject::connect(host.get(), &WorkerHost::workerFinished,
                         [this](const QString &name, int result) { results.insert(name, result); });
        controller = std::make_unique<MainController>(*ctx);
        // The member side's order-state refresh is not part of these runs.
        ctx->startOrderStateRefresh = nullptr;
    }
    ~OnlineStart()
    {
        host->joinAll();
        controller.reset();
        ctx.reset();
        host.reset();
        state.reset();
    }

    QString docFile(const QString &name) const { return docs.filePath(name); }
    SettingsFile settings() const { return SettingsFile(docFile(QStringLiteral("hdconfig.ini"))); }

    // Copies files (name -> bytes) into the documents folder.
    void seed(const QMap<QString, QByteArray> &files)
    {
        for (auto it = files.begin(); it != files.end(); ++it)
            writeBytes(docFile(it.key()), it.value());
    }
    QByteArray bytes(const QString &name) const { return readBytes(docFile(name)); }

    // Runs the window's start; with a synchronous host every worker has ended
    // on return.
    void start() { controller->start(); }

    // A fresh installation (an empty base catalogue) that fetches the whole
    // catalogue from the shop, with time-outs that give a loaded machine and
    // a sanitised build time for the catalogue answer: for tests about what
    // the catalogue then does, not about time-outs.
    void startFromEmptyCatalogue()
    {
        ctx->timeouts.pageMs = 30000;
        ctx->timeouts.formAnswerMs = 120000;
        ctx->timeouts.downloadMs = 30000;
        seed({{QStringLiteral("hdfilm.dat"), QByteArray()}});
        start();
    }

    QTemporaryDir docs, program, temp;
    MainConfig config;
    FakeUiPort ui;
    std::unique_ptr<MainState> state;
    std::unique_ptr<WorkerHost> host;
    std::unique_ptr<WorkflowContext> ctx;
    std::unique_ptr<MainController> controller;
    QList<UpgradeLaunch> launches;
    QMap<QString, int> results; // worker name -> result
};

} // namespace corvala::testing
