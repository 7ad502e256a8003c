#include "core/workflows/filter_download.h"

#include "core/catalogue/filter_definitions.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/shell/settings_file.h"

#include <QFile>

namespace corvala {

int downloadFilterDefinitions(WorkflowContext &ctx)
{
    FilterStoreOutcome outcome = FilterStoreOutcome::Ignored;
    const QString settingsPath = ctx.documentsFile(settings::kSettingsFileName.toString());
    {
        std::lock_guard lock(ctx.tempFileLock);
        const QString tmp = ctx.documentsFile(QStringLiteral("hdfilter.tmp"));
        HttpClient http(ctx.http);
        const HttpResult r =
            http.download(ctx.paths.filterList(), tmp, ctx.timeouts.downloadMs, {}, ctx.http.maxBodyBytes);
        if (r.ok) {
            // The settings file is written with its own in-process serialisation;
            // the server filter map itself is rebuilt by the next load.
            outcome = storeFilterFile(tmp, settingsPath);
        } else {
            QFile::remove(tmp);
        }
    }
    if (outcome == FilterStoreOutcome::Stored)
        return 1;
    if (outcome == FilterStoreOutcome::Unreadable) {
        ctx.onUi([&] { ctx.state.filterListUnreadable(); });
    }
    return 0;
}

} // namespace corvala
