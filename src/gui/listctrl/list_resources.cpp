/*
 * Paints the list control's images and cursors on transparent pixmaps. Each drawing function works
 * in logical units, a 16 by 16 square for the strip and film icons and a 32 by 32 square for the
 * cursors. drawn() allocates and scales the pixmap, then runs the function it is given on a new
 * painter. The image lists take their device pixel ratio from the caller, while the cursors use
 * that of the primary screen. Nothing is cached, so a change of ratio calls for a new set.
 */
#include "gui/listctrl/list_resources.h"

#include "core/listctrl/list_types.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <functional>

namespace corvala {

namespace {

// Allocates size times dpr real pixels but lets draw keep working in logical units: size 16 at a
// ratio of 1.5 gives 24 by 24 pixels, still addressed as 0 to 16.
QPixmap drawn(int size, qreal dpr, const std::function<void(QPainter &)> &draw)
{
    QPixmap pm(QSize(size, size) * dpr);
    // Set before the painter opens, so that the painter starts out scaled to logical units.
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content; without the fill, the parts left undrawn could show
    // garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

// Sort arrows sit in the upper part of the image: the header draws the image
// with its top just above the header's middle.
void sortArrow(QPainter &p, bool up)
{
    // Both directions fill the same box, x 4 to 12 and y 1.5 to 6.5, so the arrow doesn't jump
    // when the order flips.
    QPainterPath path;
    if (up) {
        path.moveTo(4, 6.5);
        path.lineTo(8, 1.5);
        path.lineTo(12, 6.5);
    } else {
        path.moveTo(4, 1.5);
        path.lineTo(8, 6.5);
        path.lineTo(12, 1.5);
    }
    path.closeSubpath();
    p.setPen(QPen(QColor(40, 60, 100), 1));
    p.setBrush(QColor(60, 80, 120));
    p.drawPath(path);
}

void checkBox(QPainter &p, bool ticked)
{
    // Edges on half units put the 1-wide outline exactly on whole pixels at ratio 1: the left edge
    // at 2.5 covers 2 to 3.
    const QRectF box(2.5, 2.5, 11, 11);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(226, 232, 240));
    p.setPen(QPen(QColor(51, 86, 140), 1));
    p.setBrush(g);
    p.drawRoundedRect(box, 1.5, 1.5);
    if (ticked) {
        QPainterPath tick;
        tick.moveTo(4.8, 8.2);
        tick.lineTo(7.0, 10.6);
        tick.lineTo(11.4, 5.2);
        p.setPen(QPen(QColor(20, 110, 40), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // An open path is still filled as if it were closed, so the gradient brush has to go
        // before the tick is stroked.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

void greenTick(QPainter &p)
{
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.2, 12.5);
    tick.lineTo(13.5, 3.5);
    // The same path is stroked twice, wide and dark, then narrow and light. That leaves a dark rim
    // of (3.4 - 1.6) / 2 = 0.9 on each side; in the other order the dark stroke would hide the
    // light one.
    p.setPen(QPen(QColor(20, 120, 30), 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    p.setPen(QPen(QColor(70, 200, 70), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}

void redCross(QPainter &p)
{
    QPainterPath cross;
    cross.moveTo(3.5, 3.5);
    cross.lineTo(12.5, 12.5);
    // A second moveTo starts a separate subpath, so the two strokes cross without a line joining
    // their ends.
    cross.moveTo(12.5, 3.5);
    cross.lineTo(3.5, 12.5);
    p.setPen(QPen(QColor(150, 20, 20), 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cross);
    p.setPen(QPen(QColor(230, 60, 50), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cross);
}

void infoMark(QPainter &p)
{
    p.setPen(QPen(QColor(30, 90, 170), 1));
    p.setBrush(QColor(70, 140, 220));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // Without a pen the dot and the stem keep their exact width of 2, centred on x = 8 like the
    // disc.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(7, 3.5, 2, 2));
    p.drawRect(QRectF(7, 6.5, 2, 6));
}

void paperClip(QPainter &p)
{
    // One wire bent into three nested loops, at a slant like a clip on paper.
    p.translate(8, 8);
    // With the origin moved to the centre of the image, the turn pivots there; the translate after
    // it moves the origin back, so the wire below is given in plain, unslanted coordinates.
    p.rotate(35);
    p.translate(-8, -8);
    QPainterPath wire;
    wire.moveTo(6.5, 5);
    wire.lineTo(6.5, 12);
    // Angles run counter-clockwise from three o'clock: starting at 180 and sweeping 180 goes from
    // the left side through the bottom to the right, (6.5, 12) to (9.5, 12). The arc starting at 0
    // goes over the top instead.
    wire.arcTo(QRectF(6.5, 10.5, 3, 3), 180, 180);
    wire.lineTo(9.5, 3.5);
    wire.arcTo(QRectF(4.5, 0.5, 5, 5), 0, 180);
    wire.lineTo(4.5, 13);
    wire.arcTo(QRectF(4.5, 11, 7, 4), 180, 180);
    wire.lineTo(11.5, 5);
    p.setPen(QPen(QColor(90, 100, 115), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wire);
}

void star(QPainter &p)
{
    QPainterPath path;
    // Ten corners 36 degrees apart, alternating between the outer radius 6.8 and the inner 2.9.
    // The start at -90 degrees is the top, as y grows downwards: i = 0 gives (8, 1.7), i = 1 about
    // (9.7, 6.15).
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2) ? 2.9 : 6.8;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    p.setPen(QPen(QColor(190, 130, 0), 1));
    p.setBrush(QColor(255, 200, 40));
    p.drawPath(path);
}

void magnifier(QPainter &p)
{
    p.setPen(QPen(QColor(60, 70, 90), 1.6));
    p.setBrush(QColor(210, 230, 250));
    p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
    // The handle starts a little outside the lens, but its round cap of radius 1.3 reaches back
    // over the rim, so no gap shows.
    p.setPen(QPen(QColor(60, 70, 90), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
}

void filmStrip(QPainter &p)
{
    const QRectF body(2.5, 0.5, 11, 15);
    p.setPen(QPen(QColor(35, 35, 40), 1));
    p.setBrush(QColor(55, 55, 62));
    p.drawRoundedRect(body, 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    // Holes 1.5 high at a pitch of 3: the tops run from 1.5 to 13.5, and the last pair ends at 15,
    // inside the body's lower edge at 15.5.
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(3.5, 1.5 + i * 3, 1.5, 1.5));
        p.drawRect(QRectF(11, 1.5 + i * 3, 1.5, 1.5));
    }
    // The gradient is fixed to the image, y 2 to 14, not to each rectangle, so it runs on from the
    // upper frame into the lower one.
    QLinearGradient g(0, 2, 0, 14);
    g.setColorAt(0, QColor(120, 190, 255));
    g.setColorAt(1, QColor(40, 110, 200));
    p.setBrush(g);
    p.drawRect(QRectF(6, 2, 4, 5.2));
    p.drawRect(QRectF(6, 8.8, 4, 5.2));
}

void clapperboard(QPainter &p)
{
    // board
    p.setPen(QPen(QColor(30, 30, 35), 1));
    p.setBrush(QColor(50, 50, 58));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 8.5), 1, 1);
    // hinged clapper with diagonal stripes
    p.save();
    // The origin becomes the hinge at the clapper's lower left corner. The negative angle lifts
    // the right end, and the clapper lies above the hinge, at y -3.4 to 0.
    p.translate(1.5, 6);
    p.rotate(-16);
    const QRectF clap(0, -3.4, 13.5, 3.4);
    p.setBrush(QColor(245, 245, 245));
    p.drawRect(clap);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 35));
    for (int i = 0; i < 4; ++i) {
        QPainterPath stripe;
        // The stripes start at 1, 4.4, 7.8 and 11.2; each is 1.6 wide, with its top edge shifted
        // 1.4 to the right for the slant.
        const qreal x = 1 + i * 3.4;
        stripe.moveTo(x, 0);
        stripe.lineTo(x + 1.6, 0);
        stripe.lineTo(x + 3.0, -3.4);
        stripe.lineTo(x + 1.4, -3.4);
        stripe.closeSubpath();
        p.drawPath(stripe);
    }
    // Undoes the shift and the tilt, so the badge is placed in image coordinates again.
    p.restore();
    // a gold badge: the second icon marks films the shop points out
    p.setPen(QPen(QColor(170, 110, 0), 0.8));
    p.setBrush(QColor(255, 190, 40));
    p.drawEllipse(QRectF(8.5, 8.5, 5.5, 5.5));
}

QPixmap cursorPixmap(const std::function<void(QPainter &)> &draw)
{
    // Stays at 1.0 when there is no primary screen.
    qreal dpr = 1.0;
    if (const QScreen *s = QGuiApplication::primaryScreen())
        dpr = s->devicePixelRatio();
    return drawn(32, dpr, draw);
}

} // namespace

QList<QPixmap> listStripImages(qreal dpr)
{
    using Draw = std::function<void(QPainter &)>;
    // The position in this array is the image's index in the strip, so the order must match the
    // indices callers use. The array has kListStripImageCount entries: one function too many
    // doesn't compile, one too few leaves an empty std::function that throws when called.
    const Draw draws[kListStripImageCount] = {
        [](QPainter &p) { sortArrow(p, true); },
        [](QPainter &p) { sortArrow(p, false); },
        [](QPainter &p) { checkBox(p, false); },
        [](QPainter &p) { checkBox(p, true); },
        greenTick,
        redCross,
        infoMark,
        paperClip,
        star,
        magnifier,
    };
    QList<QPixmap> strip;
    for (const Draw &d : draws)
        strip.append(drawn(kListStripImageWidth, dpr, d));
    return strip;
}

QList<QPixmap> filmIconImages(qreal dpr)
{
    return {drawn(16, dpr, filmStrip), drawn(16, dpr, clapperboard)};
}

QCursor columnResizeCursor()
{
    const QPixmap pm = cursorPixmap([](QPainter &p) {
        QPainterPath path;
        // two bars with arrows pointing away from them
        path.addRect(QRectF(14, 6, 1.5, 20));
        path.addRect(QRectF(16.5, 6, 1.5, 20));
        path.moveTo(12.5, 16);
        path.lineTo(7.5, 11.5);
        path.lineTo(7.5, 14.8);
        path.lineTo(3.5, 14.8);
        path.lineTo(3.5, 17.2);
        path.lineTo(7.5, 17.2);
        path.lineTo(7.5, 20.5);
        path.closeSubpath();
        path.moveTo(19.5, 16);
        path.lineTo(24.5, 11.5);
        path.lineTo(24.5, 14.8);
        path.lineTo(28.5, 14.8);
        path.lineTo(28.5, 17.2);
        path.lineTo(24.5, 17.2);
        path.lineTo(24.5, 20.5);
        path.closeSubpath();
        // The white stroke goes first and reaches 1 unit beyond the shape; the black fill then
        // covers its inner half. The white edge that remains keeps the cursor visible on dark
        // ground.
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(path);
    });
    // The hot spot lies in the gap between the bars, which runs from 15.5 to 16.5, and halfway
    // down their height of 6 to 26.
    return QCursor(pm, 16, 16);
}

QCursor linkHandCursor()
{
    const QPixmap pm = cursorPixmap([](QPainter &p) {
        QPainterPath hand;
        // pointing finger, then the folded fingers and the palm
        hand.moveTo(10, 3);
        hand.cubicTo(10, 1.5, 13, 1.5, 13, 3);
        hand.lineTo(13, 11);
        hand.cubicTo(13, 9.5, 16, 9.5, 16, 11);
        hand.lineTo(16, 12);
        hand.cubicTo(16, 10.5, 19, 10.5, 19, 12);
        hand.lineTo(19, 13);
        hand.cubicTo(19, 11.5, 22, 11.5, 22, 13);
        hand.lineTo(22, 20);
        hand.cubicTo(22, 24, 20, 27, 18, 28);
        hand.lineTo(12, 28);
        hand.cubicTo(10, 26, 7, 22, 5, 18.5);
        hand.cubicTo(4, 16.5, 6.5, 15, 8, 16.5);
        hand.lineTo(10, 18.5);
        hand.closeSubpath();
        p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPath(hand);
        // Drawn after the fill, these lines carry the notches between the knuckles down into the
        // hand and so part the fingers.
        p.drawLine(QPointF(13, 11), QPointF(13, 17));
        p.drawLine(QPointF(16, 12), QPointF(16, 17));
        p.drawLine(QPointF(19, 13), QPointF(19, 17));
    });
    // The fingertip's curve peaks near (11.5, 1.9), so the hot spot sits at the tip.
    return QCursor(pm, 11, 2);
}

} // namespace corvala
