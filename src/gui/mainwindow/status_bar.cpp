/*
 * Draws a six-part status line by hand. Font measurements give five right edges, painting walks
 * them from left to right, and the sixth part takes what remains before the size grip. The edges
 * are computed in the constructor and again on a font change, so the painting and the size hint
 * can count on them. New texts only cause a repaint, because the widths come from fixed samples
 * and not from the texts shown.
 */
#include "gui/mainwindow/status_bar.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>

namespace corvala {

StatusBar::StatusBar(QWidget *parent) : QWidget(parent), m_grip(new QSizeGrip(this))
{
    // Qt leaves out its own background erase with this set, so paintEvent must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    measure();
}

void StatusBar::measure()
{
    const QFontMetrics fm(font());
    // Sample texts: the trailing characters only widen the measure, so that
    // the longest filter names and status texts fit their parts.
    const int w1 = fm.horizontalAdvance(QStringLiteral("当前状态:"));
    const int w2 = fm.horizontalAdvance(QStringLiteral("系统初始化"));
    const int w3 = fm.horizontalAdvance(QStringLiteral("过滤条件:"));
    const int w4 = fm.horizontalAdvance(QStringLiteral("IMDB排名前250名宽宽"));
    const int w5 = fm.horizontalAdvance(QStringLiteral("获取影片列表宽宽"));
    // Each edge builds on the one before it: with w1 = 60 and w2 = 70, e0 is 80 and e1 is 170.
    const int e0 = w1 + 20;
    const int e1 = e0 + w2 + 20;
    const int e2 = e1 + w3 + 30;
    const int e3 = e2 + w4 + 30;
    const int e4 = e3 + w5 + 30;
    m_edges = {e0, e1, e2, e3, e4};
    updateGeometry();
}

void StatusBar::setParts(const QStringList &parts)
{
    if (parts == m_parts)
        return;
    m_parts = parts;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QSize StatusBar::sizeHint() const
{
    const QFontMetrics fm(font());
    return {m_edges.value(4) + 100, fm.height() + 8};
}

void StatusBar::resizeEvent(QResizeEvent *)
{
    const QSize g = m_grip->sizeHint();
    m_grip->setGeometry(width() - g.width(), height() - g.height(), g.width(), g.height());
}

void StatusBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        measure();
    QWidget::changeEvent(event);
}

void StatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QColor dark = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    p.setPen(dark);
    p.drawLine(0, 0, width(), 0);
    const int gripWidth = m_grip->isVisible() ? m_grip->width() : 0;
    int left = 0;
    for (int i = 0; i < 6; ++i) {
        const int right = i < 5 ? m_edges.value(i) : width() - gripWidth;
        // When the bar is too narrow for edge 4 and the grip, the last part has no width left and
        // is skipped.
        if (right <= left)
            continue;
        const QRect part(left + 2, 2, right - left - 4, height() - 4);
        // A thin sunken frame, as status panes have on most desktops.
        p.setPen(dark);
        p.drawLine(part.topLeft(), part.topRight());
        p.drawLine(part.topLeft(), part.bottomLeft());
        p.setPen(light);
        p.drawLine(part.bottomLeft(), part.bottomRight());
        p.drawLine(part.topRight(), part.bottomRight());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect text = part.adjusted(4, 0, -3, 0);
        // value(i) gives an empty text when fewer than six parts were set, so such a part is an
        // empty frame.
        const QString elided = fontMetrics().elidedText(m_parts.value(i), Qt::ElideRight, text.width());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, elided);
        left = right;
    }
}

} // namespace corvala
