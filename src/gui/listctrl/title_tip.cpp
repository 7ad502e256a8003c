/*
 * Draws a cell's text in a frameless window of its own, laid over the list. ShowTip copies text,
 * font, look and colours into the widget, and paintEvent works from those copies alone. An
 * optional second text, the row tip, goes through Qt's shared QToolTip instead of being painted
 * here.
 */
#include "gui/listctrl/title_tip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QToolTip>

namespace corvala {

namespace {
QColor qc(Rgb c)
{
    return QColor(c.r, c.g, c.b);
}
} // namespace

CTitleTip::CTitleTip(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus)
{
    // The tip must never take the focus from the list or swallow its clicks:
    // the pointer events go through to the list below, which hides the tip.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CTitleTip::ShowTip(const QRect &globalRect, const QString &text, const QFont &font, bool customLook,
                        const ListColourTable &colours, const QString &rowTip)
{
    m_text = text;
    m_rowTip = rowTip;
    m_customLook = customLook;
    m_colours = colours;
    setFont(font);
    setGeometry(globalRect);
    show();
    // If the tip is already visible at the same place, show() and setGeometry() cause no repaint,
    // and the old text would stay.
    update();
    if (!rowTip.isEmpty())
        QToolTip::showText(globalRect.bottomLeft(), rowTip, this);
}

void CTitleTip::HideTip()
{
    // The QToolTip is shared by the whole application, so it is hidden only if a row tip was set
    // here. The test has to come before m_rowTip is cleared.
    if (!m_rowTip.isEmpty())
        QToolTip::hideText();
    m_text.clear();
    m_rowTip.clear();
    hide();
}

void CTitleTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    if (m_customLook) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(r, qc(m_colours.window));
        p.setPen(QColor(220, 220, 220));
        p.setBrush(qc(m_colours.window));
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
        p.setPen(QColor(245, 245, 245));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 1, 1);
        QLinearGradient g(0, r.top() + 2, 0, r.bottom() - 2);
        g.setColorAt(0, QColor(250, 250, 250));
        g.setColorAt(1, QColor(235, 235, 235));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(r.adjusted(2, 2, -2, -2), g);
        p.setPen(qc(m_colours.windowText));
    } else {
        p.fillRect(r, qc(m_colours.tooltipBase));
        p.setPen(qc(m_colours.tooltipText));
        // A 1-pixel outline falls one pixel beyond the rectangle's width and height; without the
        // -1, the right and bottom edges would be cut off.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setFont(font());
    // The indent of 4 makes up for the window starting 4 pixels left of the text area, so the
    // tip's text lies over the cell's.
    p.drawText(r.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

} // namespace corvala
