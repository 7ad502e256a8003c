/*
 * A text label that behaves like a web link: underlined, coloured by its visited state, and worked
 * by mouse or keyboard. A completed left click and the Space, Return and Enter keys meet in
 * activate(), which marks the link visited and emits clicked() with the URL; opening it is left to
 * whoever is connected. Size hints, wrapping height and painting all use linkFont() and the same
 * 1-pixel side margins, and must stay in step.
 */
#include "gui/mainwindow/hyperlink.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace corvala {

// Shared by heightForWidth() and paintEvent(), so the text wraps when painted just as it was
// measured.
constexpr int CHyperLink::textFlags()
{
    // A narrow link wraps: Chinese text may break between any two characters.
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

CHyperLink::CHyperLink(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the size policy says so; without this, a wrapped link
    // would get the height of one line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

const QColor &CHyperLink::linkColour()
{
    static const QColor colour(0, 0, 255);
    return colour;
}

const QColor &CHyperLink::visitedColour()
{
    static const QColor colour(128, 0, 128);
    return colour;
}

void CHyperLink::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void CHyperLink::setUrl(const QString &url)
{
    m_url = url;
    setToolTip(url);
}

QFont CHyperLink::linkFont() const
{
    QFont f = font();
    f.setUnderline(true);
    return f;
}

QSize CHyperLink::sizeHint() const
{
    const QFontMetrics fm(linkFont());
    return {fm.horizontalAdvance(m_text) + 2, fm.height()};
}

QSize CHyperLink::minimumSizeHint() const
{
    // The widest single character, so even the narrowest link shows whole
    // characters.
    const QFontMetrics fm(linkFont());
    int widest = 0;
    for (const QChar c : m_text)
        widest = std::max(widest, fm.horizontalAdvance(c));
    return {widest + 2, fm.height()};
}

int CHyperLink::heightForWidth(int width) const
{
    const QFontMetrics fm(linkFont());
    // Takes off the side margins first: a width of 102 wraps the text at 100. The max keeps the
    // rectangle valid for tiny widths, and 100000 simply leaves the height open.
    return fm.boundingRect(QRect(0, 0, std::max(1, width - 2), 100000), textFlags(), m_text).height();
}

void CHyperLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(linkFont());
    painter.setPen(isEnabled() ? (m_visited ? visitedColour() : linkColour())
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    const QRect area = rect().adjusted(1, 0, -1, 0);
    QRect used;
    // Reports the area the text really took, so the focus frame hugs the words and not the whole
    // widget.
    painter.drawText(area, textFlags(), m_text, &used);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = used.adjusted(-1, 0, 1, 0).intersected(rect());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CHyperLink::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Remembers that the press began here; a release without it doesn't activate the link.
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // Released elsewhere: the user changed his mind.
        if (rect().contains(event->position().toPoint()))
            activate();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CHyperLink::changeEvent(QEvent *event)
{
    // The size hints are computed from the font, so the layout has to ask for them again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void CHyperLink::activate()
{
    // Stops a disabled link from being marked visited or emitting clicked(), whichever way it was
    // triggered.
    if (!isEnabled())
        return;
    m_visited = true;
    update();
    emit clicked(m_url);
}

} // namespace corvala
