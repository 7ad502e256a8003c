#include "gui/mainwindow/app_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The resource file lives in a static library; its data is registered only
// when something asks for it.
static void initIconResource()
{
    Q_INIT_RESOURCE(app_icon);
}

namespace corvala {

QIcon appIcon()
{
    // Not cached in a static: pixmaps must not outlive the application
    // object, and drawing nine small pixmaps costs next to nothing.
    initIconResource();
    {
        QSvgRenderer renderer(QStringLiteral(":/corvala/icons/corvala.svg"));
        QIcon result;
        if (!renderer.isValid())
            return result;
        // Rendered up front rather than through an icon engine plugin, so the
        // icon does not depend on which image plugins the machine has.
        for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            painter.end();
            result.addPixmap(pixmap);
        }
        return result;
    }
}

} // namespace corvala
