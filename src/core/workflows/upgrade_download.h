#pragma once
// The work of the upgrade process: download the shop's newer build into
// "temp" in the target directory, check its size and its signature, and move
// it over the installed program in one rename. Blocking; the upgrade window
// runs it on a worker thread and tests run it directly.
//
// Nothing is installed unless the download is larger than 101376 bytes (a
// smaller answer is an error page or a cut-off file, never a build) and its
// detached Ed25519 signature, published at the download address plus ".sig",
// verifies against the public key this build carries. Whatever fails, the
// temporary file is deleted and the installed program stays as it was.
#include "core/exchange/http_client.h"

#include <QString>

#include <functional>

namespace corvala::upgrade {

// A download this size or smaller is never installed.
inline constexpr qint64 kSmallestRejectedSize = 101376;

struct UpgradeSettings {
    QString baseUrl;      // the shop server; empty when the probe found none
    int proxyId = 800001; // this build's proxy id
    int mainShopId = 800001;
    QString publicKeyHex;    // the build's signing key; empty: this build cannot upgrade
    int deadlineMs = 120000; // from the start of the download to the signature's arrival
    HttpOptions http;        // user agent, abort flag, CA file
};

struct UpgradeOutcome {
    bool installed = false;
    bool timedOut = false; // stopped at the deadline (the window says so in its caption)
    QString message;       // the text of the closing message box
};

// Called from the download with the bytes so far and the announced total
// (0 when the server announced none).
using UpgradeProgress = std::function<void(qint64 received, qint64 total)>;

// target: what the hand-over names, the installed program's file or its
// folder (see upgrade::installTarget()). "temp" is made beside that file.
UpgradeOutcome runUpgradeDownload(const QString &target, const UpgradeSettings &settings,
                                  const UpgradeProgress &progress = {});

} // namespace corvala::upgrade
