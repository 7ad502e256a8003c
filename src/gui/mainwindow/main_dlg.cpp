#include "gui/mainwindow/main_dlg.h"

#include "core/exchange/worker_host.h"
#include "core/mainwindow/window_metrics.h"
#include "gui/common/app_icon.h"
#include "gui/common/dialog_units.h"
#include "gui/listctrl/list_impl.h"
#include "gui/listviews/completion_popup.h"
#include "gui/mainwindow/gradient_static.h"
#include "gui/mainwindow/hyperlink.h"
#include "gui/mainwindow/main_template.h"
#include "gui/mainwindow/page_view.h"
#include "gui/mainwindow/status_bar.h"
#include "gui/mainwindow/store_binding.h"
#include "gui/mainwindow/window_accessible.h"
#include "gui/selection/disk_plan_window.h"
#include "gui/selection/list_import_dialog.h"
#include "gui/selection/search_options_window.h"
#include "gui/workflows/password_dialog.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QUrl>

namespace corvala {

namespace {

const QColor kDialogColour(179, 203, 253);

// The buttons of the separator row left of the capacity texts, from the left
// (each keeps its place in the template; the row's texts start after the
// last of them), and the buttons at the row's right end.
constexpr int kRowLeftButtons[] = {ctl::CollapseButton, ctl::CheckButton, ctl::FillButton, ctl::ListButton};
constexpr int kRowRightButtons[] = {ctl::PayButton, ctl::WatchedButton, ctl::PasswordButton};

// The edit of a combo shows the start of a long entry ("4000G 西数" in a
// narrow combo), as the edits do: setting the text leaves the cursor, and so
// the view, at its end.
void showTextStart(QComboBox *combo)
{
    if (QLineEdit *edit = combo->lineEdit())
        edit->setCursorPosition(0);
}

} // namespace

// --- construction ----------------------------------------------------------------

CMainDlg::CMainDlg(const MainConfig &config, QWidget *parent) : QWidget(parent), m_config(config)
{
    QWidget::setWindowTitle(QStringLiteral("Corvala"));
    setWindowIcon(appIcon());
    m_boxes.setOwner(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Every static, edit and list answers with black text on the dialog
    // colour, the way the shop's program has always looked.
    // Disabled controls keep the style's grey text, so that they still look
    // disabled.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDialogColour);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, Qt::black);
        pal.setColor(group, QPalette::Text, Qt::black);
        pal.setColor(group, QPalette::ButtonText, Qt::black);
    }
    setPalette(pal);
    setAutoFillBackground(true);

    m_state = std::make_unique<MainState>(m_config, *this);
    m_host = std::make_unique<WorkerHost>(m_state.get());
    m_workflows = std::make_unique<WorkflowContext>(*m_state, *m_host);
    m_controller = std::make_unique<MainController>(*m_workflows);

    // The page views show only after the first frame; the window learns now
    // how they will be drawn.
    CPageView::prepareHostWindow(this);

    installWindowAccessibility();
    measureBaseUnits();
    createControls();
    nameControls();
    orderTabChain();
    measureMargins();
    createStatusBar();
    m_store = new StoreBinding(*m_state, this);
    connectState();
    connectControls();
    createListMenu();

    resize(m_initialClient);
    setMinimumSize(m_initialClient);

    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMainDlg::onIdle);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(0);
    connect(&m_idleTimer, &QTimer::timeout, this, &CMainDlg::onIdle);
    // The selection buttons follow the film list's selection.
    connect(&m_state->filmList(), &CListCtrlData::notify, this, [this] {
        if (!m_idleTimer.isActive())
            m_idleTimer.start();
    });
}

CMainDlg::~CMainDlg()
{
    // No worker may outlive the state it hands its steps to.
    m_host->cancelAll();
    m_host->joinAll();
    delete m_completion.data();
    for (const QPointer<CSearchOptionDlg> &w : std::as_const(m_searchWindows))
        delete w.data();
    m_controller.reset();
    m_workflows.reset();
    m_host.reset();
    // The lists stop watching their models before the models go.
    for (int id : {ctl::FilmList, ctl::RelatedList, ctl::HistoryList})
        if (CListImpl *l = list(id))
            l->Attach(nullptr);
    delete m_store;
    m_store = nullptr;
    m_state.reset();
}

void CMainDlg::measureBaseUnits()
{
    const DialogUnits units(font());
    m_baseX = units.baseWidth();
    m_baseY = units.baseHeight();
}

QRect CMainDlg::unitsToPixels(const QRect &u) const
{
    return DialogUnits(m_baseX, m_baseY).rect(u.x(), u.y(), u.width(), u.height());
}

