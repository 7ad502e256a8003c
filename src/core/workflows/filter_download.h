#pragma once
// Downloading the shop's filter file "hdfilter.txt" after a catalogue
// refresh and storing its lines in the settings file.
#include "core/workflows/workflow_context.h"

namespace corvala {

// 1 when new definitions were stored, else 0. A failed download or a file of
// at most 6144 bytes keeps the stored definitions silently. A downloaded
// file that cannot be read deletes LAST_UP, shows "【温馨提示】Corvala初始化过滤选项出错！",
// raises the exit flag and closes the window.
int downloadFilterDefinitions(WorkflowContext &ctx);

} // namespace corvala
