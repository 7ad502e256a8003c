#pragma once
// A main window state wired to the member code, a temporary documents folder
// and data folder, and corvala-shopd with a fresh database.

#include "support/shopd_runner.h"

#include "core/exchange/worker_host.h"
#include "core/mainwindow/main_state.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/workflow_context.h"
#include "support/fake_ui_port.h"
#include "support/file_bytes.h"

#include <QTemporaryDir>

#include <memory>

namespace corvala::testing {

struct MemberFixture {
    enum class Build {
        MainShop,
        AgentWithCards,
        AgentWithoutCards
    };

    QTemporaryDir docs;
    QTemporaryDir data;
    corvala::testing::ShopdRunner shop{[] {
        corvala::testing::ShopdRunner::Options o;
        o.catalogue = 200;
        return o;
    }()};
    FakeUiPort ui;
    std::unique_ptr<MainState> state;
    // Workers run at once on the test's thread.
    std::unique_ptr<WorkerHost> host;
    std::unique_ptr<WorkflowContext> context;
    std::unique_ptr<MainController> controller;
    qint64 now = 1765000000; // the clock the member code sees

    // Starts the server. Files may then be prepared before open().
    bool start(QString *error);
    // Builds the state as the start leaves it: settings read, shop details,
    // disk sizes 500G/1000G/2000G (the last chosen), films 1001..1200 of
    // 10.00G each, the personal record applied and the history filled.
    void open(Build build = Build::MainShop, bool offline = false);

    QString docFile(const QString &name) const;
    QString personalPath() const;
    QString defaultRecordPath() const;
    QString memberRecordPath(const QString &card) const;

    static QString readValue(const QString &file, const QString &section, const QString &key);
    static void writeValue(const QString &file, const QString &section, const QString &key, const QString &value);

    // Types the card and password and presses the login button.
    void login(const QString &card, const QString &password);
};

} // namespace corvala::testing