void CMainDlg::createControls()
{
    m_initialClient = unitsToPixels(QRect(0, 0, main_template::kWidthUnits, main_template::kHeightUnits)).size();
    auto *radios = new QButtonGroup(this);
    for (const ControlSpec &spec : main_template::controls()) {
        const QString caption = QString::fromUtf16(spec.caption);
        QWidget *w = nullptr;
        QRect r = unitsToPixels(spec.units);
        switch (spec.kind) {
        case ControlKind::Label: {
            auto *label = new QLabel(caption, this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            w = label;
            break;
        }
        case ControlKind::Group: {
            // A group box only frames and names the controls inside it, which are
            // its siblings here and keep their own enabled state. A disabled group
            // (the disk group is one) would grey its title as if everything in it
            // were off; its title reads like every other caption instead.
            auto *group = new QGroupBox(caption, this);
            QPalette pal = group->palette();
            pal.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
            group->setPalette(pal);
            w = group;
            break;
        }
        case ControlKind::Check:
            w = new QCheckBox(caption, this);
            break;
        case ControlKind::Radio: {
            auto *radio = new QRadioButton(caption, this);
            radios->addButton(radio, spec.id);
            w = radio;
            break;
        }
        case ControlKind::Button: {
            auto *button = new QPushButton(caption, this);
            button->setAutoDefault(false);
            w = button;
            break;
        }
        case ControlKind::Edit:
        case ControlKind::Password: {
            auto *edit = new QLineEdit(this);
            if (spec.kind == ControlKind::Password)
                edit->setEchoMode(QLineEdit::Password);
            w = edit;
            break;
        }
        case ControlKind::Combo: {
            auto *combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setMaxVisibleItems(
                qMax(5, unitsToPixels(spec.units).height() / qMax(1, fontMetrics().height() + 4)));
            // The template gives the dropped height; the closed combo is as tall
            // as an edit.
            r.setHeight(unitsToPixels(QRect(0, 0, 1, 13)).height());
            w = combo;
            break;
        }
        case ControlKind::List:
            w = new CListImpl(this);
            break;
        case ControlKind::Gauge: {
            auto *gauge = new CGradientStatic(this);
            GaugeState g;
            g.caption = caption;
            gauge->setGauge(g);
            w = gauge;
            break;
        }
        case ControlKind::Hyperlink:
            w = new CHyperLink(caption, this);
            break;
        case ControlKind::Browser: {
            auto *view = new CPageView(this);
            connect(view, &CPageView::openInBrowserRequested, this, &CMainDlg::openInBrowser);
            // A page view that shows starts the engine's work for its page
            // (tens of milliseconds each on the interface thread); the film
            // list comes first, the views show right after the first frame.
            view->holdHidden();
            w = view;
            break;
        }
        }
        w->setObjectName(QStringLiteral("ctl%1").arg(spec.id));
        w->setGeometry(r);
        if (spec.initiallyHidden)
            w->setVisible(false);
        if (spec.initiallyDisabled)
            w->setEnabled(false);
        m_initialRects.insert(spec.id, r);
        m_controls.insert(spec.id, w);
    }
    // Suggestions under the keyword edit while the user types.
    m_completion =
        new CompletionPopup(static_cast<QLineEdit *>(m_controls.value(ctl::KeywordEdit)), m_state->completion());
    // The exchange browser starts as a sliver at the right of the film list.
    if (auto *pane = m_controls.value(ctl::DetailBrowser))
        pane->lower();
    for (int id : {ctl::FilmList, ctl::RelatedList, ctl::HistoryList}) {
        CListImpl *l = list(id);
        CListCtrlData &model = id == ctl::FilmList      ? m_state->filmList()
                               : id == ctl::RelatedList ? m_state->relatedList()
                                                        : m_state->historyList();
        l->Attach(&model);
    }
}

void CMainDlg::nameControls()
{
    // Buttons, switches and groups speak their captions; the rest get the
    // template's spoken names, and a labelled control its label as buddy
    // (assistive technology reports it as "labelled by").
    for (const main_template::SpokenName &n : main_template::spokenNames()) {
        QWidget *w = m_controls.value(n.id);
        if (!w)
            continue;
        const QString name = main_template::spokenName(n.id);
        w->setAccessibleName(name);
        // On Linux a combo reads its text as its name and its label as a
        // relation; the edit inside it, where the focus is, carries the name.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name);
        if (auto *label = qobject_cast<QLabel *>(m_controls.value(n.labelId)))
            label->setBuddy(w);
    }
    // The contact and QR pages only show the shop's details: the keyboard
    // passes them by. The detail pane holds the film's page and stays
    // reachable.
    for (int id : {ctl::DetailBrowser, ctl::ContactBrowser, ctl::QrCodeBrowser})
        if (auto *view = qobject_cast<CPageView *>(m_controls.value(id)))
            view->setInTabChain(id == ctl::DetailBrowser);
    // Ctrl+F and F3 go to the keyword edit with its text selected, so that
    // typing replaces it.
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Find), QKeySequence(Qt::Key_F3)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &CMainDlg::focusKeyword);
    }
}

