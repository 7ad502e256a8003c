// An id list read, written and read again gives the same set; the written
// text is the canonical one.
#include "core/common/text_rules.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::set<int> ids = corvala::parseIdList(text);
    const QString written = corvala::formatIdList(ids);
    if (corvala::parseIdList(written) != ids || corvala::formatIdList(corvala::parseIdList(written)) != written) {
        std::fprintf(stderr, "id list does not survive a round trip: %s\n", qPrintable(written));
        std::abort();
    }
    if (written.startsWith(u',') || written.endsWith(u',') || written.contains(u' ')) {
        std::fprintf(stderr, "id list text not canonical: %s\n", qPrintable(written));
        std::abort();
    }
    return 0;
}
