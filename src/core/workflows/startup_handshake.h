#pragma once
// The start-up handshake, run on a worker once per online start: versions,
// the upgrade offer, the shop details and disk types, the catalogue from the
// cache or refreshed, and the personal record, filter, history and capacity.
// Any time-out falls back to the offline start.
#include "core/mainwindow/shop_info.h"
#include "core/workflows/workflow_context.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvala {

// hdfilmnew.dat counts as a usable cache: it exists, can be read and is
// larger than 307200 bytes.
bool catalogueCacheUsable(const QString &path);

// The worker. 0 when it ran to the end, -1 when it ended early (time-out,
// upgrade or the window closing).
int runStartupHandshake(WorkflowContext &ctx);

} // namespace corvala
