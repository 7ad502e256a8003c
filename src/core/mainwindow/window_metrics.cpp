#include "core/mainwindow/window_metrics.h"

namespace corvala::window_metrics {

ListColumnWidths columnWidths(int w)
{
    // Integer division truncating toward zero, so that narrow windows shrink
    // the title columns below their base widths.
    const int t = (w - 995) / 3;
    ListColumnWidths c;
    if (w < 930) {
        c.history = {1, 1, 1, 1, 1};
        c.film = {t + 260, t + 100, 1, 1, t + 280, 1};
    } else if (w < 1000) {
        c.history = {50, 50, 1, 1, 1};
        c.film = {t + 260, t + 50, 55, 1, t + 280, 1};
    } else if (w < 1100) {
        c.history = {50, 50, 80, 1, 1};
        c.film = {t + 240, t + 50, 55, 1, t + 200, 100};
    } else if (w < 1140) {
        c.history = {50, 50, 80, 80, 1};
        c.film = {t + 160, t + 50, 55, 80, t + 200, 100};
    } else {
        c.history = {50, 50, 80, 80, 100};
        c.film = {t + 160, t + 50, 55, 80, t + 200, 100};
    }
    return c;
}

bool qrGroupFits(int clientWidth)
{
    return clientWidth >= kQrGroupMinClientWidth;
}

} // namespace corvala::window_metrics
