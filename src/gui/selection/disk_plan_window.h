#pragma once

// The disk plan: a small modeless window that lists the chosen disks with
// the films each will hold (Chinese title and size), each disk's used and
// free space, and in red the films that fit on no disk. It follows the ticks
// as they change; "复制" puts the plan on the clipboard as plain text, the
// list the shop copies the films by. Esc closes it.

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvala {

class MainState;

class CDiskPlanDlg : public QDialog {
    Q_OBJECT

public:
    // state must outlive the window (the main window owns both).
    explicit CDiskPlanDlg(MainState &state, QWidget *parent = nullptr);

    // Shows the window beside its parent and brings it to the front.
    void showAndRaise();

    QTreeWidget *tree() const { return m_tree; }
    QLabel *summary() const { return m_summary; }
    QPushButton *copyButton() const { return m_copy; }

    // Shows the plan of the films ticked now (also run on the next turn of
    // the event loop after any change of the ticks or the disks).
    void refresh();

private:
    void refreshSoon();
    void copyPlan();

    MainState &m_state;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_copy = nullptr;
    QTimer m_soon;
};

} // namespace corvala
