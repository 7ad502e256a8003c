/*
 * Works out width and height separately: a 1920 by 1080 area with an 800 by 600 minimum gives 1440
 * by 810.
 */
#include "gui/shell/opening_size.h"

#include <algorithm>

namespace corvala {

QSize openingSize(const QSize &minimum, const QSize &workArea)
{
    if (!workArea.isValid())
        return minimum;
    const auto side = [](int least, int area) { return std::max(least, std::min(area, area * 3 / 4)); };
    return {side(minimum.width(), workArea.width()), side(minimum.height(), workArea.height())};
}

} // namespace corvala