void CMainDlg::orderTabChain()
{
    QWidget *previous = nullptr;
    for (int id : main_template::tabOrder()) {
        QWidget *w = m_controls.value(id);
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void CMainDlg::focusKeyword()
{
    auto *edit = qobject_cast<QLineEdit *>(m_controls.value(ctl::KeywordEdit));
    if (m_closing || !edit || !edit->isEnabled() || !edit->isVisible())
        return;
    edit->setFocus(Qt::ShortcutFocusReason);
    edit->selectAll();
}

void CMainDlg::measureMargins()
{
    const int clientBottom = m_initialClient.height();
    m_panelHeight = clientBottom - bottomOf(ctl::SeparatorRow);
    m_buttonGap = bottomOf(ctl::SeparatorRow) - bottomOf(ctl::CollapseButton);
    m_labelGap = bottomOf(ctl::SeparatorRow) - bottomOf(ctl::CardGauge);
    m_relatedGap = clientBottom - bottomOf(ctl::RelatedBand);
}

void CMainDlg::createStatusBar()
{
    m_status = new StatusBar(this);
    const int h = m_status->sizeHint().height();
    m_status->setGeometry(0, m_initialClient.height() - h, m_initialClient.width(), h);
    m_statusHeight = h + m_buttonGap;
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("初始化进度"));
    const QRect s = m_status->geometry();
    m_progress->setGeometry(QRect(QPoint(s.left() + m_status->edges().value(4) + 30, s.top() + m_buttonGap),
                                  QPoint(s.right(), s.bottom() - m_buttonGap)));
    m_progress->raise();
}

QList<CSearchOptionDlg *> CMainDlg::searchOptionWindows() const
{
    QList<CSearchOptionDlg *> open;
    for (const QPointer<CSearchOptionDlg> &w : m_searchWindows)
        if (w && w->isVisible())
            open << w.data();
    return open;
}

CListImpl *CMainDlg::list(int id) const
{
    return qobject_cast<CListImpl *>(m_controls.value(id));
}

int CMainDlg::idOf(const QWidget *w) const
{
    for (; w && w != this; w = w->parentWidget()) {
        for (auto it = m_controls.constBegin(); it != m_controls.constEnd(); ++it)
            if (it.value() == w)
                return it.key();
    }
    return 0;
}

QRect CMainDlg::rectOf(int id) const
{
    const QWidget *w = m_controls.value(id);
    return w ? w->geometry() : QRect();
}

void CMainDlg::setRect(int id, const QRect &r)
{
    if (QWidget *w = m_controls.value(id))
        w->setGeometry(r);
}

int CMainDlg::bottomOf(int id) const
{
    const QRect r = rectOf(id);
    return r.y() + r.height();
}

// --- wiring ---------------------------------------------------------------------

void CMainDlg::connectState()
{
    connect(m_store, &StoreBinding::controlChanged, this, &CMainDlg::applyControl);
    connect(m_store, &StoreBinding::gaugeChanged, this, &CMainDlg::applyGauge);
    connect(m_store, &StoreBinding::statusChanged, this, &CMainDlg::applyStatus);
    connect(m_store, &StoreBinding::progressChanged, this, &CMainDlg::applyProgress);
    connect(m_store, &StoreBinding::timerChanged, this, &CMainDlg::applyTimer);
    connect(m_store, &StoreBinding::panelLayoutRequested, this, &CMainDlg::layoutPanel);
    connect(m_store, &StoreBinding::detailPaneChanged, this, &CMainDlg::onDetailPaneChanged);
    connect(m_store, &StoreBinding::invalidated, this, [this] { update(); });
    for (ComboModel *model : {&m_state->filterCombo(), &m_state->diskSizeCombo(), &m_state->diskCountCombo()}) {
        const int id = model->controlId();
        connect(model, &ComboModel::changed, this, [this, id] { applyCombo(id); });
    }
    applyStatus();
    applyProgress();
}

void CMainDlg::connectControls()
{
    for (const ControlSpec &spec : main_template::controls()) {
        QWidget *w = m_controls.value(spec.id);
        const int id = spec.id;
        switch (spec.kind) {
        case ControlKind::Button:
            connect(static_cast<QPushButton *>(w), &QPushButton::clicked, this, [this, id] {
                if (!m_closing)
                    m_controller->onCommand(id);
            });
            break;
        case ControlKind::Check:
            connect(static_cast<QCheckBox *>(w), &QCheckBox::clicked, this, [this, id] {
                if (!m_closing)
                    m_controller->onCheckBoxClicked(id);
            });
            break;
        case ControlKind::Combo: {
            auto *combo = static_cast<QComboBox *>(w);
            connect(combo, &QComboBox::activated, this, [this, id, combo](int index) {
                if (m_closing)
                    return;
                m_controller->onComboSelChange(id, index);
                showTextStart(combo);
            });
            break;
        }
        case ControlKind::Hyperlink: {
            auto *link = static_cast<CHyperLink *>(w);
            link->setUrl(m_config.baseUrl.isEmpty() ? QString() : m_config.baseUrl + QStringLiteral("/viphelp.htm"));
            connect(link, &CHyperLink::clicked, this, [this](const QString &url) {
                if (!url.isEmpty())
                    openInBrowser(url);
            });
            break;
        }
        default:
            break;
        }
    }
    // A click into the keyword or card-number edit selects everything in it,
    // so that typing replaces the hint or the old number.
    for (int id : {ctl::KeywordEdit, ctl::CardNumber})
        m_controls.value(id)->installEventFilter(this);
    // The fill button says in the status bar what it does; the selected
    // capacity opens the disk plan (by mouse, or Enter and Space once it has
    // the keyboard focus).
    m_controls.value(ctl::FillButton)->installEventFilter(this);
    QWidget *gauge = m_controls.value(ctl::CapacityGauge);
    gauge->installEventFilter(this);
    gauge->setAttribute(Qt::WA_TransparentForMouseEvents, false); // gauges are mouse-transparent otherwise
    gauge->setFocusPolicy(Qt::StrongFocus);
    gauge->setCursor(Qt::PointingHandCursor);
    gauge->setToolTip(QStringLiteral("点击查看分盘方案"));
    gauge->setAccessibleDescription(QStringLiteral("按回车查看分盘方案"));
}

// One button for both ways of a list, its two commands in a menu: a
// customer sees "片单" and finds bringing one and saving one side by side,
// where a split button would hide saving behind a small arrow that the
// keyboard does not reach on its own. Space or Enter on the button opens the
// menu, the arrow keys choose.
void CMainDlg::createListMenu()
{
    auto *button = static_cast<QPushButton *>(m_controls.value(ctl::ListButton));
    m_listMenu = new QMenu(button);
    QAction *import = m_listMenu->addAction(QStringLiteral("导入片单…"));
    QAction *exportList = m_listMenu->addAction(QStringLiteral("导出片单…"));
    button->setMenu(m_listMenu);
    button->installEventFilter(this);
    const QString tip = QStringLiteral("导入片单：粘贴或打开片单，自动选中其中的影片；导出片单：保存已选中的影片");
    button->setToolTip(tip);
    button->setAccessibleName(QStringLiteral("片单"));
    button->setAccessibleDescription(tip);
    // The commands' states are the core's: import is off while an order is
    // browsed.
    connect(m_listMenu, &QMenu::aboutToShow, this,
            [this, import] { import->setEnabled(m_store->control(ctl::ImportListCommand).enabled); });
    // The menu has closed before the command runs, so a dialog or box it
    // opens is not stacked on the menu's grab.
    connect(import, &QAction::triggered, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!m_closing)
                m_controller->onCommand(ctl::ImportListCommand);
        });
    });
    connect(exportList, &QAction::triggered, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!m_closing)
                m_controller->onCommand(ctl::ExportListCommand);
        });
    });
}

