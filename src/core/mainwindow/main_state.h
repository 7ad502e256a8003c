#pragma once

#include "core/catalogue/film_record.h"
#include "core/catalogue/filter_definitions.h"
#include "core/exchange/server_paths.h"
#include "core/listctrl/list_ctrl_data.h"
#include "core/listviews/custom_auto_complete.h"
#include "core/listviews/film_list_view.h"
#include "core/listviews/related_films.h"
#include "core/mainwindow/combo_model.h"
#include "core/mainwindow/control_store.h"
#include "core/mainwindow/disk_fill_memo.h"
#include "core/mainwindow/list_import_state.h"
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
#include "core/member/member_answers.h"
#include "core/member/order_draft.h"
#include "core/member/personal_record.h"
#include "core/member/submission_rules.h"
#include "core/shell/settings_file.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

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
// (member, versions, order browsing, panel and view, run), the three list
// models and three combos, the dialog data, status bar and tips, gauges and
// control states.
//
// It is the one owner of that state. Plain data is read through the const
// accessors and changes only through the operations below, each of which
// keeps related fields, and the controls that show them, together: a worker
// parses its answer into a value (member_answers.h) and hands it to one
// operation on the interface thread. The models (lists, combos, status,
// controls, the catalogue whose view flags the selection rules set) are
// reached through accessors and change through their own operations, which
// signal what changed.
//
// The dialog data and the controls never disagree outside an operation: an
// operation that changes the dialog data reads the controls first (what the
// user typed meanwhile stays) and shows the result before it returns, so a
// modal box it opens, and anything that runs inside that box's event loop
// (the autosave timer, a worker's step), sees the controls as they are.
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
    // Member functions exist in the main shop's build and in an agent build
    // whose shop has its own member cards (SUB_CARD 1).
    bool memberFunctions() const { return !agentBuild() || m_shop.subCard != 0; }
    // The agent's member pages ("/tool2/") are used.
    bool subCardPages() const { return agentBuild() && m_shop.subCard != 0; }
    // Every address of the shop server for this build (the run's one copy).
    const ServerPaths &paths() const { return m_paths; }

    // --- data, read here -------------------------------------------------------
    const FilmCatalogue &catalogue() const { return m_catalogue; }
    const ServerFilters &serverFilters() const { return m_serverFilters; }
    // The films the search options window chose last.
    const std::set<int> &searchOptionSet() const { return m_searchOptionSet; }
    // draft().selected is the selected set.
    const OrderDraft &draft() const { return m_draft; }
    const WatchedSets &watched() const { return m_watched; }
    // The files: their paths are the state's, their contents the disk's.
    const PersonalFile &personalFile() const { return m_personalFile; }
    const SettingsFile &settings() const { return m_settings; }
    const CCustomAutoComplete &completion() const { return m_completion; }
    const DialogData &data() const { return m_data; }
    const ShopInfo &shop() const { return m_shop; }
    // The usable capacity text and the selection buttons' modes, and the
    // total of the ticked films (set with setTotalText).
    const SelectionView &selectionView() const { return m_selectionView; }

    // --- models ------------------------------------------------------------------
    // The film list's rows are the selection rules' and the list views' to
    // fill; the selection rules set the records' view flags (visible,
    // selected, highlighted) while they do, through editCatalogue. Nothing
    // else writes the catalogue but the operations below.
    FilmCatalogue &editCatalogue() { return m_catalogue; }
    CListCtrlData &filmList() { return m_filmList; }
    const CListCtrlData &filmList() const { return m_filmList; }
    CListCtrlData &relatedList() { return m_relatedList; }
    const CListCtrlData &relatedList() const { return m_relatedList; }
    CListCtrlData &historyList() { return m_historyList; }
    const CListCtrlData &historyList() const { return m_historyList; }
    ComboModel &filterCombo() { return m_filterCombo; }
    const ComboModel &filterCombo() const { return m_filterCombo; }
    ComboModel &diskSizeCombo() { return m_diskSizeCombo; }
    const ComboModel &diskSizeCombo() const { return m_diskSizeCombo; }
    ComboModel &diskCountCombo() { return m_diskCountCombo; }
    const ComboModel &diskCountCombo() const { return m_diskCountCombo; }
    StatusTips &status() { return m_status; }
    const StatusTips &status() const { return m_status; }
    // Control states, captions, gauges, timers, progress and title: what the
    // window's widgets bind to.
    ControlStore &controls() { return m_controls; }
    const ControlStore &controls() const { return m_controls; }
    // The combo of a control id (filter, disk size, disk count); nullptr for
    // any other id.
    ComboModel *combo(int controlId);

    // --- parts of the window state ----------------------------------------------
    // Read here; they change only through the operations below, which keep each
    // part's fields (and the controls that show them) together and signal the
    // changes the workers make.
    const MemberLogin &login() const { return m_login; }
    const ShopVersions &versions() const { return m_versions; }
    const OrderBrowsing &browsing() const { return m_browsing; }
    const PanelView &panel() const { return m_panel; }
    const RunFlags &run() const { return m_run; }
    const ListImportPart &listImport() const { return m_listImport; }

    // The window title for that moment with this shop and last update.
    QString windowTitleFor(TitleMoment moment, const QString &memberName = QString()) const;

    // --- dialog data -------------------------------------------------------------
    // What the user typed and chose in the controls becomes the dialog data
    // (before a rule reads it).
    void saveDialogData();
    // The dialog data as the controls show it once the user's edits are in,
    // with a rule's change applied: controls and data agree afterwards.
    // Rules changing a single value use the operations below.
    void setKeyword(const QString &keyword);
    void setShowWatched(int on);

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
    // The order's id set, as the tick rule keeps it: one film in or out
    // (false when it already was), or a batch of changes in id order.
    bool addSelectedFilm(int id);
    bool removeSelectedFilm(int id);
    void changeSelectedFilms(const std::vector<int> &removed, const std::vector<int> &added);
    // Nothing selected and nothing watched, in the sets and on every film,
    // and the total back to "0.0G" (another member's record, the end of
    // order browsing).
    void clearSelectionAndWatched();
    // The films the search options window chose.
    void setSearchOptionSet(std::set<int> ids);
    // The list dialog's draft as the customer left it (after OK or Cancel).
    void setListImportDraft(ListImportDraft draft);
    // The films an imported list named, which its filter entry shows.
    void setImportedFilms(std::set<int> ids);
    // While the window initialises nothing is ticked by a command: the
    // catalogue and the order draft are still on their way.
    bool initialising() const;
    // The disk combos' choice (or the draft's, returning from order
    // browsing) becomes the order's: capacity text, band and gauge.
    void recomputeCapacity();
    void refreshCapacity();
    // Recolours and refills the capacity gauge from the two texts (after
    // ticks).
    void updateCapacityGauge();
    // The gauge's fill and colour alone, keeping its caption (a select-all
    // shows its total at the end).
    void updateCapacityGaugeFill();
    // The usable capacity of the chosen disks and the order's size (disk
    // count times disk size) for the draft's choice.
    double usableCapacityGb() const;
    double orderSizeGb() const;
    // --- disk fill -----------------------------------------------------------------
    // The selection layer's one-click fill keeps its memory here.
    const DiskFillMemo &diskFill() const { return m_diskFill; }
    // A fill ticked these films (in the order it took them): its undo is
    // offered ("撤销填满") and they count as filled until ticked by hand.
    void recordDiskFill(const std::vector<int> &ids);
    // The undo ran: those films are no longer filled and no undo is offered.
    void diskFillUndone();
    // The undo is no longer offered ("智能填满" again); the films stay ticked.
    void endDiskFillUndo();
    // A tick that no fill made (a click, Space, select-all, the related list):
    // the undo ends and the film, ticked or not, is no longer a filled one
    // (id 0: the film is not known here).
    void tickOutsideDiskFill(int id);
    // The filled films still ticked, in the order fills took them.
    std::vector<int> filledFilms() const;
    // The fill button's state for the current inputs, cached until they change.
    void setDiskFillEnabled(bool enabled);
    void diskFillInputsChanged();

    // The film list was rebuilt: the window repaints.
    void filmListRebuilt();
    // The rule that shows the films of the filter combo's entry (the
    // selection layer's, installed by the controller). The operations that
    // change which films are shown (the end of order browsing, an order's
    // details, the watched switch, a login's watched films, the offline
    // start) run it at the point where the film list is to follow.
    void setFilterRule(std::function<void(MainState &)> rule);
    void refilter();

    // --- versions ------------------------------------------------------------------
    // The versions the handshake announced; serverVersionsChanged when they
    // differ from the ones known.
    void setServerVersions(int progId, const VersionIds &server);
    // The versions a finished refresh wrote to the settings file.
    void storeCatalogueVersion(int ypxxId, const QString &lastUpdate);
    void storeStarVersion(int starId);

    // --- catalogue -------------------------------------------------------------------
    // Films a refresh fetched: those not known yet join the catalogue and the
    // completion list.
    void addFetchedFilms(const std::map<int, FilmRecord> &films);
    // Drops films the server changed or withdrew (a refresh fetches them anew).
    void dropFilms(const std::vector<int> &ids);
    // Star texts for the films the catalogue holds; empty ones are skipped
    // when skipEmpty.
    void setStars(const std::map<int, StarRecord> &stars, bool skipEmpty = false);
    // The star texts the films have, and after a reload of the catalogue the
    // same back on the films that came without one (the rest from the star
    // cache, as at start-up: the star step does not run again).
    std::map<int, StarRecord> starsKnown() const;
    void restoreStars(const std::map<int, StarRecord> &stars);
    // Marks the star texts the server changed as stale (version -1).
    void markStarsStale(const std::vector<int> &ids);
    // The shop details and disk types the handshake brought (each when its
    // table came): ShopInfo, the window title, SHOP_INFO and HD_TYPE_INFO in
    // the settings file, the disk-size combo, the buyer edits when LXR_INFO is
    // 0, and the details' version BASE_ID.
    void applyServerShopDetails(const ShopDetailsAnswer &answer, int baseId);
    // The stored details' version goes, so that a new program version asks
    // for them again.
    void forgetBaseVersion();
    // The shop's filter list came but cannot be read: no server filters, the
    // stored last update forgotten (the next start downloads again), and the
    // start ends with a message.
    void filterListUnreadable();

    // --- member --------------------------------------------------------------------
    // The login button: logs out at once (false), or reads the card number
    // and password for a login (false when offline, with the message);
    // true when the login page is to be asked for.
    bool prepareLogin();
    // The login page of the build for the credentials a login tries.
    QString loginUrl() const;
    // The card number and password digest a login is about to try.
    void setMemberCredentials(const QString &cardNumber, const QString &passwordDigest);
    // A login answer, step by step as one login does it: the refusal (its
    // message shown; a failed automatic login also forgets the stored
    // password), or the member's record, order list, watched films, card
    // gauge, login controls, record note and title, and after a login by
    // hand the greeting: the member card, or the hint to change a default
    // password and the password dialog.
    LoginOutcome applyLoginAnswer(const LoginAnswer &answer);
    // A successful login: the member's data, the logged-in flag and the login
    // controls in one step.
    void logIn(const MemberData &member);
    // The card's balance (after a payment); memberChanged.
    void setCardCapacity(const QString &capacity);
    // The digest after a password change, or cleared after a failed automatic
    // login; memberChanged.
    void setPasswordDigest(const QString &digest);
    // Undoes the login: card number, password and card capacity cleared (in the
    // member data and in the login edits), the flag down, the login controls
    // back to a login, the title of a logged-out window.
    void logOut();
    // The pay button: true when the card covers the browsed order (its
    // payment is to be sent), else the top-up message and the shop's top-up
    // page in the user's browser.
    bool preparePayment();
    // Where the member tops up the card; empty when the build has no such page
    // or the shop's address is not an http or https address.
    QString topUpUrl() const;
    // The payment page of the browsed order (number: the agent form's number).
    QString paymentUrl(int number) const;
    // A successful payment of the browsed order: the card's balance, the
    // history row, the pay button, the card gauge and the message.
    void applyPayment();
    // The change-password button: the password dialog with the old-password
    // field; the new password when it was confirmed.
    std::optional<QString> askNewPassword();
    // The password change page for the new password's digest.
    QString passwordChangeUrl(const QString &newDigest) const;
    // The digest after a password change: memberChanged; the stored digest of
    // the automatic login follows (sealed with the key in `dataFolder`); the
    // server's confirmation is shown.
    void applyPasswordChange(const QString &digest, const QString &dataFolder, const QString &confirmation);
    // The automatic-login switch: stores (with the sealed digest) or removes
    // VIP_LOGIN, VIP_CARD and VIP_PWD in the personal record.
    void storeAutoLoginSwitch(const QString &dataFolder);
    void removeAutoLogin();

    // --- order history and browsing ------------------------------------------------
    // SUBMIT_ORDER/"ORDER_%02d" for 1..COUNT, each trimmed (empty ones kept).
    QStringList storedOrderNumbers() const;
    // The order numbers of the personal record joined with "," (what the
    // order-state page is asked for).
    QString storedOrderList() const;
    // Fills the history list from the order numbers of the personal record.
    void fillHistoryFromRecord();
    // The order-state answer: the history list and the record's order numbers
    // replaced by the rows with a known state.
    void replaceHistory(const QList<QStringList> &rows);
    // A double click on a history row: false when there is nothing to load
    // (no such row, offline with its message, the order already shown);
    // otherwise the order is chosen, the status shows it and the record is
    // saved, and its details are to be asked for.
    bool chooseOrderFromHistory(int row);
    // The details page of the browsed order.
    QString browsedOrderDetailsUrl() const;
    // The order that browsing shows (a history row, the order just submitted).
    void chooseBrowsedOrder(const QString &number, bool paid);
    // The browsing mode alone: set while the order's page loads, so that
    // nothing saves the record meanwhile, and dropped when the page failed;
    // orderBrowsingChanged when the value changes.
    void setOrderBrowsing(bool browsing);
    // The order is shown: browsing mode and the mode controls together.
    void startOrderBrowsing();
    // The browsed order's details: its films selected and shown, its buyer,
    // disks and total in the window, browsing mode.
    void showOrderDetails(const OrderDetails &details);
    // The browsed order was paid: no pay button any more.
    void markBrowsedOrderPaid();
    // Back to selecting films from the personal record: the order's view
    // goes, the record's selection and disks come back, all films shown.
    void endOrderBrowsing();

    // --- submission ------------------------------------------------------------------
    // The submit button's checks on the dialog data, the selection, the disks
    // and the spacing to the last submission at `now`: false with the
    // message shown; true with the window in order-browsing mode.
    bool prepareSubmission(qint64 now);
    // The form fields in the order they are filled, for the build.
    QList<QPair<QString, QString>> orderFormFields() const;
    // A submitted order recorded: local order file, personal record, history
    // row, SUBMIT_ORDER, RAND_ID (`now`), watched sets, emptied YP_SET,
    // browsing mode showing the order's films, and the success message.
    void recordSubmittedOrder(const QString &orderNumber, qint64 now);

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
    // Loads the catalogue from the cache files. False when a file was missing:
    // the start failed (message shown, window closing). When the star texts
    // must come from the server (star cache missing or older than the
    // server's), *starsFromServer is set and the cache is left for the star
    // worker; without starsFromServer the star cache is read as it is.
    bool loadCatalogue(bool *starsFromServer = nullptr);
    // The star cache read into the catalogue as it is.
    void readStarCache();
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
    // Idle processing: the selection buttons' captions and states.
    void idleUpdate();
    // Close with exit code c (1 OK, 2 Cancel).
    void closeWindow(int code);
    // A start that cannot go on: shows the message, raises the exit flag (so
    // nothing is saved on the way out) and closes the window.
    void closeOnStartupFailure(const QString &caption, const QString &text);
    // Teardown: the last save of the personal record.
    void teardown();

    // What the two film lists report: a title link clicked, the highlighted
    // rows changed, the related list's tick.
    void onFilmLinkClicked(int row);
    void onRelatedLinkClicked(int row);
    void onFilmSelectionChanged(const ListNotifyInfo &info);
    void onRelatedSelectionChanged(const ListNotifyInfo &info);
    void onRelatedTickChanged(int row, TickNotify notify);
    // The watched button on the highlighted rows.
    void toggleWatchedRows();
    // The help button.
    void toggleHelp();
    // The collapse button: collapse or expand the panel, or, while an order is
    // browsed, go back to selecting films from the personal record.
    void onCollapseButton();

    // --- status and tips -----------------------------------------------------------
    void showNextTip();
    void endInitialisation(const QString &filterName);
    // The status bar's filter part after a filter: the browsed order's number
    // while an order is browsed, else the filter's name; the login button as
    // the build and connection allow; the start-up display ends with the first
    // filter.
    void filterApplied(const QString &filterName);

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

