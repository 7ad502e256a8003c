/*
 * Fetches the version list through a temporary file, parses it into out and passes the result to
 * the interface thread, where success replaces the context's list and failure clears it and closes
 * the start-up.
 */
#include "core/workflows/version_download.h"

#include "core/mainwindow/main_state.h"
#include "core/workflows/workflow_context.h"

#include <QFile>

namespace corvala {

bool downloadVersionList(WorkflowContext &ctx, ServerVersionList &out)
{
    out = {};
    bool readOk = false;
    {
        // The temporary file has a fixed name: two workers must not share it.
        std::lock_guard lock(ctx.tempFileLock);
        const QString tmp = ctx.documentsFile(QStringLiteral("hdfilmver.tmp"));
        HttpClient http(ctx.http);
        const HttpResult r =
            http.download(ctx.paths.versionList(), tmp, ctx.timeouts.downloadMs, {}, ctx.http.maxBodyBytes);
        if (r.ok) {
            QFile file(tmp);
            if (file.open(QIODevice::ReadOnly)) {
                out = parseVersionList(file.readAll());
                readOk = file.error() == QFileDevice::NoError;
                file.close();
            }
            QFile::remove(tmp);
        }
        // A read error can leave a list parsed from part of the file; it is dropped.
        if (!readOk)
            out = {};
    }
    // The lock is released by now, so waiting for the interface thread keeps no other worker from
    // the temporary file.
    if (readOk) {
        const ServerVersionList copy = out;
        ctx.onUi([&] { ctx.serverVersions = copy; });
        return true;
    }
    // A cancelled run ends without a message and leaves serverVersions as it was.
    if (ctx.host.isCancelled())
        return false;
    ctx.onUi([&] {
        ctx.serverVersions = {};
        ctx.state.closeOnStartupFailure(QStringLiteral("【温馨提示】获取影片列表超时！"),
                                        QStringLiteral("请检查网络是否连通后，再重启Corvala！"));
    });
    return false;
}

} // namespace corvala
