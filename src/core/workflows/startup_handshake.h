#pragma once
// The start-up handshake, run on a worker once per online start: versions,
// the upgrade offer, the shop details and disk types, the catalogue from the
// cache or refreshed, and the personal record, filter, history and capacity.
// Any time-out falls back to the offline start.
#include "core/workflows/workflow_context.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvala {

class MainState;

// WEB_URL as held and stored: everything from the first "▂" on cut off.
QString cutWebUrl(const QString &webUrl);

// hdfilmnew.dat counts as a usable cache: it exists, can be read and is
// larger than 307200 bytes.
bool catalogueCacheUsable(const QString &path);

// Shop details from the server's answer tables (null: the table was
// missing): ShopInfo, the window title, SHOP_INFO and HD_TYPE_INFO in the
// settings file, the disk-size combo, the buyer edits when LXR_INFO is 0,
// and the dialog data. Interface thread.
void loadShopDetailsFromServer(MainState &state, const QList<QStringList> *shopInfoRows,
                               const QList<QStringList> *diskTypeRows);

// The worker. 0 when it ran to the end, -1 when it ended early (time-out,
// upgrade or the window closing).
int runStartupHandshake(WorkflowContext &ctx);

} // namespace corvala