signals:
    void dataChanged();
    // The whole window should repaint (the film list was rebuilt, ...).
    void invalidated();
    void panelLayoutRequested(corvala::PanelState state);
    void detailPaneChanged(bool open);
    void offlineChanged(bool offline);
    void exitingForUpgradeChanged(bool exiting);
    void serverVersionsChanged();
    void loginChanged(bool loggedIn);
    // The logged-in member's card capacity or password digest changed.
    void memberChanged();
    void orderBrowsingChanged(bool browsing);
    void totalTextChanged(const QString &text);

private:
    // Tests arrange the plain data directly (tests/support/state_access.h).
    friend class MainStateTestAccess;

    // Reads the controls, applies the change to the dialog data and shows the
    // result: the one way the dialog data changes after the start.
    template <typename Change>
    void changeDialogData(Change &&change);
    void loadDialogData();
    void applyRelatedChange(RelatedListChange change);
    void computeCapacity(int countIndex, int sizeIndex);
    // The card gauge's colours and fill for a balance; the caption is the
    // member's card capacity.
    void setCardGauge(bool green, double balance);
    double diskSizeGb(int index) const;
    void applyContactFieldsRule();
    bool switchPersonalRecord(const QString &cardId);
    void mergeOrderList(const QList<QStringList> &rows, bool switched);
    void mergeWatchedList(const QList<QStringList> &rows, bool switched);
    void writeWatchedSets() const;
    void writeProtectedDigest(const QString &dataFolder) const;
    void storeShopDetails(const ShopDetailsAnswer &answer);
    void refuseSubmission(const QString &caption, const QString &text);

    UiPort &m_ui;
    MainConfig m_config;
    ServerPaths m_paths;
    ControlStore m_controls;
    StatusTips m_status;
    MemberLogin m_login;
    ShopVersions m_versions;
    OrderBrowsing m_browsing;
    PanelView m_panel;
    RunFlags m_run;
    ListImportPart m_listImport;

    FilmCatalogue m_catalogue;
    ServerFilters m_serverFilters;
    std::set<int> m_searchOptionSet;
    OrderDraft m_draft;
    WatchedSets m_watched;
    PersonalFile m_personalFile;
    SettingsFile m_settings;
    CCustomAutoComplete m_completion;
    RelatedFilmIndex m_relatedIndex;
    DialogData m_data;
    ShopInfo m_shop;
    SelectionView m_selectionView;
    DiskFillMemo m_diskFill;
    void forgetDiskFill();
    // Set while the window's first values are shown: until then the controls
    // hold nothing of the dialog data to read back.
    bool m_controlsShown = false;
    std::function<void(MainState &)> m_filterRule;

    // The film list's rows read their texts from the catalogue's records
    // instead of holding copies (declared before the list it serves).
    FilmRowSource m_filmRowSource{m_catalogue};
    CListCtrlData m_filmList{ctl::FilmList};
    CListCtrlData m_relatedList{ctl::RelatedList};
    CListCtrlData m_historyList{ctl::HistoryList};
    ComboModel m_filterCombo{ctl::FilterCombo};
    ComboModel m_diskSizeCombo{ctl::DiskSizeCombo};
    ComboModel m_diskCountCombo{ctl::DiskCountCombo};
};

} // namespace corvala
