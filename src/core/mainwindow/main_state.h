#pragma once

#include "core/catalogue/film_record.h"
#include "core/catalogue/filter_definitions.h"
#include "core/listctrl/list_ctrl_data.h"
#include "core/listviews/custom_auto_complete.h"
#include "core/listviews/related_films.h"
#include "core/mainwindow/combo_model.h"
#include "core/mainwindow/control_store.h"
#include "core/mainwindow/shop_info.h"
#include "core/mainwindow/status_tips.h"
#include "core/mainwindow/window_parts.h"
#include "core/mainwindow/window_title.h"
#include "core/member/order_draft.h"
#include "core/member/personal_record.h"
#include "core/selection/search_options.h"
#include "core/shell/settings_file.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <set>

namespace corvala {

class UiPort;

// Values fixed for the whole run that the main window is built with: where
// the data files are, which shop build this is, which server it talks to.
struct MainConfig {
  QString documentsFolder;
  QString programFolder;     // where older versions kept their data files
  QString dataFolder;        // per-user program data (the stored password's key)
  QString baseUrl;           // the shop server; empty when offline
  bool offline = false;      // the start-up probe found no server
  int proxyId = 800001;
  int mainShopId = 800001;
  int programVersion = 1108;
  QString defaultMemberPassword = QStringLiteral("580927");
};

// Everything the main window owns, decided without a screen: the catalogue
// and id sets, the order draft, member and shop data, modes and flags, the
// three list models and three combos, the dialog data, status bar and tips,
// gauges and control states. The GUI renders it and turns user input into
// calls of the operations here (or of the operation groups in selection/).
//
// Interface thread only; workers hand their steps over to that thread.
class MainState : public QObject {
  Q_OBJECT
public:
  MainState(const MainConfig &config, UiPort &ui, QObject *parent = nullptr);
  ~MainState() override;

  UiPort &ui() const { return m_ui; }
  const MainConfig &config() const { return m_config; }
  bool agentBuild() const { return m_config.proxyId != m_config.mainShopId; }

  // --- data ------------------------------------------------------------------
  FilmCatalogue catalogue;
  ServerFilters serverFilters;
  std::set<int> searchOptionSet;   // built by the search options dialog
  SearchOptionChoice searchChoice; // shared by every search options window
  OrderDraft draft;                // draft.selected is the selected set
  WatchedSets watched;
  PersonalFile personalFile;
  SettingsFile settings;
  CCustomAutoComplete completion;
  RelatedFilmIndex relatedIndex;

  DialogData data;
  MemberData member;
  ShopInfo shop;

  // --- lists and combos ------------------------------------------------------
  CListCtrlData filmList{ctl::FilmList};
  CListCtrlData relatedList{ctl::RelatedList};
  CListCtrlData historyList{ctl::HistoryList};
  ComboModel filterCombo{ctl::FilterCombo};
  ComboModel diskSizeCombo{ctl::DiskSizeCombo};
  ComboModel diskCountCombo{ctl::DiskCountCombo};

  // --- modes and flags -------------------------------------------------------
  bool orderBrowsing = false;
  bool loggedIn = false;
  bool offline = false;
  bool exitFlag = false;          // closing after a fatal start-up error or for an upgrade
  bool exitingForUpgrade = false;
  int showPane = 1;               // SHOW_PANE
  bool detailOpen = false;
  bool helpShown = false;
  bool relatedShown = false;
  bool watchedButtonMarks = true; // ctl::WatchedButton marks watched (else unwatched)
  bool checkButtonChecks = true;  // ctl::CheckButton checks (else unchecks)
  bool browsedOrderPaid = false;
  bool starStepDone = false;
  int detailCode = 0;             // 888 help, 668 member card, else a film id
  static constexpr int kDetailHelp = 888;
  static constexpr int kDetailMemberCard = 668;
  int filmListWidth = 1000;       // pixels, kept current by the window
  QString browsedOrder;

  // --- versions --------------------------------------------------------------
  int localBaseId = 0, localYpxxId = 0, localStarId = 0;
  int serverProgId = 0, serverBaseId = 0, serverYpxxId = 0, serverStarId = 0;
  QString localLastUpdate, serverLastUpdate;
  // The server's last-update text once the handshake brought it, else the stored one.
  QString lastUpdate() const { return serverLastUpdate.isEmpty() ? localLastUpdate : serverLastUpdate; }
  // The window title for that moment with this shop and last update.
  QString windowTitleFor(TitleMoment moment, const QString &memberName = QString()) const;

  // --- capacity ----------------------------------------------------------------
  QString totalText = QStringLiteral("0.0G"); // sum of the ticked films, "%.2fG"
  QString capacityText;                        // usable capacity, "%.0fG"

  // --- status --------------------------------------------------------------------
  StatusTips status;

