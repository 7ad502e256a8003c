#pragma once
// An online start against corvala-shopd: a MainState over a temporary
// documents folder, the recording UiPort, a worker host and the exchange
// context, with short time-outs.

#include "shopd_runner.h"

#include "core/workflows/workflow_context.h"
#include "core/exchange/worker_host.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/startup_handshake.h"
#include "support/fake_ui_port.h"
#include "core/mainwindow/main_state.h"
#include "core/shell/settings_file.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

namespace corvala::testing {

// Starts the server; a failure is logged with its reason.
inline bool startShop(corvala::test::ShopdRunner &shop) {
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

class OnlineStart {
public:
  explicit OnlineStart(const QString &baseUrl, int proxyId = 800001, bool synchronous = true) {
    config.documentsFolder = docs.path();
    config.programFolder = program.path();
    config.baseUrl = baseUrl;
    config.offline = false;
    config.proxyId = proxyId;
    state = std::make_unique<MainState>(config, ui);
    host = std::make_unique<WorkerHost>(state.get(), synchronous);
    ctx = std::make_unique<WorkflowContext>(*state, *host);
    ctx->timeouts.pageMs = 2000;
    ctx->timeouts.formAnswerMs = 30000;
    ctx->timeouts.downloadMs = 30000;
    ctx->timeouts.starWorkerDelayMs = 0;
    ctx->programFile = program.filePath(QStringLiteral("corvala"));
    ctx->tempFolder = temp.path();
    ctx->launchUpgrader = [this](const QString &p, const QString &c, const QStringList &a) {
      launches.append({p, c, a});
      return true;
    };
    QObject::connect(host.get(), &WorkerHost::workerFinished,
                     [this](const QString &name, int result) { results.insert(name, result); });
    controller = std::make_unique<MainController>(*ctx);
    // The member side's order-state refresh is not part of these runs.
    ctx->startOrderStateRefresh = nullptr;
  }
  ~OnlineStart() {
    host->joinAll();
    controller.reset();
    ctx.reset();
    host.reset();
    state.reset();
  }

  QString docFile(const QString &name) const { return docs.filePath(name); }
  SettingsFile settings() const { return SettingsFile(docFile(QStringLiteral("hdconfig.ini"))); }

  // Copies files (name -> bytes) into the documents folder.
  void seed(const QMap<QString, QByteArray> &files) {
    for (auto it = files.begin(); it != files.end(); ++it) {
      QFile f(docFile(it.key()));
      if (f.open(QIODevice::WriteOnly))
        f.write(it.value());
    }
  }
  QByteArray bytes(const QString &name) const {
    QFile f(docFile(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Runs the window's start; with a synchronous host every worker has ended
  // on return.
  void start() { controller->start(); }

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
