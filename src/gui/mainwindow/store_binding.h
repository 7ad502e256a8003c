#pragma once
// The window's one connection to the core's control store: what each control
// shows (visible, enabled, checked, caption), the gauges, the title, the
// timers, the progress bar and the status parts, and the signals that say
// they changed. Everything else in the window goes through this class, so a
// change in where the core keeps these touches this file only.
#include "core/mainwindow/window_parts.h"

#include <QObject>
#include <QStringList>

namespace corvala {

class MainState;

class StoreBinding : public QObject {
    Q_OBJECT
public:
    explicit StoreBinding(MainState &state, QObject *parent = nullptr);

    ControlState control(int id) const;
    GaugeState gauge(int id) const;
    QString title() const;
    bool timerRunning(int id) const;
    int progressPosition() const;
    bool progressVisible() const;
    QStringList statusParts() const;

signals:
    void controlChanged(int id);
    void gaugeChanged(int id);
    void titleChanged(const QString &title);
    void timerChanged(int id, bool running);
    void progressChanged();
    void statusChanged();
    void panelLayoutRequested(int state);
    void detailPaneChanged(bool open);
    void invalidated();
    void dataChanged();

private:
    MainState &m_state;
};

} // namespace corvala