  // --- window look -------------------------------------------------------------
  // Control states, captions, gauges, timers, progress and title: what the
  // window's widgets bind to.
  ControlStore &controls() { return m_controls; }
  const ControlStore &controls() const { return m_controls; }

  // --- start -------------------------------------------------------------------
  // The window's initial values: status and tips, settings and switches,
  // combos and gauges, control states, progress timer. What follows (the
  // handshake or the offline start) is the controller's start sequence.
  void initialise();
  // The contact and QR-code side pages (blank without a server).
  void showSidePages();
  // Moves data files that older versions kept beside the program (or under
  // older names) into the documents folder.
  void moveOldDataFiles() const;
  // Shop details and disk types from the settings file.
  void loadShopDetailsFromSettings();
  // A shop that needs no contact fields: the telephone, address and remark
  // edits are disabled and read "不需填", in the dialog data and the draft.
  void applyContactFieldsRule();
  // Loads the catalogue from the cache files. False when a file was missing:
  // the start failed (message shown, window closing). When the star texts
  // must come from the server (star cache missing or older than the
  // server's), *starsFromServer is set and the cache is left for the star
  // worker; without starsFromServer the star cache is read as it is.
  bool loadCatalogue(bool *starsFromServer = nullptr);
  // Applies the personal record to the catalogue (flags, draft, total).
  void applyPersonalRecord();
  // Saves the personal record unless an order is browsed or the program
  // is exiting because of a failure or an upgrade.
  bool savePersonalRecord();
  // The start from the caches when the server cannot be reached.
  void offlineStart();

  // --- window operations ---------------------------------------------------------
  // The commands, switches and timers that change only the window's state;
  // the controller routes the window's input to them.
  // The search options button: the keyword edit is emptied first.
  void openSearchOptions();
  // The three view switches, after the dialog data was read: each stores its
  // setting in the personal record and redraws what it governs.
  void applyShowWatchedSwitch();
  void applyShowRelatedSwitch();
  void applyShowPlotSwitch();
  // TIMER_AUTOSAVE: the personal record saved (unless an order is browsed)
  // and the next tip shown.
  void autosave();
  // UWM_CAPACITY_CHANGED.
  void onCapacityChanged();
  // Idle processing: the selection buttons' captions and states.
  void idleUpdate();
  // Close with exit code c (1 OK, 2 Cancel).
  void closeWindow(int code);
  // A start that cannot go on: shows the message, raises the exit flag (so
  // nothing is saved on the way out) and closes the window.
  void closeOnStartupFailure(const QString &caption, const QString &text);
  // Teardown: the last save of the personal record.
  void teardown();

  // List notifications of the film list and the related list;
  // MainState receives them from its own list models.
  void onFilmListNotify(const ListNotifyInfo &info);
  void onRelatedListNotify(const ListNotifyInfo &info);
  // The watched button on the highlighted rows.
  void toggleWatchedRows();
  // The help button.
  void toggleHelp();
  // The collapse button: collapse or expand the panel, or, while an order is
  // browsed, go back to selecting films from the personal record.
  void onCollapseButton();
  void endOrderBrowsing();
  // Fills the history list from the order numbers of the personal record.
  void fillHistoryFromRecord();

  // --- status and tips -----------------------------------------------------------
  void showNextTip();
  void endInitialisation(const QString &filterName);

  // --- modes -----------------------------------------------------------------------
  void setModeControls(bool browsing);
  void setLoginControls(bool loggedIn);
  // Shows or hides the member area (login edits, card gauge, login button,
  // automatic-login switch). forced: 1 at initialisation and in the offline
  // start, the agent-build flag elsewhere; with it set, only a shop with its
  // own member cards shows the area. state as for panelLayout.
  void memberArea(bool forced, PanelState state);
  // The state part of the panel layout. The window moves the controls on
  // panelLayoutRequested.
  void panelLayout(PanelState state);
  void closeDetailPane();
  // Opens the detail pane (help: the help page) unless offline or, for a
  // film page, the film list is too narrow.
  void openDetailPane(bool help);
  QString detailPageUrl() const;
  void closeRelatedPanel();
  void updateCardGauge();

  // The film list's look while it is filled and ticked (row painting lives
  // with the film list view).
  int addFilmRow(const FilmRecord &film);
  void paintTickedRow(int row, const FilmRecord &film, bool ticked);

signals:
  void dataChanged();
  // The whole window should repaint (the film list was rebuilt, ...).
  void invalidated();
  void panelLayoutRequested(corvala::PanelState state);
  void detailPaneChanged(bool open);
  // A double click on a row of the order history: browse that order.
  void historyRowActivated(int row);

private:
  void applyRelatedChange(RelatedListChange change);
  void onRelatedTickChanged(int row);

  UiPort &m_ui;
  MainConfig m_config;
  ControlStore m_controls;
};

} // namespace corvala
