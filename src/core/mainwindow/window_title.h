#pragma once

#include <QString>

namespace corvala {

// When the main window's title is set: after the shop details or the
// catalogue were loaded, after a logout, after a successful login.
enum class TitleMoment {
    Loaded,
    LoggedOut,
    LoggedIn
};

// The window title for that moment. showShop puts the shop's web text in
// front; memberName is used only after a login.
QString mainWindowTitle(TitleMoment moment, bool showShop, const QString &shopWebText, const QString &lastUpdate,
                        const QString &memberName = QString());

} // namespace corvala
