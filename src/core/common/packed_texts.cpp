#include "core/common/packed_texts.h"

#include <cstring>
#include <new>

namespace corvala {

// A QString's data pointer may point anywhere inside its block (Qt itself
// leaves room in front for prepending), and the block counts its users, so
// texts can share one block by each pointing at their own part of it. The
// '\0' after each part keeps utf16() and constData() terminated, and a text
// that ends up the block's only user may grow into the room after it, which
// no other text uses any more.
void packTexts(const QStringView *texts, QString *const *out, std::size_t count)
{
    qsizetype total = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!texts[i].isEmpty())
            total += texts[i].size() + 1;
    if (total == 0) {
        for (std::size_t i = 0; i < count; ++i)
            *out[i] = QString();
        return;
    }

    auto [header, data] = QTypedArrayData<char16_t>::allocate(total);
    if (!header || !data)
        throw std::bad_alloc();
    // Holds the block's first reference while the texts take theirs.
    const QString::DataPointer owner(header, data, 0);
    char16_t *at = data;
    for (std::size_t i = 0; i < count; ++i) {
        const QStringView text = texts[i];
        if (text.isEmpty()) {
            *out[i] = QString();
            continue;
        }
        const qsizetype n = text.size();
        std::memcpy(at, text.utf16(), std::size_t(n) * sizeof(char16_t));
        at[n] = u'\0';
        QString::DataPointer part(owner);
        part.ptr = at;
        part.size = n;
        *out[i] = QString(std::move(part));
        at += n + 1;
    }
}

} // namespace corvala
