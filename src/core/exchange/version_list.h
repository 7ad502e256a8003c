#pragma once
// The server's version list "hdfilmver.txt": one "id|version" line per film.
#include "core/exchange/worker_context.h"

#include <QByteArrayView>
#include <QString>

#include <set>

namespace corvala {

// Reads the bytes of a version list: lines cut as a 254-byte read buffer
// would, decoded from UTF-8, trimmed, split into exactly two fields at "|";
// other lines are skipped. The first version of an id wins.
ServerVersionList parseVersionList(QByteArrayView bytes);

// The request list of a catalogue or star request: the ids ascending, as
// unsigned decimals joined by "," ("3,7,12").
QString requestList(const std::set<int> &ids);

// Downloads the version list into hdfilmver.tmp in the documents folder,
// reads and deletes it. On success out holds the list and the context's
// serverVersions are replaced by it. On failure (download failed or the file
// cannot be read) the message "【温馨提示】获取影片列表超时！" is shown, the exit
// flag raised and the window asked to close; out is left empty.
bool downloadVersionList(ExchangeContext &ctx, ServerVersionList &out);

} // namespace corvala
