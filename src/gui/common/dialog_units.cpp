/*
 * Turns template coordinates into pixels by scaling them with a font's measured base width and
 * height, each conversion rounded by one shared helper.
 */
#include "gui/common/dialog_units.h"

#include <QFontMetrics>

#include <algorithm>

namespace corvala {

namespace {

int mulDivRounded(int value, int numerator, int denominator)
{
    // The rounding of the classic dialog manager: the exact quotient, with
    // halves rounded away from zero.
    const long long product = static_cast<long long>(value) * numerator;
    // Adding half before the truncating division rounds to nearest: -10 over 4 gives -((10 + 2) /
    // 4) = -3.
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

} // namespace

DialogUnits::DialogUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // 390 pixels of letters give (390 + 26) / 52 = 8.
    m_baseWidth = std::max(1, mulDivRounded(letters, 1, 52));
    m_baseHeight = std::max(1, metrics.height());
}

DialogUnits::DialogUnits(int baseWidth, int baseHeight)
    : m_baseWidth(std::max(1, baseWidth)), m_baseHeight(std::max(1, baseHeight))
{}

int DialogUnits::x(int units) const
{
    return mulDivRounded(units, m_baseWidth, 4);
}

int DialogUnits::y(int units) const
{
    return mulDivRounded(units, m_baseHeight, 8);
}

QSize DialogUnits::size(int width, int height) const
{
    return {x(width), y(height)};
}

QRect DialogUnits::rect(int left, int top, int width, int height) const
{
    const int l = x(left);
    const int t = y(top);
    // The corners are inclusive, hence the - 1. At base width 7, left 3 and width 3 cover pixels 5
    // to 10, six wide, where x(3) alone gives 5.
    return QRect(QPoint(l, t), QPoint(x(left + width) - 1, y(top + height) - 1));
}

} // namespace corvala