// --- applying the store -----------------------------------------------------------

void CMainDlg::applyControl(int id)
{
    applyVisibility(id);
    m_pending.insert(id);
    // Also when the event loop spins without ever blocking (a nested loop
    // that only polls), the pending changes go out once the queue is done.
    if (!m_idleTimer.isActive())
        m_idleTimer.start();
    if (id == ctl::RelatedBand)
        update();
}

void CMainDlg::applyVisibility(int id)
{
    QWidget *w = m_controls.value(id);
    if (!w)
        return;
    const ControlState c = m_store->control(id);
    if (id == ctl::QrCodeFrame || id == ctl::QrCodeBrowser)
        return; // the QR group follows the window width
    const bool visible = c.visible && !(m_cardTextsCrowded && (id == ctl::CardGaugeLabel || id == ctl::CardGauge));
    if (w->isVisibleTo(this) != visible)
        w->setVisible(visible);
}

void CMainDlg::flushPending()
{
    const QSet<int> pending = std::exchange(m_pending, {});
    for (int id : pending) {
        QWidget *w = m_controls.value(id);
        if (!w)
            continue;
        const ControlState c = m_store->control(id);
        if (id != ctl::DiskGroup && w->isEnabled() != c.enabled)
            w->setEnabled(c.enabled);
        if (auto *box = qobject_cast<QCheckBox *>(w)) {
            if (box->isChecked() != (c.checked != 0))
                box->setChecked(c.checked != 0);
        }
        if (!c.caption.isEmpty()) {
            if (auto *button = qobject_cast<QPushButton *>(w); button && button->text() != c.caption)
                button->setText(c.caption);
            else if (auto *label = qobject_cast<QLabel *>(w); label && label->text() != c.caption)
                label->setText(c.caption);
            else if (auto *group = qobject_cast<QGroupBox *>(w); group && group->title() != c.caption)
                group->setTitle(c.caption);
        }
    }
}

void CMainDlg::applyGauge(int id)
{
    auto *g = qobject_cast<CGradientStatic *>(m_controls.value(id));
    if (!g)
        return;
    GaugeState state = m_store->gauge(id);
    // The related band's text starts where the buttons of the separator row
    // do: its indent is the measured button gap.
    if (id == ctl::RelatedBand)
        state.textIndent = m_buttonGap;
    g->setGauge(state);
}

void CMainDlg::applyCombo(int id)
{
    auto *combo = qobject_cast<QComboBox *>(m_controls.value(id));
    if (!combo)
        return;
    const ComboModel *shownModel = m_state->combo(id);
    if (!shownModel)
        return;
    const ComboModel &model = *shownModel;
    const QSignalBlocker block(combo);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    if (shown != model.items()) {
        combo->clear();
        combo->addItems(model.items());
    }
    combo->setCurrentIndex(model.currentIndex());
    if (model.currentIndex() < 0)
        combo->setEditText(QString());
    showTextStart(combo);
}

void CMainDlg::applyStatus()
{
    m_status->setParts(m_store->statusParts());
}

void CMainDlg::applyProgress()
{
    m_progress->setValue(m_store->progressPosition());
    m_progress->setVisible(m_store->progressVisible());
}

