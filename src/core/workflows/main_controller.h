#pragma once
// The main window's controller, the one way the window's input reaches the
// core: what a command, a key, a combo, a switch, a timer, a resize, a list
// (links, selection changes, ticks, activation) and the search options
// window's OK do, and the start sequence. Input that only changes the window
// state goes to one MainState (or selection) operation; input that talks to
// the shop server starts its workflow.
#include "core/listctrl/list_types.h"
#include "core/selection/search_options.h"

#include <QObject>

#include <functional>

namespace corvala {

class MainState;
class WorkflowContext;

class MainController : public QObject {
    Q_OBJECT
public:
    // ctx (and its state) must outlive the controller and every worker it
    // starts; the window's worker host joins them. The controller listens to
    // the state's three lists from here on: their links, selection changes,
    // ticks and activations come to it, with a window or without.
    explicit MainController(WorkflowContext &ctx, QObject *parent = nullptr);
    ~MainController() override;

    MainState &state() const { return m_state; }

    // The region, genre and format choice every search options window shares
    // for the whole run.
    SearchOptionChoice &searchChoice() { return m_searchChoice; }

    // The start: the window's initial values, then the start-up handshake on
    // a worker when the server answered the probe, or the start from the
    // caches when it did not; then the contact and QR-code side pages.
    void start();

    void onCommand(int id);
    // Enter: focusId is the control holding the keyboard focus.
    void onEnter(int focusId);
    // A combo's entry was chosen: index, or the model's current entry.
    void onComboSelChange(int id, int index);
    void onComboSelChange(int id);
    void onCheckBoxClicked(int id);
    void onTimer(int id);
    // Idle processing: the selection buttons' captions and states.
    void onIdle();
    // The mouse came over a control: the fill and list buttons explain itself in the
    // status bar's tip part.
    void onControlHovered(int id);
    // The window's size changed; the film list is this wide now.
    void onResized(int filmListWidth);
    // OK in a search options window: the films of the shared choice.
    void onSearchOptionsConfirmed();

    // The lists: a link or a selection change of the film list or the related
    // list, a tick of either, an activated row of the order history.
    void onListNotify(const ListNotifyInfo &info);
    void onFilmTick(int row, TickNotify notify);
    void onRelatedTick(int row, TickNotify notify);
    void onHistoryRowActivated(int row);

    // What an online start runs: the start-up handshake on a worker. Tests
    // that bring their own server conversation replace it.
    std::function<void()> onlineStart;

private:
    void startHandshake();
    void startOrderStateRefresh();

    // What the window's input changes besides a tick ends the offer to undo
    // the last disk fill: another filter, a keyword search, search options.
    void endDiskFillUndo();

    WorkflowContext &m_ctx;
    MainState &m_state;
    SearchOptionChoice m_searchChoice;
    // Set while the disk fill ticks or unticks its own rows: those ticks are
    // the fill's, not the customer's.
    bool m_fillTicking = false;
};

} // namespace corvala
