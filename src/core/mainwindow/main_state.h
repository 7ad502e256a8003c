#pragma once

#include "core/catalogue/film_record.h"
#include "core/catalogue/filter_definitions.h"
#include "core/listctrl/list_ctrl_data.h"
#include "core/listviews/custom_auto_complete.h"
#include "core/listviews/related_films.h"
#include "core/mainwindow/combo_model.h"
#include "core/mainwindow/control_store.h"
#include "core/mainwindow/member_login.h"
#include "core/mainwindow/order_browsing.h"
#include "core/mainwindow/panel_view.h"
#include "core/mainwindow/run_flags.h"
#include "core/mainwindow/selection_view.h"
#include "core/mainwindow/shop_info.h"
#include "core/mainwindow/shop_versions.h"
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
    QString programFolder; // where older versions kept their data files
    QString dataFolder;    // per-user program data (the stored password's key)
    QString baseUrl;       // the shop server; empty when offline
    bool offline = false;  // the start-up probe found no server
    int proxyId = 800001;
    int mainShopId = 800001;
    int programVersion = 1108;
    QString defaultMemberPassword = QStringLiteral("580927");
};

// Everything the main window owns, decided without a screen: the catalogue
// and id sets, the order draft, the shop data, the parts of the window state
// (member, versions, order browsing, panel and view, run), the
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
    ShopInfo shop;
    // The usable capacity text and the selection buttons' modes; the total of
    // the ticked films is read here and set with setTotalText.
    SelectionView selectionView;

    // --- lists and combos ------------------------------------------------------
    CListCtrlData filmList{ctl::FilmList};
    CListCtrlData relatedList{ctl::RelatedList};
    CListCtrlData historyList{ctl::HistoryList};
    ComboModel filterCombo{ctl::FilterCombo};
    ComboModel diskSizeCombo{ctl::DiskSizeCombo};
    ComboModel diskCountCombo{ctl::DiskCountCombo};

    // --- parts of the window state ----------------------------------------------
    // Read here; they change only through the operations below, which keep each
    // part's fields (and the controls that show them) together and signal the
    // changes the workers make.
    const MemberLogin &login() const { return m_login; }
    const ShopVersions &versions() const { return m_versions; }
    const OrderBrowsing &browsing() const { return m_browsing; }
    const PanelView &panel() const { return m_panel; }
    const RunFlags &run() const { return m_run; }

    // The window title for that moment with this shop and last update.
    QString windowTitleFor(TitleMoment moment, const QString &memberName = QString()) const;

    // --- run -----------------------------------------------------------------------
    // No server from now on (a page that did not come, the probe's finding);
    // offlineChanged when the value changes.
    void setOffline(bool offline);
    // The window closes for the upgrade: the personal record is no longer saved.
    void setExitingForUpgrade(bool exiting);
    // Whether the star texts' source is already decided for this run.
    void setStarStepDone(bool done);

    // --- selection -----------------------------------------------------------------
    // The total of the ticked films ("%.2fG"), written by the tick rule and by
    // the member workers (a logout, a browsed order's total); totalTextChanged
    // when the text changes.
    void setTotalText(const QString &text);

    // --- versions ------------------------------------------------------------------
    // The versions the handshake announced; serverVersionsChanged when they
    // differ from the ones known.
    void setServerVersions(int progId, const VersionIds &server);

    // --- member --------------------------------------------------------------------
    // The card number and password digest a login is about to try.
    void setMemberCredentials(const QString &cardNumber, const QString &passwordDigest);
    // A successful login: the member's data, the logged-in flag and the login
    // controls in one step.
    void logIn(const MemberData &member);
    // Undoes the login: card number, password and card capacity cleared (in the
    // member data and in the login edits), the flag down, the login controls
    // back to a login.
    void logOut();
    // The card's balance after a payment; memberChanged.
    void setCardCapacity(const QString &capacity);
    // The digest after a password change, or cleared after a failed automatic
    // login; memberChanged.
    void setPasswordDigest(const QString &digest);

    // --- order browsing ------------------------------------------------------------
    // The order that browsing shows (a history row, the order just submitted).
    void chooseBrowsedOrder(const QString &number, bool paid);
    // The browsing mode alone: set while the order's page loads, so that
    // nothing saves the record meanwhile, and dropped when the page failed;
    // orderBrowsingChanged when the value changes.
    void setOrderBrowsing(bool browsing);
    // The order is shown: browsing mode and the mode controls together.
    void startOrderBrowsing();
    // The browsed order was paid: no pay button any more.
    void markBrowsedOrderPaid();

    // --- panel and view ------------------------------------------------------------
    // The panel switch as stored (SHOW_PANE); the layout follows on the next
    // panelLayout.
    void setShowPane(int showPane);
    void setFilmListWidth(int width);
    // The window was resized: related films and help hidden, the panel laid
    // out again and the detail pane closed.
    void resized(int filmListWidth);
    // The member's card page in the detail pane, opened like the help page.
    void openMemberCard();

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
    void offlineChanged(bool offline);
    void exitingForUpgradeChanged(bool exiting);
    void serverVersionsChanged();
    void loginChanged(bool loggedIn);
    // The logged-in member's card capacity or password digest changed.
    void memberChanged();
    void orderBrowsingChanged(bool browsing);
    void totalTextChanged(const QString &text);

private:
    void applyRelatedChange(RelatedListChange change);
    void onRelatedTickChanged(int row);

    UiPort &m_ui;
    MainConfig m_config;
    ControlStore m_controls;
    MemberLogin m_login;
    ShopVersions m_versions;
    OrderBrowsing m_browsing;
    PanelView m_panel;
    RunFlags m_run;
};

} // namespace corvala
