#pragma once
// Refreshing the catalogue from the shop server: the version list tells which
// films are new or changed, exactly those are fetched through the catalogue
// form, and hdfilmnew.dat is rewritten as the whole catalogue.
//
// The previous hdfilmnew.dat stays in place until its replacement is
// complete: it is loaded first (so only new and changed films are asked
// for), and a failed fetch or an unwritable file leaves it, and the stored
// catalogue version, as they were.
#include "core/catalogue/film_record.h"
#include "core/catalogue/server_rows.h"
#include "core/workflows/workflow_context.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace corvala {

class PageExchange;

// The catalogue form exchange. Fills result (id -> record) and inserts films
// the catalogue lacks into it and their titles into the completion list.
// Time-outs set the offline flag and show "【错误】获取远程电影列表失败";
// a missing form or a refused submission fails silently.
bool fetchFilms(WorkflowContext &ctx, PageExchange &exchange, const QString &requestList,
                std::map<int, FilmRecord> &result);

// MainState::loadCatalogue for a run that has a server: when the star texts
// must come from it, the star worker is started (a worker that cannot be
// started leaves the texts to the star cache). Interface thread.
bool loadCatalogueStartingStars(WorkflowContext &ctx);

enum class CatalogueRefreshOutcome {
    VersionListFailed, // message shown, offline start run, window closing
    LoadFailed,        // the old cache could not be loaded: window closing
    NotWritable,       // hdfilmnew.dat could not be written: nothing fetched or saved
    FetchFailed,       // the previous hdfilmnew.dat and the settings kept
    TooSmall,          // the complete new file was under 102400 bytes and deleted
    Reloaded,          // new file in place, filters downloaded, catalogue reloaded
    Cancelled,         // the window closed meanwhile
};

// The refresh, run by the start-up handshake worker.
CatalogueRefreshOutcome refreshCatalogue(WorkflowContext &ctx);

} // namespace corvala
