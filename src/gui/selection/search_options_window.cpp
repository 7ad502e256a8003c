/*
 * Builds the check boxes in three groups from the list the choice supplies and carries ticks
 * between them and the choice. The constructor makes the widgets and loads them; a group button
 * changes the choice at once and reloads its group; OK writes the boxes back, runs the callback
 * and closes. The two maps, keyed by box id and group id, tie these steps together. A null choice
 * pointer means the choice is gone, and loading, toggling and confirming then leave it alone.
 */
#include "gui/selection/search_options_window.h"

#include "core/selection/search_options.h"
#include "gui/common/app_icon.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace corvala {

namespace {

// Check boxes per row inside each group, so the three groups line up.
constexpr int kColumns = 7;

QString groupTitle(int groupId)
{
    switch (groupId) {
    case SearchOptionChoice::kRegionGroup:
        return QStringLiteral("地区");
    case SearchOptionChoice::kGenreGroup:
        return QStringLiteral("类型");
    default:
        return QStringLiteral("格式");
    }
}

} // namespace

// The window has no parent and deletes itself on close, so create it with new and do not use the
// pointer after it has closed.
CSearchOptionDlg::CSearchOptionDlg(SearchOptionChoice &choice, std::function<void()> onConfirmed, QObject *lifetime)
    : QDialog(nullptr), m_choice(&choice), m_onConfirmed(std::move(onConfirmed))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("搜索过滤选项设置"));
    setWindowIcon(appIcon());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    if (lifetime) {
        // The pointer is cleared before close(), so whatever still runs until the window is
        // deleted finds no choice to touch. With this as context, the connection ends by itself if
        // the window goes first.
        connect(lifetime, &QObject::destroyed, this, [this] {
            m_choice = nullptr;
            close();
        });
    }

    auto *outer = new QVBoxLayout(this);
    int columnWidth = 0;
    std::vector<QGridLayout *> grids;
    for (const int groupId :
         {SearchOptionChoice::kRegionGroup, SearchOptionChoice::kGenreGroup, SearchOptionChoice::kFormatGroup}) {
        auto *group = new QGroupBox(groupTitle(groupId), this);
        auto *row = new QHBoxLayout(group);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grids.push_back(grid);
        int index = 0;
        for (const SearchOptionBox &box : SearchOptionChoice::boxes()) {
            if (box.groupButton != groupId)
                continue;
            auto *check = new QCheckBox(box.caption, group);
            check->setObjectName(QStringLiteral("box%1").arg(box.id));
            // The index counts only this group's boxes: with 7 columns the tenth box (index 9)
            // lands in row 1, column 2.
            grid->addWidget(check, index / kColumns, index % kColumns);
            columnWidth = std::max(columnWidth, check->sizeHint().width());
            m_boxes[box.id] = check;
            ++index;
        }
        row->addLayout(grid, 1);
        auto *button = new QPushButton(group);
        button->setObjectName(QStringLiteral("group%1").arg(groupId));
        // As an auto-default button it would become the default on getting the focus, and Enter
        // would flip the group instead of confirming.
        button->setAutoDefault(false);
        // Wide enough for either caption, so it does not jump when it flips.
        const QFontMetrics fm(button->font());
        button->setMinimumWidth(
            std::max(fm.horizontalAdvance(QStringLiteral("全选")), fm.horizontalAdvance(QStringLiteral("不选"))) + 32);
        connect(button, &QPushButton::clicked, this, [this, groupId] { onGroupButton(groupId); });
        row->addWidget(button, 0, Qt::AlignTop);
        m_groupButtons[groupId] = button;
        outer->addWidget(group);
    }
    // This takes a second pass, because the widest box of all three groups is known only now.
    for (QGridLayout *grid : grids)
        for (int c = 0; c < kColumns; ++c)
            grid->setColumnMinimumWidth(c, columnWidth);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    outer->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CSearchOptionDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CSearchOptionDlg::reject);

    // loadBoxes also sets the group buttons' captions, which count in the size hint, so it must
    // run before the size is fixed.
    loadBoxes(0);
    setFixedSize(sizeHint());
}

QCheckBox *CSearchOptionDlg::checkBox(int id) const
{
    const auto it = m_boxes.find(id);
    return it == m_boxes.end() ? nullptr : it->second;
}

QPushButton *CSearchOptionDlg::groupButton(int id) const
{
    const auto it = m_groupButtons.find(id);
    return it == m_groupButtons.end() ? nullptr : it->second;
}

void CSearchOptionDlg::showAndRaise()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void CSearchOptionDlg::loadBoxes(int groupId)
{
    if (!m_choice)
        return;
    for (const SearchOptionBox &box : SearchOptionChoice::boxes())
        if (groupId == 0 || box.groupButton == groupId)
            m_boxes[box.id]->setChecked(m_choice->isChecked(box.id));
    // Every caption is refreshed, even when only one group's boxes were loaded.
    for (auto &[id, button] : m_groupButtons)
        button->setText(m_choice->groupCaption(id));
}

void CSearchOptionDlg::onGroupButton(int groupId)
{
    if (!m_choice)
        return;
    // The toggle sees the choice, not the ticks on screen, so unconfirmed ticks in this group are
    // replaced by its result.
    m_choice->toggleGroup(groupId);
    // Only this group's boxes follow the choice: boxes the user ticked in the
    // other groups and has not confirmed yet stay as he left them.
    loadBoxes(groupId);
}

void CSearchOptionDlg::accept()
{
    if (!m_choice) {
        QDialog::reject();
        return;
    }
    // Every box is written, ticked or not, so when several windows are open the last OK decides
    // the whole choice.
    for (const auto &[id, check] : m_boxes)
        m_choice->setChecked(id, check->isChecked());
    if (m_onConfirmed)
        m_onConfirmed();
    QDialog::accept();
}

} // namespace corvala
