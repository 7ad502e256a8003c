#pragma once
// The main window's controller: what a command, a key, a combo, a switch or
// a timer of the window does, and the start sequence. Commands that only
// change the window state go to MainState's operations; commands that talk
// to the shop server start their workflows here directly.
#include <QObject>

#include <functional>

namespace corvala {

class MainState;
class WorkflowContext;

class MainController : public QObject {
    Q_OBJECT
public:
    // ctx (and its state) must outlive the controller and every worker it
    // starts; the window's worker host joins them.
    explicit MainController(WorkflowContext &ctx, QObject *parent = nullptr);

    MainState &state() const { return m_state; }

    // The start: the window's initial values, then the start-up handshake on
    // a worker when the server answered the probe, or the start from the
    // caches when it did not; then the contact and QR-code side pages.
    void start();

    void onCommand(int id);
    // Enter: focusId is the control holding the keyboard focus.
    void onEnter(int focusId);
    void onComboSelChange(int id);
    void onCheckBoxClicked(int id);
    void onTimer(int id);
    // A double click on row of the order history browses that order.
    void onHistoryRowActivated(int row);

    // What an online start runs: the start-up handshake on a worker. Tests
    // that bring their own server conversation replace it.
    std::function<void()> onlineStart;

private:
    void startHandshake();
    void startOrderStateRefresh();

    WorkflowContext &m_ctx;
    MainState &m_state;
};

} // namespace corvala
