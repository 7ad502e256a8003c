#pragma once

// The list model behind every list of the main window: columns, rows of
// cells, the highlighted rows (selection), the sort state and the switches of
// the control. The widget (gui/listctrl/list_impl.h) draws it and turns mouse
// and keyboard input into the "hit-free" operations at the end of this class,
// so that every selection, tick and sort rule is testable without a screen.
//
// The model belongs to the interface thread, like every model of the main
// window; workers hand their changes to that thread, so no lock is needed.

#include "core/listctrl/cell_arena.h"
#include "core/listctrl/list_types.h"

#include <QObject>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace corvala {

class CListCtrlData : public QObject {
    Q_OBJECT

public:
    // How many cells of sourced rows GetCell hands out before it reuses the
    // storage of the first.
    static constexpr int kSourcedCellsAtOnce = 8;

    explicit CListCtrlData(int controlId = 0, QObject *parent = nullptr);
    ~CListCtrlData() override;

    int ControlId() const { return m_controlId; }
    void SetControlId(int id) { m_controlId = id; }

    // --- columns -----------------------------------------------------------
    // Appends a column and returns its position. An empty title with a header
    // image makes the column just wide enough for that image, centred.
    int AddColumn(const QString &title, int width, int image = -1, bool fixedWidth = false,
                  CellKind kind = CellKind::Text, unsigned flags = 0);
    int GetColumnCount() const { return int(m_columns.size()); }
    const ListColumn *GetColumn(int position) const;
    bool SetColumnWidth(int position, int width);
    bool SetColumnTitle(int position, const QString &title);
    int TotalColumnWidth() const;

    // --- rows --------------------------------------------------------------
    int AddItem(const QString &text = QString(), int image = -1, CellKind kind = CellKind::Text, unsigned flags = 0);

