#pragma once
// What every workflow shares besides MainState: the worker host and how a
// workflow's steps reach the interface thread, the server's addresses, the
// HTTP settings of the run, the time-outs, the clock, the version list last
// downloaded, the few values of a member session the window does not keep,
// and the outside actions (starting the upgrader copy) that tests replace.
#include "core/catalogue/version_list.h"
#include "core/exchange/http_client.h"
#include "core/exchange/page_exchange.h"
#include "core/exchange/server_paths.h"
#include "core/exchange/worker_host.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace corvala {

class MainState;

// The time-outs of the exchanges; tests shorten them.
struct ExchangeTimeouts {
    int pageMs = 15000;          // every page and most answers
    int formAnswerMs = 120000;   // the catalogue and star form answers
    int downloadMs = 120000;     // plain files: version list, filter list
    int starWorkerDelayMs = 100; // the star worker's pause before it starts
};

// Copies the running program to copyPath and starts the copy with the
// arguments. True when the copy was started.
using UpgradeLauncher =
    std::function<bool(const QString &programFile, const QString &copyPath, const QStringList &arguments)>;

// The real launcher: copy (replacing an earlier copy of ours) and start
// detached, no shell. Nothing is started when the copy could not be made
// fresh, so a file someone else left under that name never runs.
bool launchUpgraderCopy(const QString &programFile, const QString &copyPath, const QStringList &arguments);

class WorkflowContext {
public:
    using Worker = std::function<void(PageExchange &)>;
    using Step = std::function<void()>;

    // The server's paths are the state's; the build values and the data
    // folder come from state.config().
    WorkflowContext(MainState &state, WorkerHost &host);

    MainState &state;
    WorkerHost &host;
    // Fixed for the run: workers read them on their own threads.
    const ServerPaths &paths;
    const QString documentsFolder;
    const int programVersion;

    // The program's per-user data folder: the key of the stored password
    // digest lives there (see DigestProtector).
    QString dataFolder;

    // Template for every worker's HTTP client; the host's abort flag and a
    // cookie store shared by the whole run are filled in.
    HttpOptions http;
    ExchangeTimeouts timeouts;

    // Seconds since 1970-01-01 00:00 UTC; the system clock when unset.
    std::function<qint64()> now;

    // The running program and the temporary folder the upgrader copy goes to.
    QString programFile;
    QString tempFolder;
    UpgradeLauncher launchUpgrader = launchUpgraderCopy;

    // Starts a member worker in place of the host (tests count them); unset:
    // the worker runs on the host with a PageExchange of its own.
    std::function<void(Worker)> startWorker;

    // The order-state refresh the handshake starts at its end; unset =
    // nothing to start.
    std::function<void()> startOrderStateRefresh;

    // The version list last downloaded (interface thread).
    ServerVersionList serverVersions;

    // The digest of the new password between the password dialog and the
    // server's confirmation.
    QString newPasswordDigest;

    // Hand a step to the interface thread and wait for it (see
    // WorkerHost::onUi). False when the window is closing and the step did
    // not run: the worker then ends.
    bool onUi(const Step &step) { return host.onUi(step); }

    // Starts a member worker with a PageExchange of its own.
    void start(Worker worker);

    qint64 currentTime() const;

    // A PageExchange of the worker's own.
    std::unique_ptr<PageExchange> newPageExchange() const;

    // "<documents>/<name>".
    QString documentsFile(const QString &name) const;

    // Held while a plain file is downloaded into its fixed temporary name and
    // read, so two workers never share that file.
    std::mutex tempFileLock;
};

} // namespace corvala
