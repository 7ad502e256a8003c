#include "gui/mainwindow/gradient_static.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvala {

CGradientStatic::CGradientStatic(QWidget *parent) : QWidget(parent)
{
    // The part not filled shows the dialog's background, as a static does.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CGradientStatic::setGauge(const GaugeState &gauge)
{
    if (gauge == m_gauge)
        return;
    const bool textChanged = gauge.caption != m_gauge.caption;
    const bool sizeChanged = textChanged || gauge.textIndent != m_gauge.textIndent;
    const QString before = m_gauge.caption;
    m_gauge = gauge;
    // A screen reader hears the new total (its accessible text and value are
    // the gauge text, window_accessible.cpp).
    if (textChanged && QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, before, gauge.caption);
        QAccessible::updateAccessibility(&event);
        if (accessibleName().isEmpty()) {
            QAccessibleEvent named(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
    }
    if (sizeChanged)
        updateGeometry();
    update();
}

int CGradientStatic::filledWidth(double remainder, int clientWidth)
{
    // "Whole percent" of the remainder: 1 - 0.8 is 0.19999... in binary, and
    // a plain truncation would fill 81 % of a band meant to show 80 %.
    const int percent = std::clamp(int(std::floor(remainder * 100.0 + 1e-6)), 0, 100);
    return clientWidth - percent * clientWidth / 100;
}

QColor CGradientStatic::bandColour(const Rgb &start, const Rgb &end, int band)
{
    const auto channel = [band](int from, int to) { return from + (to - from) * band / kBands; };
    return QColor(channel(start.r, end.r), channel(start.g, end.g), channel(start.b, end.b));
}

QSize CGradientStatic::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return {m_gauge.textIndent + fm.horizontalAdvance(m_gauge.caption) + 2, fm.height()};
}

QSize CGradientStatic::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void CGradientStatic::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int width = this->width();
    const int height = this->height();
    const int right = filledWidth(m_gauge.remainder, width);
    const int left = -kLeftOverhang;
    const int span = right - left;
    if (span > 0) {
        // Band edges on whole pixels, so neighbouring bands neither overlap
        // nor leave a seam; bands narrower than a pixel simply vanish.
        for (int band = 0; band < kBands; ++band) {
            const int x0 = left + band * span / kBands;
            const int x1 = left + (band + 1) * span / kBands;
            if (x1 <= x0 || x1 <= 0)
                continue;
            painter.fillRect(QRect(x0, 0, x1 - x0, height), bandColour(m_gauge.start, m_gauge.end, band));
        }
    }
    if (!m_gauge.caption.isEmpty()) {
        // The gauge's text colour is light and meant for the filled bands;
        // over the part left unfilled, which shows the light dialog colour,
        // the same text would all but vanish. There it is drawn in the
        // dialog's own text colour, split exactly at the fill's edge, as a
        // progress bar does with its label.
        const QRect textRect(m_gauge.textIndent, 0, width - m_gauge.textIndent, height);
        const int split = std::clamp(right, 0, width);
        painter.setFont(font());
        const auto drawPart = [&](const QRect &clip, const QColor &colour) {
            if (clip.isEmpty())
                return;
            painter.save();
            painter.setClipRect(clip);
            painter.setPen(colour);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_gauge.caption);
            painter.restore();
        };
        drawPart(QRect(0, 0, split, height), QColor(m_gauge.text.r, m_gauge.text.g, m_gauge.text.b));
        drawPart(QRect(split, 0, width - split, height), palette().color(QPalette::WindowText));
    }
    // A gauge that opens something takes the keyboard focus and shows it.
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace corvala
