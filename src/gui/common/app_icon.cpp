#include "gui/common/app_icon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <memory>

// The resource file lives in a static library; its data is registered only
// when something asks for it.
static void initIconResource()
{
    Q_INIT_RESOURCE(app_icon);
}

namespace corvala {

namespace {

constexpr char16_t kIconSource[] = u":/corvala/icons/corvala.svg";

// Draws the icon from its vector source when a size is first asked for and
// keeps what it drew. Every window gets this icon, and the sizes a window
// system never asks for (the offscreen platform asks for none) cost
// nothing. The renderer comes with the program, so the icon does not depend
// on which image plugins the machine has.
class AppIconEngine : public QIconEngine {
public:
    QIconEngine *clone() const override { return new AppIconEngine; }
    QString key() const override { return QStringLiteral("corvala-app-icon"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
            sizes << QSize(size, size);
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize side = actualSize(rect.size(), mode, state);
        QPixmap pm = pixmap(side * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(QRect(rect.center() - QPoint(side.width() / 2, side.height() / 2), side), pm);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize side = actualSize(size, mode, state);
        if (side.isEmpty())
            return QPixmap();
        const quint64 key = (quint64(mode) << 32) | quint64(side.width());
        if (const auto it = m_drawn.constFind(key); it != m_drawn.constEnd())
            return *it;
        QPixmap drawn = mode == QIcon::Normal ? draw(side) : pixmap(size, QIcon::Normal, state);
        if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        m_drawn.insert(key, drawn);
        return drawn;
    }

    bool isNull() override { return !renderer().isValid(); }

private:
    QSvgRenderer &renderer()
    {
        if (!m_renderer) {
            initIconResource();
            m_renderer = std::make_unique<QSvgRenderer>(QString::fromUtf16(kIconSource));
        }
        return *m_renderer;
    }

    QPixmap draw(QSize side)
    {
        QPixmap pixmap(side);
        pixmap.fill(Qt::transparent);
        if (!renderer().isValid())
            return pixmap;
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer().render(&painter);
        return pixmap;
    }

    std::unique_ptr<QSvgRenderer> m_renderer;
    QHash<quint64, QPixmap> m_drawn;
};

} // namespace

QIcon appIcon()
{
    return QIcon(new AppIconEngine);
}

} // namespace corvala
