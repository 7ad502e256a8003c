/*
 * Relays between the window and the core state without keeping a copy: the getters read the state
 * at the moment of the call, and the constructor passes the state's signals on as this object's
 * own. A listener hears that something changed and then asks the matching getter for the value.
 */
#include "gui/mainwindow/store_binding.h"

#include "core/mainwindow/main_state.h"

namespace corvala {

// Only a reference is kept, so state must outlive this object.
StoreBinding::StoreBinding(MainState &state, QObject *parent) : QObject(parent), m_state(state)
{
    ControlStore &store = state.controls();
    connect(&store, &ControlStore::controlChanged, this, &StoreBinding::controlChanged);
    connect(&store, &ControlStore::gaugeChanged, this, &StoreBinding::gaugeChanged);
    connect(&store, &ControlStore::titleChanged, this, &StoreBinding::titleChanged);
    connect(&store, &ControlStore::timerChanged, this, &StoreBinding::timerChanged);
    connect(&store, &ControlStore::progressChanged, this, &StoreBinding::progressChanged);
    connect(&state.status(), &StatusTips::changed, this, &StoreBinding::statusChanged);
    // The panel state crosses as a plain int, so this signal needs a lambda where the others
    // connect directly; a receiver gets the number behind the PanelState value.
    connect(&state, &MainState::panelLayoutRequested, this,
            [this](PanelState panel) { emit panelLayoutRequested(int(panel)); });
    connect(&state, &MainState::detailPaneChanged, this, &StoreBinding::detailPaneChanged);
    connect(&state, &MainState::invalidated, this, &StoreBinding::invalidated);
    connect(&state, &MainState::dataChanged, this, &StoreBinding::dataChanged);
}

ControlState StoreBinding::control(int id) const
{
    return m_state.controls().control(id);
}

GaugeState StoreBinding::gauge(int id) const
{
    return m_state.controls().gauge(id);
}

QString StoreBinding::title() const
{
    return m_state.controls().windowTitle();
}

bool StoreBinding::timerRunning(int id) const
{
    return m_state.controls().timerRunning(id);
}

int StoreBinding::progressPosition() const
{
    return m_state.controls().progressPosition();
}

bool StoreBinding::progressVisible() const
{
    return m_state.controls().progressVisible();
}

QStringList StoreBinding::statusParts() const
{
    return m_state.status().parts();
}

} // namespace corvala
