#pragma once

// Tells assistive technology what happens in a list while it happens: the
// cell that has the focus as the keyboard moves it, the rows added to the
// selection, a tick box the user changed or that changed on the user's row
// (its checked state and the row's new description), and rows that came,
// went or were sorted. It watches the
// list's model, so every way of changing the list (mouse, keys, commands,
// accessible actions) is reported the same way.

#include <QAccessible>
#include <QObject>
#include <QPointer>

#include <functional>

class QAccessibleEvent;

namespace corvala {

class CListImpl;
class CListCtrlData;
struct ListNotifyInfo;

class ListAccessibilityWatch : public QObject, public QAccessible::ActivationObserver {
    Q_OBJECT

public:
    ~ListAccessibilityWatch() override;

    // Starts (or moves) the watch of a list over its model; null stops it.
    static void watch(CListImpl *list, CListCtrlData *model);

    // Where the events go: the toolkit's bridge to the platform by default.
    // Headless tests have no bridge (the offscreen platform never turns
    // accessibility on); they record the events here instead. An empty
    // function restores the default.
    using Sink = std::function<void(QAccessibleEvent *event)>;
    static void setSink(Sink sink);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void accessibilityActiveChanged(bool active) override;

private:
    explicit ListAccessibilityWatch(CListImpl *list);
    void attach(CListCtrlData *model);
    // Follows the model only while someone listens: a tick is a signal per
    // row, and select-all over 100 000 rows must not pay for a screen
    // reader that is not there.
    void follow();
    static bool listening();
    void send(QAccessibleEvent *event);
    void onInvalidated(int row, int column);
    void onNotify(const ListNotifyInfo &info);
    void onCheckChanged(int row, int column);
    void onRowsChanged();
    void announceFocus();

    CListImpl *m_list;
    QPointer<CListCtrlData> m_model;
    bool m_following = false;
    int m_focusRow = -1;
    int m_focusColumn = -1;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    int m_userRow = -1; // the cell the user changed last, until its value is told
    int m_userColumn = -1;
};

} // namespace corvala
