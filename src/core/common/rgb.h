#pragma once

#include <QtGlobal>

namespace corvala {

// A colour as three 8-bit channels. The widget turns it into a QColor; the
// core only stores and compares it. Every cell of a list holds two, so the
// channels take a byte each (values are taken modulo 256, as toArgb always
// did).
struct Rgb {
    quint8 r = 0;
    quint8 g = 0;
    quint8 b = 0;

    constexpr Rgb() = default;
    constexpr Rgb(int red, int green, int blue) : r(quint8(red & 0xFF)), g(quint8(green & 0xFF)), b(quint8(blue & 0xFF))
    {}
    friend constexpr bool operator==(const Rgb &, const Rgb &) = default;

    // 0xAARRGGBB with full alpha, the layout QColor::fromRgb(QRgb) expects.
    constexpr quint32 toArgb() const
    {
        return 0xFF000000u | (quint32(r & 0xFF) << 16) | (quint32(g & 0xFF) << 8) | quint32(b & 0xFF);
    }
    static constexpr Rgb fromArgb(quint32 argb)
    {
        return Rgb(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
    }
};

} // namespace corvala
