#pragma once

// Dialog units: the coordinates the window templates are written in. One
// horizontal unit is a quarter of the dialog font's average character width,
// one vertical unit an eighth of its line height, so a template scales with
// the font it is shown in instead of being tied to one screen's pixels.

#include <QFont>
#include <QRect>
#include <QSize>

namespace corvala {

class DialogUnits {
public:
    // Measures the base units of font: the average width of the 52 letters
    // A-Z a-z (rounded) and the font's line height.
    explicit DialogUnits(const QFont &font);
    // Base units given directly (for tests and for reuse of a measurement).
    DialogUnits(int baseWidth, int baseHeight);

    int baseWidth() const { return m_baseWidth; }
    int baseHeight() const { return m_baseHeight; }

    // Pixels of a horizontal or vertical distance in dialog units, rounded
    // to the nearest pixel (halves away from zero).
    int x(int units) const;
    int y(int units) const;

    QSize size(int width, int height) const;
    // A template rectangle: left, top, width and height in dialog units.
    // Each edge is converted on its own, so adjacent controls that share an
    // edge in units still share it in pixels.
    QRect rect(int left, int top, int width, int height) const;

private:
    int m_baseWidth;
    int m_baseHeight;
};

} // namespace corvala
