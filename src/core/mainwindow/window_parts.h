#pragma once

#include "core/listctrl/list_types.h"
#include "core/mainwindow/control_ids.h"

#include <QString>

namespace corvala {

// Timers of the main window.
inline constexpr int TIMER_AUTOSAVE = 1;
inline constexpr int kAutosaveIntervalMs = 30000;
inline constexpr int TIMER_PROGRESS = 2;
inline constexpr int kProgressIntervalMs = 1000;

// The state argument of the panel layout: the stored SHOW_PANE switch, or
// collapsed or expanded for the moment (help or related films shown).
enum class PanelState {
    Stored = -1,
    Collapsed = 0,
    Expanded = 1
};

// The private message with which the tick rule reports a changed total.
inline constexpr int UWM_CAPACITY_CHANGED = 2024;

// The dialog data of the main window: values kept outside the controls and
// copied to and from them on demand (UiPort::saveDialogData/loadDialogData).
struct DialogData {
    QString cardNumber;   // ctl::CardNumber
    QString password;     // ctl::Password
    int diskSource = 0;   // ctl::BuyDisks/OwnDisks: 0 buy disks, 1 own disks
    QString keyword;      // ctl::KeywordEdit
    QString buyerName;    // ctl::BuyerName
    QString buyerTel;     // ctl::BuyerTel
    QString buyerAddress; // ctl::BuyerAddress
    QString remark;       // ctl::Remark
    int showDetail = 1;   // ctl::ShowPlot, SHOW_DETAIL
    int showWatched = 1;  // ctl::ShowWatched, SHOW_ALREADY
    int showRelated = 1;  // ctl::ShowRelated, SHOW_RELATIVE
    int autoLogin = 0;    // ctl::AutoLogin, VIP_LOGIN

    bool operator==(const DialogData &) const = default;
};

// What the UI-update map and the panel code decide for one control.
struct ControlState {
    bool enabled = true;
    bool visible = true;
    int checked = 0;
    QString caption; // empty: the control keeps its template caption

    bool operator==(const ControlState &) const = default;
};

// A gradient-filled static: filled from the left up to (1 - remainder) of
// its width, colours running from start to end.
struct GaugeState {
    Rgb start;
    Rgb end;
    Rgb text{255, 255, 255};
    double remainder = 1.0; // 1: nothing filled
    QString caption;
    int textIndent = 0;

    bool operator==(const GaugeState &) const = default;
};

} // namespace corvala
