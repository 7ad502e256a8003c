#pragma once
// Downloading the server's version list for the catalogue and star refreshes.
#include "core/catalogue/version_list.h"

namespace corvala {

class WorkflowContext;

// Downloads the version list into hdfilmver.tmp in the documents folder,
// reads and deletes it. On success out holds the list and the context's
// serverVersions are replaced by it. On failure (download failed or the file
// cannot be read) the start fails with "【温馨提示】获取影片列表超时！" (the
// exit flag raised and the window closing); out is left empty.
bool downloadVersionList(WorkflowContext &ctx, ServerVersionList &out);

} // namespace corvala
