#pragma once
// The pixel rules of the main window that depend only on its client width:
// the column widths of the three lists, when the QR-code group fits, and the
// detail pane's sizes. The window applies them; the numbers live here.
#include <array>

namespace corvala {

struct ListColumnWidths {
    // History list columns 1 to 5.
    std::array<int, 5> history{};
    // Film (and related) list columns 2, 3, 5, 6, 8, 10, in that order.
    std::array<int, 6> film{};
    static constexpr std::array<int, 6> kFilmColumns{2, 3, 5, 6, 8, 10};
};

namespace window_metrics {

inline constexpr int kDetailPaneWidth = 749; // the open pane
inline constexpr int kDetailPaneShift = 750; // how much narrower the film list gets
inline constexpr int kDetailMinListWidth = 910;
inline constexpr int kQrGroupMinClientWidth = 1201;

// Column widths for client width w.
ListColumnWidths columnWidths(int clientWidth);

// The QR-code group and its page are shown only on a window wider than 1200
// pixels (and only while the panel is expanded).
bool qrGroupFits(int clientWidth);

} // namespace window_metrics
} // namespace corvala
