#pragma once

#include "core/listctrl/list_types.h"

#include <QString>

namespace corvala {

// Control ids of the main window that the core refers to.
namespace ctl {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int FilmList = 1000;
inline constexpr int RelatedList = 1001;
inline constexpr int HelpButton = 1005;
inline constexpr int FilterCombo = 1006;
inline constexpr int ShowWatched = 1007;
inline constexpr int CapacityGauge = 1008;
inline constexpr int CapacityBand = 1009;
inline constexpr int KeywordEdit = 1010;
inline constexpr int DiskSizeCombo = 1011;
inline constexpr int DiskCountCombo = 1012;
inline constexpr int CheckButton = 1013;
inline constexpr int ShowRelated = 1014;
inline constexpr int WatchedButton = 1015;
inline constexpr int ShowPlot = 1016;
inline constexpr int SearchButton = 1017;
inline constexpr int CollapseButton = 1018;
inline constexpr int LoginButton = 1019;
inline constexpr int SubmitButton = 1020;
inline constexpr int OptionsButton = 1021;
inline constexpr int CardGauge = 1022;
inline constexpr int BuyerName = 1023;
inline constexpr int BuyerTel = 1024;
inline constexpr int BuyerAddress = 1025;
inline constexpr int Remark = 1030;
inline constexpr int CardNumber = 1031;
inline constexpr int Password = 1032;
inline constexpr int HistoryList = 1033;
inline constexpr int PayButton = 1034;
inline constexpr int BuyDisks = 1040;
inline constexpr int OwnDisks = 1041;
inline constexpr int PasswordButton = 1064;
inline constexpr int AutoLogin = 1065;
inline constexpr int RelatedBand = 1070;
} // namespace ctl

// Timers of the main window.
inline constexpr int TIMER_AUTOSAVE = 1;
inline constexpr int kAutosaveIntervalMs = 30000;
inline constexpr int TIMER_PROGRESS = 2;
inline constexpr int kProgressIntervalMs = 1000;

// The private message with which the tick rule reports a changed total.
inline constexpr int UWM_CAPACITY_CHANGED = 2024;

// The dialog data of the main window: values kept outside the controls and
// copied to and from them on demand (UiPort::saveDialogData/loadDialogData).
struct DialogData {
  QString cardNumber;   // 1031
  QString password;     // 1032
  int diskSource = 0;   // 1040/1041: 0 buy disks, 1 own disks
  QString keyword;      // 1010
  QString buyerName;    // 1023
  QString buyerTel;     // 1024
  QString buyerAddress; // 1025
  QString remark;       // 1030
  int showDetail = 1;   // 1016 SHOW_DETAIL
  int showWatched = 1;  // 1007 SHOW_ALREADY
  int showRelated = 1;  // 1014 SHOW_RELATIVE
  int autoLogin = 0;    // 1065 VIP_LOGIN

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

// Member data (filled by the login).
struct MemberData {
  QString cardNumber;
  QString passwordDigest;
  QString name;
  QString telephone;
  QString cardCapacity;  // "%.2fG"
  QString agentCapacity; // "%.2fG"
};

} // namespace corvala
