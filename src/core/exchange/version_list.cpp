/*
 * Fetches the film version list through a temporary file, parses it, and gives the result both to
 * the caller and, on the interface thread, to the shared context. The ids collected on the way can
 * be turned into the text of a later request.
 */
#include "core/exchange/version_list.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/common/text_rules.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"

#include <QFile>

namespace corvala {

namespace {
// The version list was read with a 255-byte line buffer.
constexpr qsizetype kVersionLinePieceBytes = 254;
} // namespace

ServerVersionList parseVersionList(QByteArrayView bytes) {
  ServerVersionList out;
  forEachLinePiece(bytes, kVersionLinePieceBytes, [&](QByteArrayView piece) {
    const QString line = trimText(QString::fromUtf8(piece));
    const auto fields = splitFields(line, QLatin1Char('|'), 2);
    if (!fields)
      return;
    const int id = decimalValue(fields->at(0));
    const int version = decimalValue(fields->at(1));
    // emplace leaves an existing entry alone: "7|2" followed by "7|5" keeps version 2.
    out.versions.emplace(id, version);
    out.ids.insert(id);
  });
  return out;
}

QString requestList(const std::set<int> &ids) {
  QString out;
  out.reserve(int(ids.size()) * 6);
  for (int id : ids) {
    if (!out.isEmpty())
      out += QLatin1Char(',');
    // The cast makes a negative id wrap: -1 is written as 4294967295.
    out += QString::number(quint32(id));
  }
  return out;
}

bool downloadVersionList(ExchangeContext &ctx, ServerVersionList &out) {
  out = {};
  // The inner block frees the file lock before onUi, which can wait for the interface thread;
  // other workers are not held up meanwhile.
  bool readOk = false;
  {
    // The temporary file has a fixed name: two workers must not share it.
    std::lock_guard lock(ctx.tempFileLock);
    const QString tmp = ctx.documentsFile(QStringLiteral("hdfilmver.tmp"));
    HttpClient http(ctx.http);
    const HttpResult r = http.download(ctx.paths.versionList(), tmp, ctx.timeouts.downloadMs, {},
                                        ctx.http.maxBodyBytes);
    if (r.ok) {
      QFile file(tmp);
      if (file.open(QIODevice::ReadOnly)) {
        out = parseVersionList(file.readAll());
        // readAll returns whatever it got without reporting a failure, so the error state decides
        // whether the list counts.
        readOk = file.error() == QFileDevice::NoError;
        file.close();
      }
      QFile::remove(tmp);
    }
    if (!readOk)
      out = {};
  }
  if (readOk) {
    const ServerVersionList copy = out;
    ctx.onUi([&] { ctx.serverVersions = copy; });
    return true;
  }
  // An aborted transfer also arrives here; it ends quietly, without the network message.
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
