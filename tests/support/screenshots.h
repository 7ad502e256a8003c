#pragma once
// Screenshots of the widgets under test go to <build>/screenshots for people
// to look at.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace corvala::testing {

inline QString screenshotDir()
{
    const QString dir = QStringLiteral(CORVALA_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

inline bool saveScreenshot(QWidget &widget, const QString &name)
{
    return widget.grab().toImage().save(screenshotDir() + QLatin1Char('/') + name);
}

} // namespace corvala::testing
