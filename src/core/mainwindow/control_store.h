#pragma once

#include "core/mainwindow/window_parts.h"

#include <QObject>
#include <QString>

#include <map>
#include <set>

namespace corvala {

// What the window's widgets show, kept as data: each control's state and
// caption, the gradient gauges, the running timers, the start-up progress and
// the window title. The GUI binds to the signals and repaints the one control
// that changed; the core writes here and never touches a widget.
//
// Interface thread only.
class ControlStore : public QObject {
    Q_OBJECT
public:
    explicit ControlStore(QObject *parent = nullptr);

    // --- window title ------------------------------------------------------------
    const QString &windowTitle() const { return m_title; }
    // Signals even when the title stays the same: the window shows each title
    // the program sets, in the order it sets them.
    void setWindowTitle(const QString &title);

    // --- controls ------------------------------------------------------------------
    ControlState control(int id) const;
    void setEnabled(int id, bool enabled);
    void setVisible(int id, bool visible);
    void setChecked(int id, int checked);
    void setCaption(int id, const QString &caption);

    // --- gauges --------------------------------------------------------------------
    GaugeState gauge(int id) const;
    void setGauge(int id, const GaugeState &gauge);

    // --- timers --------------------------------------------------------------------
    bool timerRunning(int id) const { return m_timers.count(id) != 0; }
    void startTimer(int id);
    void stopTimer(int id);

    // --- progress ------------------------------------------------------------------
    int progressPosition() const { return m_progress; }
    bool progressVisible() const { return m_progressVisible; }
    void setProgress(int position, bool visible);
    // One step of the start-up progress bar; it stops at 100.
    void advanceProgress();

signals:
    void titleChanged(const QString &title);
    void controlChanged(int id);
    void gaugeChanged(int id);
    void timerChanged(int id, bool running);
    void progressChanged();

private:
    QString m_title = QStringLiteral("Corvala");
    std::map<int, ControlState> m_controls;
    std::map<int, GaugeState> m_gauges;
    std::set<int> m_timers;
    int m_progress = 0;
    bool m_progressVisible = true;
};

} // namespace corvala
