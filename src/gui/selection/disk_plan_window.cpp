/*
 * Shows how the ticked films spread over the chosen disks, as a tree with a summary above it. The
 * plan is not stored: refresh() and copyPlan() each ask currentDiskPlan() for it. Changes in the
 * main state go through a zero-interval timer that merges a burst of them into one refresh. While
 * the window is hidden they are ignored, which is why showAndRaise() refreshes before it shows
 * anything.
 */
#include "gui/selection/disk_plan_window.h"

#include "core/mainwindow/control_ids.h"
#include "core/mainwindow/main_state.h"
#include "core/selection/disk_fill_command.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvala {

namespace {

const QColor kUnplacedColour(200, 0, 0);

// A film that is missing from the catalogue, or whose Chinese name is blank, is shown by its id,
// so a row never lacks a name. The item has no parent yet; it belongs to the caller until it is
// added to the tree.
QTreeWidgetItem *filmItem(const FilmSize &film, const FilmCatalogue &catalogue)
{
    const FilmRecord *record = catalogue.find(film.id);
    const QString title = record ? record->chineseName().trimmed() : QString();
    auto *item = new QTreeWidgetItem({title.isEmpty() ? QString::number(film.id) : title, planGb(film.sizeGb)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

CDiskPlanDlg::CDiskPlanDlg(MainState &state, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint), m_state(state)
{
    setWindowTitle(QStringLiteral("分盘方案"));
    setModal(false);
    // Closing only hides the window, so the same object can be shown again by showAndRaise().
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("影片"), QStringLiteral("容量")});
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->setAccessibleName(QStringLiteral("分盘方案"));

    m_copy = new QPushButton(QStringLiteral("复制"), this);
    // Neither button is an auto-default one, so Enter in the tree does not press them.
    m_copy->setAutoDefault(false);
    m_copy->setToolTip(QStringLiteral("把分盘方案作为文字复制到剪贴板"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &CDiskPlanDlg::copyPlan);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    const QFontMetrics fm(font());
    resize(fm.horizontalAdvance(QStringLiteral("影")) * 30, fm.height() * 24);

    // Ticks, fills, disk changes: the plan follows on the next turn of the
    // event loop, once for all changes made in one step.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &CDiskPlanDlg::refresh);
    connect(&state, &MainState::totalTextChanged, this, &CDiskPlanDlg::refreshSoon);
    connect(&state, &MainState::invalidated, this, &CDiskPlanDlg::refreshSoon);
    // The signal comes for any gauge; only the two capacity gauges bear on the plan.
    connect(&state.controls(), &ControlStore::gaugeChanged, this, [this](int id) {
        if (id == ctl::CapacityGauge || id == ctl::CapacityBand)
            refreshSoon();
    });
    refresh();
}

void CDiskPlanDlg::showAndRaise()
{
    refresh();
    show();
    raise();
    activateWindow();
    m_tree->setFocus();
}

void CDiskPlanDlg::refreshSoon()
{
    // A run that is already pending reads the state when it fires, so it covers this change too.
    if (isVisible() && !m_soon.isActive())
        m_soon.start();
}

// Rebuilds the tree from nothing, so the selection and any collapsed disks are lost on each run.
void CDiskPlanDlg::refresh()
{
    const DiskPlan plan = currentDiskPlan(m_state);
    const FilmCatalogue &catalogue = m_state.catalogue();
    // Painting stays off until the new rows are in place, which avoids flicker. A return added
    // before it is switched on again would leave the tree frozen.
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    QList<QTreeWidgetItem *> top;
    const bool oneDisk = plan.disks.size() == 1;
    // With one disk and nothing left over the plan is simply the list of
    // films; the summary above says what is used and what is left.
    if (oneDisk && plan.unplaced.empty()) {
        for (const FilmSize &film : plan.disks.front().films)
            top << filmItem(film, catalogue);
    }
    const bool plainList = oneDisk && plan.unplaced.empty();
    for (std::size_t d = 0; !plainList && d < plan.disks.size(); ++d) {
        const PlannedDisk &disk = plan.disks[d];
        // Disks are numbered from 1 for the reader: d = 1 with 12 films starts as "硬盘 2（12 部".
        auto *item = new QTreeWidgetItem(
            {QStringLiteral("硬盘 %1（%2 部，剩余 %3）").arg(d + 1).arg(disk.films.size()).arg(planGb(disk.freeGb)),
             planGb(disk.usedGb)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = m_tree->font();
        bold.setBold(true);
        item->setFont(0, bold);
        item->setFont(1, bold);
        QList<QTreeWidgetItem *> films;
        films.reserve(qsizetype(disk.films.size()));
        for (const FilmSize &film : disk.films)
            films << filmItem(film, catalogue);
        item->addChildren(films);
        top << item;
    }
    if (!plan.unplaced.empty()) {
        auto *item =
            new QTreeWidgetItem({QStringLiteral("放不下的影片（%1 部）").arg(plan.unplaced.size()), QString()});
        item->setForeground(0, kUnplacedColour);
        QList<QTreeWidgetItem *> films;
        for (const FilmSize &film : plan.unplaced) {
            QTreeWidgetItem *f = filmItem(film, catalogue);
            f->setForeground(0, kUnplacedColour);
            f->setForeground(1, kUnplacedColour);
            films << f;
        }
        item->addChildren(films);
        top << item;
    }
    m_tree->addTopLevelItems(top);
    // This must follow the adding, since an item can only be expanded once it is in a tree.
    m_tree->expandAll();
    // With one disk the window is simply the list and the free space.
    m_tree->setRootIsDecorated(!oneDisk || !plan.unplaced.empty());
    m_tree->setUpdatesEnabled(true);

    // The totals run over all disks: 900 and 700 used with 100 and 300 free give 1600 and 400.
    double used = 0, free = 0;
    for (const PlannedDisk &disk : plan.disks) {
        used += disk.usedGb;
        free += disk.freeGb;
    }
    QString text;
    // The empty case has to be tested first, because the last branch reads disks.front().
    if (plan.disks.empty())
        text = QStringLiteral("还没有选择硬盘。");
    else if (oneDisk)
        text = QStringLiteral("已选 %1，剩余 %2").arg(planGb(used), planGb(free));
    else
        text = QStringLiteral("%1 块硬盘，每块可用 %2；已选 %3，剩余 %4（一部影片不能跨盘存放）")
                   .arg(plan.disks.size())
                   .arg(planGb(plan.disks.front().capacityGb), planGb(used), planGb(free));
    if (!plan.unplaced.empty())
        text +=
            QStringLiteral("\n有 %1 部影片放不进任何一块硬盘，请去掉它们或换更大的硬盘。").arg(plan.unplaced.size());
    m_summary->setText(text);
    m_copy->setEnabled(!plan.disks.empty());
}

// The plan is worked out anew instead of being read from the tree, so the copied text fits the
// present ticks even while a refresh is pending.
void CDiskPlanDlg::copyPlan()
{
    QApplication::clipboard()->setText(diskPlanText(currentDiskPlan(m_state), m_state.catalogue()));
}

} // namespace corvala
