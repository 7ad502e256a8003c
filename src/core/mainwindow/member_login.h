#pragma once

#include <QString>

namespace corvala {

// Member data (filled by the login).
struct MemberData {
    QString cardNumber;
    QString passwordDigest;
    QString name;
    QString telephone;
    QString cardCapacity;  // "%.2fG"
    QString agentCapacity; // "%.2fG"
};

// The member part of the window state: the member's data and whether the
// login succeeded. They change together (MainState::logIn, logOut) with the
// login controls. The card number and digest are set before a login is tried,
// since the login page is asked with them, so they may be filled while
// loggedIn is still false.
struct MemberLogin {
    MemberData member;
    bool loggedIn = false;
};

} // namespace corvala