void CMainDlg::applyTimer(int id, bool running)
{
    QTimer *&timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setInterval(id == TIMER_AUTOSAVE ? kAutosaveIntervalMs : kProgressIntervalMs);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (!m_closing)
                m_controller->onTimer(id);
        });
    }
    if (running)
        timer->start();
    else
        timer->stop();
}

// --- start, idle, close -----------------------------------------------------------

void CMainDlg::start()
{
    // Centre on the screen the window will show on.
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    m_started = true;
    m_controller->start();
    relayout();
    // The first focus is the film list, not the first control of the
    // template (the filter combo's edit, whose caret invites typing into a
    // list of fixed choices): the window opens on what it is for.
    if (QWidget *first = m_controls.value(main_template::kFirstFocus))
        first->setFocus(Qt::OtherFocusReason);
}

void CMainDlg::onIdle()
{
    if (m_inIdle || m_closing || !m_started || QApplication::activeModalWidget())
        return;
    runIdle();
}

void CMainDlg::runIdle()
{
    m_inIdle = true;
    m_controller->onIdle();
    flushPending();
    m_inIdle = false;
}

void CMainDlg::closeWindow(int exitCode)
{
    if (m_closing)
        return;
    m_closing = true;
    m_exitCode = exitCode;
    // The close may come from inside a worker's step: the workers are joined
    // once that step has returned.
    QTimer::singleShot(0, this, &CMainDlg::finishClose);
}

void CMainDlg::finishClose()
{
    if (m_completion)
        m_completion->dismiss();
    for (const QPointer<CSearchOptionDlg> &w : std::as_const(m_searchWindows))
        if (w)
            w->close();
    hide();
    for (QTimer *t : std::as_const(m_timers))
        t->stop();
    m_host->cancelAll();
    if (!m_host->joinAll()) {
        // Still inside a step (a message box of a worker is open): try again
        // once it has returned.
        QTimer::singleShot(20, this, &CMainDlg::finishClose);
        return;
    }
    m_state->teardown();
    emit finished(m_exitCode);
}

void CMainDlg::closeEvent(QCloseEvent *event)
{
    if (m_closing && m_exitCode >= 0 && !isVisible()) {
        event->accept();
        return;
    }
    // The close box is the Cancel command.
    event->ignore();
    if (!m_closing)
        m_controller->onCommand(ctl::Cancel);
}

void CMainDlg::keyPressEvent(QKeyEvent *event)
{
    if (m_closing) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_controller->onEnter(idOf(QApplication::focusWidget()));
        event->accept();
        return;
    case Qt::Key_Escape:
        m_controller->onCommand(ctl::Cancel);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CMainDlg::openDiskPlan()
{
    if (!m_planWindow) {
        m_planWindow = new CDiskPlanDlg(*m_state, this);
        const QRect frame = frameGeometry();
        m_planWindow->move(frame.right() - m_planWindow->width() - 40, frame.top() + 80);
    }
    m_planWindow->showAndRaise();
}

bool CMainDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_controls.value(ctl::FillButton) && event->type() == QEvent::Enter && !m_closing)
        m_controller->onControlHovered(ctl::FillButton);
    if (watched == m_controls.value(ctl::CapacityGauge) && !m_closing) {
        // The press is taken too, so that the release comes back here.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            return true;
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (static_cast<QWidget *>(watched)->rect().contains(
                    static_cast<QMouseEvent *>(event)->position().toPoint()))
                openDiskPlan();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                openDiskPlan();
                return true;
            }
        }
    }
    if (watched == m_controls.value(ctl::ListButton) && event->type() == QEvent::Enter && !m_closing)
        m_controller->onControlHovered(ctl::ListButton);
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            edit->setFocus(Qt::MouseFocusReason);
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CMainDlg::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, &CMainDlg::afterFirstPaint);
    }
}

void CMainDlg::afterFirstPaint()
{
    for (QWidget *w : std::as_const(m_controls))
        if (auto *view = qobject_cast<CPageView *>(w))
            view->releaseHeld();
    const QSet<int> waiting = std::exchange(m_waitingPages, {});
    for (int id : waiting)
        if (auto *view = qobject_cast<CPageView *>(control(id)))
            view->showPage(m_pageUrls.value(id));
}

// --- UiPort -------------------------------------------------------------------------

MessageAnswer CMainDlg::messageBox(const QString &caption, const QString &text, MessageButtons buttons)
{
    return m_boxes.ask(caption, text, buttons, this);
}

void CMainDlg::saveDialogData(DialogData &d)
{
    const auto text = [this](int id) { return static_cast<QLineEdit *>(m_controls.value(id))->text(); };
    const auto checked = [this](int id) { return static_cast<QCheckBox *>(m_controls.value(id))->isChecked() ? 1 : 0; };
    d.cardNumber = text(ctl::CardNumber);
    d.password = text(ctl::Password);
    const bool buy = static_cast<QRadioButton *>(m_controls.value(ctl::BuyDisks))->isChecked();
    const bool own = static_cast<QRadioButton *>(m_controls.value(ctl::OwnDisks))->isChecked();
    d.diskSource = buy ? 0 : own ? 1 : -1;
    d.keyword = text(ctl::KeywordEdit);
    d.buyerName = text(ctl::BuyerName);
    d.buyerTel = text(ctl::BuyerTel);
    d.buyerAddress = text(ctl::BuyerAddress);
    d.remark = text(ctl::Remark);
    d.showDetail = checked(ctl::ShowPlot);
    d.showWatched = checked(ctl::ShowWatched);
    d.showRelated = checked(ctl::ShowRelated);
    d.autoLogin = checked(ctl::AutoLogin);
}

