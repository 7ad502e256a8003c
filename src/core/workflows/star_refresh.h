#pragma once
// Refreshing the star texts from the shop server on a worker of their own.
// Films whose star version is older than the server's film version are
// fetched through the star form; hdstar.dat is rewritten with the texts that
// are still valid plus the fetched ones. The previous hdstar.dat stays in
// place until its replacement is complete, and a failed fetch keeps it.
#include "core/catalogue/film_record.h"
#include "core/catalogue/server_rows.h"
#include "core/workflows/workflow_context.h"

#include <QString>
#include <QStringList>

#include <map>

namespace corvala {

class PageExchange;

// The star form exchange: fills result and sets the star fields of the
// catalogue's films. Every failure is silent.
bool fetchStars(WorkflowContext &ctx, PageExchange &exchange, const QString &requestList,
                std::map<int, StarRecord> &result);

enum class StarRefreshOutcome {
    VersionListFailed, // star cache read; the version list's message was shown
    NotWritable,       // hdstar.dat could not be written
    FetchFailed,       // previous hdstar.dat kept, STAR_ID unchanged
    TooSmall,          // the complete new file was under 102400 bytes and deleted
    Written,           // new hdstar.dat in place
    Cancelled,
};

StarRefreshOutcome refreshStars(WorkflowContext &ctx);

// The star worker: a short pause, then refreshStars unless the shop hides
// its film list. 0 when it ran through.
int runStarWorker(WorkflowContext &ctx);

} // namespace corvala
