#pragma once
// The main window: the controls of its template placed in dialog units, the
// status bar and start-up progress bar, the three lists, the embedded pages,
// and the Qt side of UiPort. It shows the core's state and turns input into
// calls of core operations; the rules themselves live in the core.
//
// The window owns the run's MainState, the worker host and the workflow
// context every server exchange runs in. Closing cancels and joins every worker before the state
// goes away and then saves the personal record.
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/workflow_context.h"
#include "gui/common/message_box.h"
#include "gui/listviews/completion_popup.h"
#include "gui/selection/disk_plan_window.h"
#include "gui/selection/search_options_window.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QProgressBar;
class QComboBox;
class QMenu;

namespace corvala {

class CListImpl;
class CListImportDlg;

class StatusBar;
class StoreBinding;

class CMainDlg : public QWidget, public UiPort {
    Q_OBJECT
public:
    explicit CMainDlg(const MainConfig &config, QWidget *parent = nullptr);
    ~CMainDlg() override;

    // Runs the initial sequence: settings, lists, member area, then the
    // start-up handshake (online) or the offline start from the caches,
    // whose message shows before the window does.
    void start();

    MainState &state() { return *m_state; }
    WorkflowContext &workflows() { return *m_workflows; }
    MainController &controller() { return *m_controller; }
    WorkerHost &workers() { return *m_host; }

    // The widget of a control id of the template (nullptr when unknown).
    QWidget *control(int id) const { return m_controls.value(id); }
    CListImpl *list(int id) const;
    StatusBar *statusBar() const { return m_status; }
    CompletionPopup *completion() const { return m_completion; }
    // The search options windows opened so far that are still open.
    QList<CSearchOptionDlg *> searchOptionWindows() const;
    QProgressBar *progressBar() const { return m_progress; }
    // The disk plan window, created when first opened (nullptr before).
    CDiskPlanDlg *diskPlanWindow() const { return m_planWindow; }
    // Opens the disk plan, or brings it to the front.
    void openDiskPlan();

    // Dialog units to pixels with this window's dialog font.
    QRect unitsToPixels(const QRect &units) const;
    QSize baseUnits() const { return {m_baseX, m_baseY}; }

    // The exit code once the window has closed, -1 before.
    int exitCode() const { return m_exitCode; }
    bool isClosing() const { return m_closing; }

    // The window's message boxes; tests give them an answer hook.
    QtMessageBox &messageBoxes() { return m_boxes; }
    // Runs the idle processing now (tests; normally the event loop does).
    void runIdle();

    // --- UiPort ---------------------------------------------------------------
    MessageAnswer messageBox(const QString &caption, const QString &text, MessageButtons buttons) override;
    void saveDialogData(DialogData &data) override;
    void loadDialogData(const DialogData &data) override;
    void setWindowTitle(const QString &title) override;
    void closeWindow(int exitCode) override;
    PasswordDialogResult openPasswordDialog(bool askOldPassword) override;
    void openSearchOptionsDialog() override;
    ListImportOutcome openListImportDialog(const ListImportDraft &draft) override;
    QString chooseListSaveFile(const QString &proposedPath) override;
    void openInBrowser(const QString &url) override;
    void navigateDetailPane(const QString &url) override;
    void navigateSidePage(SidePage page, const QString &url) override;

    // Tests: answer the password dialog, and see pages sent to the user's
    // browser, without showing anything.
    void setPasswordHook(std::function<PasswordDialogResult(bool askOld)> hook) { m_passwordHook = std::move(hook); }
    void setBrowserHook(std::function<void(const QString &url)> hook) { m_browserHook = std::move(hook); }
    // Tests: drive the list dialog (shown, not yet run; the hook closes it
    // or schedules what closes it) and answer the save-file chooser.
    void setListDialogHook(std::function<void(CListImportDlg &)> hook) { m_listDialogHook = std::move(hook); }
    void setSaveFileHook(std::function<QString(const QString &proposed)> hook) { m_saveFileHook = std::move(hook); }
    // The list button's menu.
    QMenu *listMenu() const { return m_listMenu; }

    // The last page each browser was sent to (ctl::DetailBrowser,
    // ContactBrowser, QrCodeBrowser; 0 for the user's own browser).
    QString pageUrl(int browserId) const { return m_pageUrls.value(browserId); }

signals:
    // The window has closed and everything has been joined and saved.
    void finished(int exitCode);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void measureBaseUnits();
    void createControls();
    void nameControls();
    void orderTabChain();
    void focusKeyword();
    void createStatusBar();
    void measureMargins();
    void connectState();
    void connectControls();
    void createListMenu();

    int idOf(const QWidget *w) const;
    QRect rectOf(int id) const;
    void setRect(int id, const QRect &r);
    int bottomOf(int id) const;

    // Applying the store.
    void applyControl(int id);
    void applyVisibility(int id);
    void flushPending();
    void applyGauge(int id);
    void applyCombo(int id);
    void applyStatus();
    void applyProgress();
    void applyTimer(int id, bool running);

    // Layout.
    void relayout();
    void applyAnchors();
    void applyColumnWidths(int clientWidth);
    void layoutPanel(int state);
    void placeRow(int id, int margin, bool expanded);
    // The card gauge and its label in the separator row, after the buttons
    // and the selected capacity.
    void placeRowTexts();
    void placeDetailBrowser();
    void placeQrGroup(int clientWidth);
    void onDetailPaneChanged(bool open);
    bool panelExpanded(int state) const;

    void finishClose();
    void onIdle();
    // The page views show and the side pages load.
    void afterFirstPaint();

    MainConfig m_config;
    std::unique_ptr<MainState> m_state;
    std::unique_ptr<WorkerHost> m_host;
    std::unique_ptr<WorkflowContext> m_workflows;
    std::unique_ptr<MainController> m_controller;
    StoreBinding *m_store = nullptr;

    int m_baseX = 6, m_baseY = 13;
    QSize m_initialClient;
    QHash<int, QWidget *> m_controls;
    QHash<int, QRect> m_initialRects;
    QHash<int, QString> m_pageUrls;
    QList<QWidget *> m_unnamedLabels;
    StatusBar *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QHash<int, QTimer *> m_timers;

    // Margins of the panel layout, measured from the placed template.
    int m_panelHeight = 0, m_buttonGap = 0, m_labelGap = 0, m_relatedGap = 0, m_statusHeight = 0;
    int m_lastPanelState = -1;
    // The card gauge and its label have no room in the collapsed row.
    bool m_cardTextsCrowded = false;
    bool m_detailShown = false;

    QTimer m_idleTimer;
    QSet<int> m_pending; // enable, check and caption changes for the next idle time
    bool m_inIdle = false;
    bool m_applyingData = false;
    bool m_closing = false;
    bool m_started = false;
    // The page views show and the side pages load once the window has been
    // painted; until then the views are held back and the side pages wait
    // with the address already recorded in m_pageUrls.
    bool m_painted = false;
    QSet<int> m_waitingPages;
    int m_exitCode = -1;
    QtMessageBox m_boxes;
    QPointer<CompletionPopup> m_completion;
    QList<QPointer<CSearchOptionDlg>> m_searchWindows;
    QPointer<CDiskPlanDlg> m_planWindow;
    std::function<PasswordDialogResult(bool)> m_passwordHook;
    std::function<void(const QString &)> m_browserHook;
    std::function<void(CListImportDlg &)> m_listDialogHook;
    std::function<QString(const QString &)> m_saveFileHook;
    QMenu *m_listMenu = nullptr;
};

} // namespace corvala