    // The source the rows added with AddSourcedItem take their cells from
    // (see ListRowSource); it must outlive the rows. Rows added before keep
    // their own cells.
    void SetRowSource(const ListRowSource *source) { m_source = source; }
    bool HasRowSource() const { return m_source != nullptr; }
    // Appends a row without cells of its own: it reads as a row AddItem
    // would add whose texts and looks the source gives. Needs a source.
    int AddSourcedItem();
    // Makes an existing row a fresh sourced row (no data, tip, look or tick)
    // and gives back any cells it held. Needs a source.
    bool ResetSourcedItem(int row);
    bool IsRowSourced(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const { return int(m_rows.size()); }
    // Room for that many rows, so that filling a long list does not move
    // its rows again and again while it grows.
    void ReserveItems(int count) { m_rows.reserve(std::size_t(std::max(count, 0))); }
    const ListRow *GetRow(int row) const;

    // Cell access; column arguments are column positions. Setters return
    // false and change nothing when the cell does not exist, and do not
    // redraw: call InvalidateItem afterwards. A cell of a sourced row is
    // made when asked for: the pointer GetCell returns for it stays valid
    // for the next few calls (kSourcedCellsAtOnce), so read it right away.
    bool SetItemText(int row, int column, const QString &text);
    QString GetItemText(int row, int column) const;
    bool SetItemColours(int row, int column, Rgb background, Rgb textColour);
    bool SetItemImage(int row, int column, int image);
    bool SetItemFormat(int row, int column, CellKind kind, unsigned flags);
    bool SetItemFont(int row, int column, int font);
    bool SetItemCheck(int row, int column, int state, corvala::TickNotify notify);
    bool SetItemData(int row, quint32 data);
    bool GetItemData(int row, quint32 *data) const;
    bool SetItemTip(int row, const QString &tip);
    const ListCell *GetCell(int row, int column) const;
    // The kind and flags a cell is drawn and handled with (the column's when
    // the cell leaves them 0).
    CellKind EffectiveKind(int row, int column) const;
    unsigned EffectiveFlags(int row, int column) const;

    void SetRedraw(bool enabled);
    bool UpdatesEnabled() const { return m_updatesEnabled; }
    void InvalidateItem(int row, int column);
    void Invalidate();

    // --- selection -----------------------------------------------------------
    const std::set<int> &GetSelectedItems() const { return m_selection; }
    bool IsSelected(int row) const { return m_selection.count(row) != 0; }
    void ClearSelection() { m_selection.clear(); }
    void AddToSelection(int row);
    int AnchorRow() const { return m_anchor; }
    int FocusRow() const { return m_focusRow; }
    int FocusColumn() const { return m_focusColumn; }
    void SetAnchorRow(int row) { m_anchor = row; }

    // --- sorting -------------------------------------------------------------
    void SetSortState(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    bool SortItems(int columnPosition);

    // --- switches ----------------------------------------------------------
    bool HeaderShown() const { return m_headerShown; }
    void SetHeaderShown(bool on);
    bool SortingEnabled() const { return m_sortingEnabled; }
    void SetSortingEnabled(bool on) { m_sortingEnabled = on; }
    bool SingleSelect() const { return m_singleSelect; }
    void SetSingleSelect(bool on) { m_singleSelect = on; }
    bool CustomLook() const { return m_customLook; }
    void SetCustomLook(bool on);
    bool SmoothScroll() const { return m_smoothScroll; }
    void SetSmoothScroll(bool on) { m_smoothScroll = on; }
    bool CellFocusMode() const { return m_cellFocusMode; }
    void SetCellFocusMode(bool on) { m_cellFocusMode = on; }

    // System colours: new cells start in the window and window-text colours.
    void SetSystemColours(const SystemColours &colours);
    const SystemColours &GetSystemColours() const { return m_system; }
    const ListColourTable &Colours() const { return m_colours; }

    // --- the tick hook -------------------------------------------------------
    // Called after a check cell changed through a click, Space or
    // SetItemCheck, once the new text is stored. The default forwards to the
    // hook set with SetItemCheckHook, if any.
    virtual void OnItemCheck(int row, corvala::TickNotify notify);
    void SetItemCheckHook(std::function<void(int row, corvala::TickNotify notify)> hook);

    // --- what the list tells assistive technology ----------------------------
    // The look a row was last painted in, as the owner numbers its looks, and
    // what each look means in words (index = look; 0 is the plain look and
    // usually means nothing worth saying). A screen reader reads the row's
    // description where a sighted user reads its colours.
    bool SetItemLook(int row, int look);
    int GetItemLook(int row) const;
    void SetLookDescriptions(const QStringList &descriptions) { m_lookDescriptions = descriptions; }
    QString RowDescription(int row) const;
    // What a screen reader says for a column whose header is only an image.
    bool SetColumnSpokenTitle(int position, const QString &title);

    // --- hit-free operations used by the widget --------------------------------
    // The selection routine shared by clicks, keys and type-ahead. Returns
    // true when rows were added (and LN_SELCHANGED was sent).
    bool SelectRow(int row, int columnPosition, bool shift, bool ctrl);

    enum class ClickResult {
        None,
        ReadOnly,
        Toggled,
        Link
    };
    // What a left press on a cell does once the selection is handled: toggles
    // a check cell, cycles a three-state cell or reports a link click.
    ClickResult ClickCell(int row, int columnPosition);
    // Space: toggles or cycles the focus cell.
    bool ToggleFocusCell();

    enum class NavKey {
        Up,
        Down,
        PageUp,
        PageDown,
        Home,
        End
    };
    // Moves the focus row as the key does (wholeRows: rows that fit the
    // client area, at least 1) and, unless ctrl, selects it. Returns the new
    // focus row (to be brought into view) or -1 when nothing moved.
    int NavigateKey(NavKey key, int wholeRows, bool shift, bool ctrl);
    // Cell-focus mode: moves the focus column by delta, clamped.
    bool MoveFocusColumn(int delta);

    // Ctrl+A: every row highlighted, no notification (multi-select only).
    bool SelectAll();
    // Rubber band: the selection becomes rows first..last (clamped), first
    // becomes the anchor, last the focus row; no notification.
    void SelectBand(int first, int last);
    // Right release over no row: empty selection, anchor and focus unset.
    void ResetSelection();

    // Type-ahead with an upper-case letter at time nowMs (milliseconds on any
    // monotonic clock). Returns the row that became focused and must be
    // brought into view, or -1.
    int TypeAhead(QChar letter, qint64 nowMs);

    // Sends a notification; the column position is reported as the column's
    // index, 0 when out of range.
    void Notify(int code, int row, int columnPosition);

signals:
    void notify(const corvala::ListNotifyInfo &info);
    // A row was activated (double-clicked); only rows that exist.
    void rowActivated(int row);
    // row -1: everything; column -1: the whole row.
    void invalidated(int row, int column);
    // Rows or columns were added or removed, or widths changed: the widget
    // recomputes its scroll ranges.
    void layoutChanged();
    // The custom-look switch or the system colours changed.
    void lookChanged();
    // A check or three-state cell took a new value (a click, Space or
    // SetItemCheck), after the tick hook ran: the row shows its new look.
    // Not sent while updates are switched off.
    void checkChanged(int row, int column);

private:
    ListCell *cellAt(int row, int column);
    const ListCell *cellAt(int row, int column) const;
    // The row of a cell position and the cell's column index; no row when
    // the position is outside the list.
    std::pair<const ListRow *, int> place(int row, int column) const;
    // Column index of a cell of a sourced row, or -1 when the row is not
    // sourced or the cell does not exist.
    int sourcedIndex(int row, int column) const;
    void makeSourcedCell(const ListRow &row, int index, ListCell &cell) const;
    QStringView sourcedText(const ListRow &row, int index) const;
    QString sourcedString(const ListRow &row, int index) const;
    // Gives a sourced row cells of its own, made as the source shows them.
    void ownCells(ListRow &row);
    ListCell newCell(CellKind kind, unsigned flags) const;
    void structureChanged();
    void checkDone(int row, int column);
    bool cycleCell(int row, int column, CellKind kind);

    int m_controlId = 0;
    std::vector<ListColumn> m_columns;
    // Declared before the rows, which give their cells back to it.
    CellArena m_cellArena;
    std::vector<ListRow> m_rows;
    std::set<int> m_selection;
    int m_anchor = -1;
    int m_focusRow = -1;
    int m_focusColumn = -1;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_headerShown = true;
    bool m_sortingEnabled = true;
    bool m_singleSelect = false;
    bool m_customLook = true;
    bool m_smoothScroll = true;
    bool m_updatesEnabled = true;
    bool m_cellFocusMode = false;
    QString m_typeBuffer;
    qint64 m_typeTime = 0;
    bool m_typeTimeSet = false;
    SystemColours m_system;
    ListColourTable m_colours;
    std::function<void(int, corvala::TickNotify)> m_checkHook;
    QStringList m_lookDescriptions;
    const ListRowSource *m_source = nullptr;
    mutable ListCell m_sourcedCells[kSourcedCellsAtOnce];
    mutable unsigned m_nextSourcedCell = 0;
};

} // namespace corvala
