#include "core/common/packed_texts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace corvala {

// A QString's data pointer may point anywhere inside its block (Qt itself
// leaves room in front for prepending), and the block counts its users, so
// texts can share one block by each pointing at their own part of it. The
// '\0' after each part keeps utf16() and constData() terminated, and a text
// that ends up the block's only user may grow into the room after it, which
// no other text uses any more.
namespace {

qsizetype unitsNeeded(const QStringView *texts, std::size_t count)
{
    qsizetype total = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!texts[i].isEmpty())
            total += texts[i].size() + 1;
    return total;
}

QString::DataPointer allocateBlock(qsizetype units)
{
    auto [header, data] = QTypedArrayData<char16_t>::allocate(units);
    if (!header || !data)
        throw std::bad_alloc();
    return QString::DataPointer(header, data, 0);
}

// Copies the texts one after the other from `at` on, inside the block
// `owner` holds a reference to, each text taking a reference of its own.
// Returns where the next text would go.
char16_t *carve(const QString::DataPointer &owner, char16_t *at, const QStringView *texts, QString *const *out,
                std::size_t count)
{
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
    return at;
}

void clearAll(QString *const *out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        *out[i] = QString();
}

} // namespace

void packTexts(const QStringView *texts, QString *const *out, std::size_t count)
{
    const qsizetype total = unitsNeeded(texts, count);
    if (total == 0) {
        clearAll(out, count);
        return;
    }
    // Holds the block's first reference while the texts take theirs.
    QString::DataPointer owner = allocateBlock(total);
    carve(owner, owner.data(), texts, out, count);
}

QString packTextBlock(const QStringView *texts, quint32 *ends, std::size_t count)
{
    const qsizetype total = unitsNeeded(texts, count);
    if (total > qsizetype(std::numeric_limits<quint32>::max()))
        throw std::length_error("texts too long for one block");
    if (total == 0) {
        std::fill(ends, ends + count, 0u);
        return QString();
    }
    QString::DataPointer block = allocateBlock(total);
    char16_t *at = block.data();
    quint32 end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const qsizetype n = texts[i].size();
        if (n > 0) {
            std::memcpy(at, texts[i].utf16(), std::size_t(n) * sizeof(char16_t));
            at[n] = u'\0';
            at += n + 1;
            end += quint32(n + 1);
        }
        ends[i] = end;
    }
    block.size = total;
    return QString(std::move(block));
}

QString sharedSlice(const QString &block, qsizetype from, qsizetype size)
{
    if (size <= 0)
        return QString();
    QString::DataPointer part(block.data_ptr());
    part.ptr += from;
    part.size = size;
    return QString(std::move(part));
}

void TextPool::pack(const QStringView *texts, QString *const *out, std::size_t count)
{
    const qsizetype total = unitsNeeded(texts, count);
    if (total == 0) {
        clearAll(out, count);
        return;
    }
    if (total > m_left) {
        if (total > kBlockUnits / 4) {
            packTexts(texts, out, count);
            return;
        }
        // The texts carved from the old block keep it alive without the pool.
        m_block = allocateBlock(kBlockUnits);
        m_next = m_block.data();
        m_left = kBlockUnits;
    }
    char16_t *const end = carve(m_block, m_next, texts, out, count);
    m_left -= end - m_next;
    m_next = end;
}

QString TextPool::take(QStringView text)
{
    QString result;
    QString *const out[] = {&result};
    pack(&text, out, 1);
    return result;
}

} // namespace corvala