void CMainDlg::loadDialogData(const DialogData &d)
{
    const auto setText = [this](int id, const QString &t) {
        auto *edit = static_cast<QLineEdit *>(m_controls.value(id));
        if (edit->text() != t) {
            edit->setText(t);
            // Long texts (the search hint, an order number) show from their start.
            edit->setCursorPosition(0);
        }
    };
    const auto setChecked = [this](int id, int on) {
        static_cast<QCheckBox *>(m_controls.value(id))->setChecked(on != 0);
    };
    setText(ctl::CardNumber, d.cardNumber);
    setText(ctl::Password, d.password);
    static_cast<QRadioButton *>(m_controls.value(ctl::BuyDisks))->setChecked(d.diskSource == 0);
    static_cast<QRadioButton *>(m_controls.value(ctl::OwnDisks))->setChecked(d.diskSource == 1);
    setText(ctl::KeywordEdit, d.keyword);
    setText(ctl::BuyerName, d.buyerName);
    setText(ctl::BuyerTel, d.buyerTel);
    setText(ctl::BuyerAddress, d.buyerAddress);
    setText(ctl::Remark, d.remark);
    setChecked(ctl::ShowPlot, d.showDetail);
    setChecked(ctl::ShowWatched, d.showWatched);
    setChecked(ctl::ShowRelated, d.showRelated);
    setChecked(ctl::AutoLogin, d.autoLogin);
}

void CMainDlg::setWindowTitle(const QString &title)
{
    QWidget::setWindowTitle(title);
}

PasswordDialogResult CMainDlg::openPasswordDialog(bool askOldPassword)
{
    if (m_passwordHook)
        return m_passwordHook(askOldPassword);
    const CPwdDlg::Member member{m_state->login().member.passwordDigest, m_config.defaultMemberPassword,
                                 m_state->login().member.cardNumber};
    return CPwdDlg::ask(askOldPassword, member, m_boxes, this);
}

void CMainDlg::openSearchOptionsDialog()
{
    // Modeless and top-level; every window shares the run's one choice and
    // closes itself when the state goes.
    auto *window = new CSearchOptionDlg(
        m_controller->searchChoice(),
        [this] {
            if (!m_closing)
                m_controller->onSearchOptionsConfirmed();
        },
        m_state.get());
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_searchWindows.append(window);
    window->showAndRaise();
}

ListImportOutcome CMainDlg::openListImportDialog(const ListImportDraft &draft)
{
    CListImportDlg dialog(m_state->catalogue(), draft, m_boxes, this);
    dialog.setWindowModality(Qt::WindowModal);
    if (m_listDialogHook) {
        dialog.show();
        m_listDialogHook(dialog);
        if (dialog.isVisible())
            dialog.exec();
    } else {
        dialog.exec();
    }
    return dialog.outcome();
}

QString CMainDlg::chooseListSaveFile(const QString &proposedPath)
{
    if (m_saveFileHook)
        return m_saveFileHook(proposedPath);
    const QString csv = QStringLiteral("CSV 表格 (*.csv)");
    const QString text = QStringLiteral("文本文件 (*.txt)");
    QFileDialog chooser(this, QStringLiteral("导出片单"), proposedPath, csv + QStringLiteral(";;") + text);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending gets the chosen kind's, so that the
    // file holds what its name says.
    chooser.setDefaultSuffix(QStringLiteral("csv"));
    connect(&chooser, &QFileDialog::filterSelected, &chooser, [&chooser, text](const QString &filter) {
        chooser.setDefaultSuffix(filter == text ? QStringLiteral("txt") : QStringLiteral("csv"));
    });
    if (chooser.exec() != QDialog::Accepted)
        return {};
    return chooser.selectedFiles().value(0);
}

void CMainDlg::openInBrowser(const QString &url)
{
    const QUrl u(url);
    // Only web pages leave the program; anything else a page or the server
    // names (files, other programs' schemes) is not opened.
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    m_pageUrls.insert(0, url);
    if (m_browserHook)
        m_browserHook(url);
    else
        QDesktopServices::openUrl(u);
}

void CMainDlg::navigateDetailPane(const QString &url)
{
    m_pageUrls.insert(ctl::DetailBrowser, url);
    if (auto *view = qobject_cast<CPageView *>(control(ctl::DetailBrowser)))
        view->showPage(url);
}

void CMainDlg::navigateSidePage(SidePage page, const QString &url)
{
    const int id = page == SidePage::Contact ? ctl::ContactBrowser : ctl::QrCodeBrowser;
    m_pageUrls.insert(id, url);
    // The start asks for both side pages before the window is first shown.
    // Their loading (a page process each) would compete with the film list
    // for the first paint; they load right after that paint instead, which
    // delays them by no more than the paint itself, each with the last
    // address asked for.
    if (!m_painted) {
        m_waitingPages.insert(id);
        return;
    }
    if (auto *view = qobject_cast<CPageView *>(control(id)))
        view->showPage(url);
}

