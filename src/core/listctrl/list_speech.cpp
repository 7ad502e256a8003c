/*
 * Answers what a list cell or header says in words, looking the position up in the list first and
 * giving an empty string where it does not exist.
 */
#include "core/listctrl/list_speech.h"

#include "core/common/text_rules.h"

#include <algorithm>
#include <cmath>

namespace corvala {

int progressPercent(const QString &text)
{
    const double v = atofValue(text);
    // NaN needs its own branch, as clamp would not bound it; "42.7" gives 42, "250" gives 100.
    return std::isnan(v) ? 0 : int(std::clamp(v, 0.0, 100.0));
}

QString spokenCellText(const CListCtrlData &list, int row, int column)
{
    const ListCell *cell = list.GetCell(row, column);
    if (!cell)
        return QString();
    switch (list.EffectiveKind(row, column)) {
    case CellKind::Check:
    case CellKind::ThreeState:
        return QString();
    case CellKind::Progress:
        return QString::number(progressPercent(cell->text));
    default:
        return cell->text;
    }
}

QString spokenColumnTitle(const CListCtrlData &list, int column)
{
    const ListColumn *c = list.GetColumn(column);
    if (!c)
        return QString();
    return c->title.isEmpty() ? c->spokenTitle : c->title;
}

} // namespace corvala
