/*
 * Turns order data into rows of the order-history list. A HistoryRow starts either from a bare
 * order number, with placeholder texts, or from the cells of a server answer, and both kinds reach
 * the list through writeDetails, whether the row is appended or overwritten. Nothing is kept here
 * between calls: the list holds the rows, and the order number in its first column is what
 * findHistoryRow uses to locate one again.
 */
#include "core/listviews/history_list_view.h"

#include "core/common/text_rules.h"

namespace corvala {

namespace {

const QString kUnknown = QStringLiteral("未知");

// Leaves the order number column alone, but still derives the date from values.orderNumber, so an
// update must fill that field too or the date becomes a bare "-".
void writeDetails(CListCtrlData &list, int row, const HistoryRow &values)
{
    list.SetItemText(row, HistoryColumn::Films, values.films);
    list.SetItemText(row, HistoryColumn::State, values.state);
    list.SetItemText(row, HistoryColumn::Date, historyDateText(values.orderNumber));
    list.SetItemText(row, HistoryColumn::Recipient, values.recipient);
    list.SetItemText(row, HistoryColumn::Telephone, values.telephone);
    const SystemColours &system = list.GetSystemColours();
    // Written on every call, so a row going from unpaid to paid loses its red.
    list.SetItemColours(row, HistoryColumn::State, system.window, values.stateColour.value_or(system.windowText));
}

} // namespace

void setUpHistoryList(CListCtrlData &list)
{
    if (list.GetColumnCount() != 0)
        return;
    // Only the order number is wide at first; the window widens the others
    // once it is wide enough to show them.
    list.AddColumn(QStringLiteral("历史定单号"), 90, -1, false, CellKind::Text, 0);
    for (const char16_t *title : {u"影片", u"状态", u"提交日期", u"收件人", u"电话"})
        list.AddColumn(QString::fromUtf16(title), 1, -1, false, CellKind::Text, 0);
}

QString historyDateText(const QString &orderNumber)
{
    // "0612345" gives "06-12"; mid clips at the end of a short text, so "061" gives "06-1".
    return orderNumber.mid(0, 2) + QLatin1Char('-') + orderNumber.mid(2, 2);
}

HistoryRow historyRowFromRecord(const QString &orderNumber)
{
    HistoryRow row;
    row.orderNumber = orderNumber;
    row.films = kUnknown;
    row.state = kUnknown;
    row.recipient = kUnknown;
    row.telephone = kUnknown;
    row.stateColour = HistoryLook::Unpaid;
    return row;
}

bool isKnownOrderState(const QString &code)
{
    return code == u"0" || code == u"1" || code == u"2" || code == u"3";
}

void applyOrderState(HistoryRow &row, const QString &code)
{
    if (code == u"0" || code == u"1") {
        row.state = QStringLiteral("未付款");
        row.stateColour = HistoryLook::Unpaid;
    } else if (code == u"2") {
        row.state = QStringLiteral("已付款");
        // The row passed in may still carry the colour of an earlier state.
        row.stateColour.reset();
    } else if (code == u"3") {
        row.state = QStringLiteral("已发货");
        row.stateColour = HistoryLook::Shipped;
    } else {
        row.state = kUnknown;
        row.stateColour = HistoryLook::Unpaid;
    }
}

std::optional<HistoryRow> historyRowFromAnswer(const QStringList &cells)
{
    // Guards the at() calls below; cells beyond the fifth are ignored.
    if (cells.size() < 5)
        return std::nullopt;
    HistoryRow row;
    row.orderNumber = cells.at(0);
    applyOrderState(row, cells.at(1));
    row.recipient = cells.at(2);
    row.telephone = cells.at(3);
    // The count stays text and is not parsed: "12" becomes "12部".
    row.films = cells.at(4) + QStringLiteral("部");
    return row;
}

int addHistoryRow(CListCtrlData &list, const HistoryRow &values)
{
    const int row = list.AddItem(values.orderNumber, -1, CellKind::Text, 0);
    if (row < 0)
        return -1;
    writeDetails(list, row, values);
    return row;
}

bool setHistoryRowDetails(CListCtrlData &list, int row, const HistoryRow &values)
{
    if (row < 0 || row >= list.GetItemCount())
        return false;
    writeDetails(list, row, values);
    list.InvalidateItem(row, -1);
    return true;
}

int findHistoryRow(const CListCtrlData &list, const QString &orderNumber)
{
    const int count = list.GetItemCount();
    for (int row = 0; row < count; ++row) {
        // A partial number matches too: "1234" stops at a row holding "0612345".
        if (containsNoCase(list.GetItemText(row, HistoryColumn::OrderNumber), orderNumber))
            return row;
    }
    return -1;
}

int fillHistoryFromOrderNumbers(CListCtrlData &list, const QStringList &storedOrderNumbers)
{
    list.DeleteAllItems();
    list.SetRedraw(false);
    for (const QString &stored : storedOrderNumbers) {
        const QString number = trimText(stored);
        // Length is tested after trimming, so surrounding blanks cannot lift a six-character
        // number over the limit.
        if (number.size() > 6)
            addHistoryRow(list, historyRowFromRecord(number));
    }
    list.SetRedraw(true);
    list.Invalidate();
    return list.GetItemCount();
}

} // namespace corvala