// --- layout -------------------------------------------------------------------------

void CMainDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CMainDlg::relayout()
{
    if (!m_status)
        return;
    const int w = width(), h = height();
    const int sh = m_status->sizeHint().height();
    m_status->setGeometry(0, h - sh, w, sh);
    applyColumnWidths(w);
    m_controller->onResized(rectOf(ctl::FilmList).width());
    applyAnchors();
    placeRowTexts();
    placeDetailBrowser();
    placeQrGroup(w);
    m_state->setFilmListWidth(rectOf(ctl::FilmList).width());
}

void CMainDlg::applyColumnWidths(int clientWidth)
{
    const ListColumnWidths c = window_metrics::columnWidths(clientWidth);
    CListCtrlData &history = m_state->historyList();
    for (int i = 0; i < 5; ++i)
        if (i + 1 < history.GetColumnCount())
            history.SetColumnWidth(i + 1, c.history[size_t(i)]);
    for (CListCtrlData *films : {&m_state->filmList(), &m_state->relatedList()})
        for (size_t i = 0; i < c.film.size(); ++i)
            if (ListColumnWidths::kFilmColumns[i] < films->GetColumnCount())
                films->SetColumnWidth(ListColumnWidths::kFilmColumns[i], c.film[i]);
}

void CMainDlg::applyAnchors()
{
    const int dx = width() - m_initialClient.width();
    const int dy = height() - m_initialClient.height();
    for (const ControlSpec &spec : main_template::controls()) {
        if (!spec.anchors)
            continue;
        const QRect init = m_initialRects.value(spec.id);
        QRect r = rectOf(spec.id);
        if (spec.anchors & kStretchX)
            r = QRect(QPoint(init.left(), r.top()), QPoint(init.right() + dx, r.bottom()));
        if (spec.anchors & kMoveX)
            r = QRect(QPoint(init.left() + dx, r.top()), QPoint(init.right() + dx, r.bottom()));
        if (spec.anchors & kMoveY)
            r.moveTop(init.top() + dy);
        setRect(spec.id, r);
    }
}

bool CMainDlg::panelExpanded(int state) const
{
    return (state == -1 ? m_state->panel().showPane : state) != 0;
}

void CMainDlg::placeRow(int id, int margin, bool expanded)
{
    QRect r = rectOf(id);
    const int bottom = height() - margin - (expanded ? m_panelHeight : m_statusHeight);
    r.moveTop(bottom - r.height());
    setRect(id, r);
}

void CMainDlg::layoutPanel(int state)
{
    if (!m_status)
        return;
    m_lastPanelState = state;
    const bool expanded = panelExpanded(state);
    const int clientBottom = height();
    for (int id : kRowLeftButtons)
        placeRow(id, m_buttonGap, expanded);
    for (int id : kRowRightButtons)
        placeRow(id, m_buttonGap, expanded);
    for (int id : {ctl::CardGauge, ctl::CardGaugeLabel, ctl::RowCapacityLabel})
        placeRow(id, m_labelGap, expanded);

    QRect group = rectOf(ctl::SeparatorRow);
    QRect films = rectOf(ctl::FilmList);
    const QRect s = m_status->geometry();
    QRect gauge = rectOf(ctl::CapacityGauge);
    gauge.setWidth(m_initialRects.value(ctl::CapacityGauge).width()); // placeRowTexts may have narrowed it
    if (expanded) {
        group.moveTop(clientBottom - m_panelHeight - group.height());
        setRect(ctl::SeparatorRow, group);
        films.setBottom(group.top() - 1);
        setRect(ctl::FilmList, films);
        m_progress->setGeometry(
            QRect(QPoint(s.left() + 400, s.top() + m_buttonGap), QPoint(s.right() - 100, s.bottom() - m_buttonGap)));
        gauge.moveLeft(rectOf(ctl::CapacityGaugeLabel).right() + 1 + 11);
        gauge.moveTop(clientBottom - m_statusHeight - 2 * m_labelGap - m_buttonGap - gauge.height());
    } else {
        group.moveTop(clientBottom - m_statusHeight - group.height());
        setRect(ctl::SeparatorRow, group);
        const ControlState related = m_store->control(ctl::RelatedList);
        if (related.visible) {
            QRect list = rectOf(ctl::RelatedList);
            list.setTop(clientBottom + m_labelGap - m_relatedGap);
            list.setBottom(clientBottom - group.height() - m_statusHeight - 1);
            setRect(ctl::RelatedList, list);
            QRect band = rectOf(ctl::RelatedBand);
            band.moveTop(clientBottom - m_relatedGap - band.height());
            setRect(ctl::RelatedBand, band);
            films.setBottom(clientBottom - band.height() - m_relatedGap - m_labelGap - 1);
        } else {
            films.setBottom(group.top() - 1);
        }
        setRect(ctl::FilmList, films);
        m_progress->setGeometry(
            QRect(QPoint(s.left() + 350, s.top() + m_buttonGap), QPoint(s.right() - 100, s.bottom() - m_buttonGap)));
        const QRect label = rectOf(ctl::RowCapacityLabel);
        gauge.moveLeft(label.right() + 1 + 11);
        gauge.moveTop(label.top());
        gauge.setHeight(label.height());
        control(ctl::CapacityGauge)->setVisible(true);
    }
    setRect(ctl::CapacityGauge, gauge);
    placeRowTexts();
    placeDetailBrowser();
    placeQrGroup(width());
    m_state->setFilmListWidth(rectOf(ctl::FilmList).width());
    update();
}

