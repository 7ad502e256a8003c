/*
 * Keeps the state of controls, gauges, timers, progress and title, and announces changes by
 * signal. Control and gauge setters compare with the stored value first and stay silent when
 * nothing differs. The new value is stored before the signal goes out, so a slot that reads it
 * back sees the new state.
 */
#include "core/mainwindow/control_store.h"

namespace corvala {

ControlStore::ControlStore(QObject *parent) : QObject(parent) {}

void ControlStore::setWindowTitle(const QString &title)
{
    m_title = title;
    emit titleChanged(title);
}

ControlState ControlStore::control(int id) const
{
    // An id never set reads as the default state, and no entry is added for it.
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? ControlState{} : it->second;
}

void ControlStore::setEnabled(int id, bool enabled)
{
    // A new id gets a default entry here, so setting it to the default value emits nothing.
    ControlState &c = m_controls[id];
    if (c.enabled == enabled)
        return;
    c.enabled = enabled;
    emit controlChanged(id);
}

void ControlStore::setVisible(int id, bool visible)
{
    ControlState &c = m_controls[id];
    if (c.visible == visible)
        return;
    c.visible = visible;
    emit controlChanged(id);
}

void ControlStore::setChecked(int id, int checked)
{
    ControlState &c = m_controls[id];
    if (c.checked == checked)
        return;
    c.checked = checked;
    emit controlChanged(id);
}

void ControlStore::setCaption(int id, const QString &caption)
{
    ControlState &c = m_controls[id];
    if (c.caption == caption)
        return;
    c.caption = caption;
    emit controlChanged(id);
}

GaugeState ControlStore::gauge(int id) const
{
    const auto it = m_gauges.find(id);
    return it == m_gauges.end() ? GaugeState{} : it->second;
}

void ControlStore::setGauge(int id, const GaugeState &gauge)
{
    GaugeState &g = m_gauges[id];
    if (g == gauge)
        return;
    g = gauge;
    emit gaugeChanged(id);
}

void ControlStore::startTimer(int id)
{
    // Starting a running timer inserts nothing and so sends no second signal.
    if (m_timers.insert(id).second)
        emit timerChanged(id, true);
}

void ControlStore::stopTimer(int id)
{
    if (m_timers.erase(id))
        emit timerChanged(id, false);
}

void ControlStore::setProgress(int position, bool visible)
{
    m_progress = position;
    m_progressVisible = visible;
    emit progressChanged();
}

void ControlStore::advanceProgress()
{
    // At 100 or above, neither the position nor a signal changes anything.
    if (m_progress >= 100)
        return;
    ++m_progress;
    emit progressChanged();
}

} // namespace corvala
