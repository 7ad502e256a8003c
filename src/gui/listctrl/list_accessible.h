#pragma once

// The list control as assistive technology sees it: a table whose column
// headers are the list's titles and whose cells read as the list shows them
// (a popularity bar as its number, a tick box as a checked state), each row
// described by what its colours mean. A tick cell can be toggled and every
// other cell pressed through the accessible actions; both run exactly what
// a click or Enter runs, so the program's tick rule and link handling see
// no difference between a mouse, a keyboard and a screen reader.
//
// Built on the toolkit's own interfaces (table, table cell, action), so the
// platform bridges (AT-SPI on Linux, UI Automation on Windows) carry it to
// screen readers without anything of ours in between.

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace corvala {

class CListImpl;
class CListCtrlData;

// Registers the factory that gives every CListImpl the interface below.
// Safe to call more than once; the list control calls it when it is made.
void installListAccessibility();

class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(CListImpl *list);
    ~ListAccessible() override;

    CListImpl *list() const;
    CListCtrlData *model() const;

    // The column headers come first among the children (when the header is
    // shown), then the cells row by row.
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    // The column header interface, or null when the header is hidden.
    QAccessibleInterface *headerAt(int column) const;
    // The cell a screen reader is on: the list's focus row, in its focus
    // column (the tick column when none). Null without a focus row.
    QAccessibleInterface *focusCell() const;
    // Forgets the cell and header interfaces handed out so far: after rows
    // came or went or were sorted, a position names another film.
    void forgetChildren();

private:
    int headerCount() const;

    mutable QHash<quint64, QAccessible::Id> m_cells;
    mutable QHash<int, QAccessible::Id> m_headers;
};

} // namespace corvala