void CMainDlg::placeRowTexts()
{
    // Expanded, the card gauge and its label stand where the template puts
    // them. Collapsed, the selected capacity joins the row after its buttons,
    // and the card's texts move on past it when the two would meet; the card
    // gauge then reaches to the first button shown at the row's right end.
    QRect label = rectOf(ctl::CardGaugeLabel);
    QRect card = rectOf(ctl::CardGauge);
    const int labelShift = m_initialRects.value(ctl::CardGaugeLabel).left() - label.left();
    label.translate(labelShift, 0);
    card.setLeft(m_initialRects.value(ctl::CardGauge).left());
    card.setRight(m_initialRects.value(ctl::CardGauge).right() + width() - m_initialClient.width());
    if (!panelExpanded(m_lastPanelState)) {
        const int gap = unitsToPixels(QRect(0, 0, 6, 1)).width();
        // The selected capacity's gauge gives up what its widest text does
        // not need before the card's texts have to step aside.
        QRect gauge = rectOf(ctl::CapacityGauge);
        const int textWidth = fontMetrics().horizontalAdvance(QStringLiteral("99999.99G")) + gap;
        if (m_store && m_store->control(ctl::CardGaugeLabel).visible && gauge.width() > textWidth) {
            gauge.setWidth(textWidth);
            setRect(ctl::CapacityGauge, gauge);
        }
        const int after = gauge.right() + 1 + gap;
        if (label.left() < after) {
            const int shift = after - label.left();
            label.translate(shift, 0);
            card.setLeft(card.left() + shift);
            int limit = width();
            for (int id : kRowRightButtons)
                if (m_store && m_store->control(id).visible)
                    limit = std::min(limit, rectOf(id).left() - gap);
            card.setRight(std::max(card.right(), limit - 1));
        }
    }
    setRect(ctl::CardGaugeLabel, label);
    setRect(ctl::CardGauge, card);
    // At the window's smallest widths, collapsed, with the pay button shown
    // while an order is browsed, the row has no room for the card's texts:
    // they step aside (the pay button's caption still says whether the card
    // covers the order) rather than be drawn over the button.
    const bool crowded = card.width() < fontMetrics().horizontalAdvance(QStringLiteral("99999G"));
    if (crowded != m_cardTextsCrowded && m_store) {
        m_cardTextsCrowded = crowded;
        applyVisibility(ctl::CardGaugeLabel);
        applyVisibility(ctl::CardGauge);
    }
}

void CMainDlg::placeDetailBrowser()
{
    const QRect r = rectOf(ctl::FilmList);
    const int right = m_detailShown ? r.right() + 1 + window_metrics::kDetailPaneWidth : r.right() + 2;
    setRect(ctl::DetailBrowser, QRect(QPoint(r.right() + 2, r.top()), QPoint(right, r.bottom())));
    if (QWidget *pane = control(ctl::DetailBrowser)) {
        pane->setVisible(m_detailShown);
        if (m_detailShown)
            pane->raise();
    }
}

void CMainDlg::onDetailPaneChanged(bool open)
{
    if (open == m_detailShown)
        return;
    QRect films = rectOf(ctl::FilmList);
    films.setRight(films.right() + (open ? -window_metrics::kDetailPaneShift : window_metrics::kDetailPaneShift));
    setRect(ctl::FilmList, films);
    m_detailShown = open;
    placeDetailBrowser();
    m_state->setFilmListWidth(films.width());
}

void CMainDlg::placeQrGroup(int clientWidth)
{
    QWidget *group = control(ctl::QrCodeFrame);
    QWidget *page = control(ctl::QrCodeBrowser);
    const bool show = panelExpanded(m_lastPanelState) && window_metrics::qrGroupFits(clientWidth);
    if (window_metrics::qrGroupFits(clientWidth)) {
        const int w = rectOf(ctl::ShopGroup).width();
        QRect history = rectOf(ctl::HistoryList);
        const QRect anchored = m_initialRects.value(ctl::HistoryList);
        // The history list's right edge comes from its anchor; take the QR
        // group's room off it once.
        history.setRight(anchored.right() + (clientWidth - m_initialClient.width()) - (w + 5));
        setRect(ctl::HistoryList, history);
        const QRect contact = rectOf(ctl::ContactBrowser);
        setRect(ctl::QrCodeBrowser, QRect(QPoint(contact.left() - w + 2, contact.top()),
                                          QPoint(contact.right() - w - 8, contact.bottom())));
        const QRect shop = rectOf(ctl::ShopGroup);
        setRect(ctl::QrCodeFrame,
                QRect(QPoint(shop.left() - w, shop.top()), QPoint(shop.right() - w - 10, shop.bottom())));
        static_cast<QGroupBox *>(group)->setTitle(QStringLiteral("扫码加微信"));
    }
    group->setVisible(show);
    page->setVisible(show);
    if (show)
        page->raise();
}

} // namespace corvala
