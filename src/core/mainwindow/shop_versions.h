#pragma once

#include <QString>

namespace corvala {

// One side's version numbers of the shop's data: the shop details, the
// catalogue and the star texts, and the date of the last catalogue update.
struct VersionIds {
    int baseId = 0;
    int ypxxId = 0;
    int starId = 0;
    QString lastUpdate;

    bool operator==(const VersionIds &) const = default;
};

// The versions the start compares: the ones stored with the caches and the
// ones the server announced in the handshake (all 0 until then).
struct ShopVersions {
    VersionIds local;
    VersionIds server;
    int serverProgId = 0; // the newest program version; higher than ours offers the upgrade

    // The server's last-update text once the handshake brought it, else the stored one.
    QString lastUpdate() const { return server.lastUpdate.isEmpty() ? local.lastUpdate : server.lastUpdate; }
};

} // namespace corvala
