#pragma once

// What a list says to a screen reader: a cell's text as the list shows it,
// a column's title, and the percentage a progress cell draws. The widget's
// painting and its accessible interface both read these, so what is heard
// is what is seen.

#include "core/listctrl/list_ctrl_data.h"

namespace corvala {

// The percentage a progress cell holding this text draws: the text read as
// a number, no number giving 0, limited to 0..100.
int progressPercent(const QString &text);

// A cell's text as shown: a progress cell as its percentage, check and
// three-state cells as nothing (their state is what they say), every other
// kind as its text. Empty for a cell that does not exist.
QString spokenCellText(const CListCtrlData &list, int row, int column);

// A column's title, or what it is called when its header is only an image.
QString spokenColumnTitle(const CListCtrlData &list, int column);

} // namespace corvala
