#pragma once

// The order-history list: its columns and its rows, one per order number.

#include "core/listctrl/list_ctrl_data.h"

#include <QStringList>

#include <optional>

namespace corvala {

namespace HistoryColumn {
inline constexpr int OrderNumber = 0;
inline constexpr int Films = 1;
inline constexpr int State = 2;
inline constexpr int Date = 3;
inline constexpr int Recipient = 4;
inline constexpr int Telephone = 5;
inline constexpr int Count = 6;
} // namespace HistoryColumn

namespace HistoryLook {
inline constexpr Rgb Unpaid{200, 0, 0};
inline constexpr Rgb Shipped{0, 160, 0};
} // namespace HistoryLook

// Below this client width columns 1 to 5 stay one pixel wide.
inline constexpr int kHistoryDetailMinWidth = 930;

// One history row. Without a state colour the state shows in the list's
// window-text colour.
struct HistoryRow {
    QString orderNumber;
    QString films;
    QString state;
    QString recipient;
    QString telephone;
    std::optional<Rgb> stateColour;
};

// Adds the six history columns (once, to an empty list).
void setUpHistoryList(CListCtrlData &list);

// "%s-%s" with characters 1-2 and 3-4 of the order number.
QString historyDateText(const QString &orderNumber);

// The row an order known only from the personal record gets: "未知" for
// films, state, recipient and telephone, the state in red.
HistoryRow historyRowFromRecord(const QString &orderNumber);

// State text and colour of an order state code of the server: "0"/"1"
// unpaid (red), "2" paid (window text), "3" shipped (green), anything else
// "未知" (red). isKnownOrderState tells the four codes apart from the rest.
bool isKnownOrderState(const QString &code);
void applyOrderState(HistoryRow &row, const QString &code);

// The row of one order answer row (cells: order number, state code,
// recipient, telephone, number of films); nullopt when it has fewer than
// five cells.
std::optional<HistoryRow> historyRowFromAnswer(const QStringList &cells);

// Appends a row; returns its index.
int addHistoryRow(CListCtrlData &list, const HistoryRow &row);

// Overwrites columns 1 to 5 and the state colour of an existing row.
bool setHistoryRowDetails(CListCtrlData &list, int row, const HistoryRow &values);

// The first row whose order number contains orderNumber, ignoring case; -1
// when none.
int findHistoryRow(const CListCtrlData &list, const QString &orderNumber);

// Refills the list from the order numbers stored in the personal record
// ("ORDER_01" ... in order): each is trimmed, and only numbers longer than six
// characters get a row. Redraw is switched off while filling. Returns the
// number of rows.
int fillHistoryFromOrderNumbers(CListCtrlData &list, const QStringList &storedOrderNumbers);

} // namespace corvala
