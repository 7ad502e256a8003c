#include "gui/mainwindow/store_binding.h"

#include "core/mainwindow/main_state.h"

namespace corvala {

StoreBinding::StoreBinding(MainState &state, QObject *parent) : QObject(parent), m_state(state) {
  connect(&state, &MainState::controlChanged, this, &StoreBinding::controlChanged);
  connect(&state, &MainState::gaugeChanged, this, &StoreBinding::gaugeChanged);
  connect(&state, &MainState::titleChanged, this, &StoreBinding::titleChanged);
  connect(&state, &MainState::timerChanged, this, &StoreBinding::timerChanged);
  connect(&state, &MainState::progressChanged, this, &StoreBinding::progressChanged);
  connect(&state.status, &StatusTips::changed, this, &StoreBinding::statusChanged);
  connect(&state, &MainState::panelLayoutRequested, this, &StoreBinding::panelLayoutRequested);
  connect(&state, &MainState::detailPaneChanged, this, &StoreBinding::detailPaneChanged);
  connect(&state, &MainState::invalidated, this, &StoreBinding::invalidated);
  connect(&state, &MainState::dataChanged, this, &StoreBinding::dataChanged);
}

ControlState StoreBinding::control(int id) const {
  return m_state.control(id);
}

GaugeState StoreBinding::gauge(int id) const {
  return m_state.gauge(id);
}

QString StoreBinding::title() const {
  return m_state.windowTitle();
}

bool StoreBinding::timerRunning(int id) const {
  return m_state.timerRunning(id);
}

int StoreBinding::progressPosition() const {
  return m_state.progressPosition();
}

bool StoreBinding::progressVisible() const {
  return m_state.progressVisible();
}

QStringList StoreBinding::statusParts() const {
  return m_state.status.parts();
}

void StoreBinding::timerFired(int id) {
  m_state.onTimer(id);
}

} // namespace corvala
