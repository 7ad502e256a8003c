#pragma once
// What the exchange workers share besides MainState: the server's addresses,
// the HTTP settings of the run, the time-outs, the version list last
// downloaded, and the few outside actions (starting the upgrader copy,
// starting the order-state refresh) that callers and tests replace.
#include "core/exchange/http_client.h"
#include "core/exchange/server_paths.h"
#include "core/exchange/worker_host.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace corvala {

class MainState;
class PageExchange;

// The time-outs of the exchanges; tests shorten them.
struct ExchangeTimeouts {
  int pageMs = 15000;         // every page and most answers
  int formAnswerMs = 120000;  // the catalogue and star form answers
  int downloadMs = 120000;    // plain files: version list, filter list
  int starWorkerDelayMs = 100; // the star worker's pause before it starts
};

// The server's version list: film id -> version (the first line of an id
// wins) and every id listed.
struct ServerVersionList {
  std::map<int, int> versions;
  std::set<int> ids;
};

// Copies the running program to copyPath and starts the copy with the
// arguments. True when the copy was started.
using UpgradeLauncher =
    std::function<bool(const QString &programFile, const QString &copyPath, const QStringList &arguments)>;

// The real launcher: copy (replacing an earlier copy of ours) and start
// detached, no shell. Nothing is started when the copy could not be made
// fresh, so a file someone else left under that name never runs.
bool launchUpgraderCopy(const QString &programFile, const QString &copyPath, const QStringList &arguments);

class ExchangeContext {
public:
  // Paths and build values come from state.config().
  ExchangeContext(MainState &state, WorkerHost &host);

  MainState &state;
  WorkerHost &host;
  const ServerPaths paths;
  const QString documentsFolder;
  const int programVersion;

  // Template for every worker's HTTP client; the host's abort flag and a
  // cookie store shared by the whole run are filled in.
  HttpOptions http;
  ExchangeTimeouts timeouts;

  // The running program and the temporary folder the upgrader copy goes to.
  QString programFile;
  QString tempFolder;
  UpgradeLauncher launchUpgrader = launchUpgraderCopy;

  // The order-state refresh started at the end of the handshake (it belongs
  // to the member code); unset = nothing to start.
  std::function<void()> startOrderStateRefresh;

  // The version list last downloaded (interface thread).
  ServerVersionList serverVersions;

  // Hand a step to the interface thread (see WorkerHost::onUi).
  bool onUi(const std::function<void()> &step) { return host.onUi(step); }

  // A PageExchange of the worker's own.
  std::unique_ptr<PageExchange> newPageExchange() const;

  // "<documents>/<name>".
  QString documentsFile(const QString &name) const;

  // Held while a plain file is downloaded into its fixed temporary name and
  // read, so two workers never share that file.
  std::mutex tempFileLock;
};

// Wires the start-up handshake and the star worker into MainState's start
// (MainState::kStartHandshake and kStartStarWorker). ctx must outlive the
// state's start and every worker (the host joins them).
void installExchangeWorkers(ExchangeContext &ctx);

} // namespace corvala
