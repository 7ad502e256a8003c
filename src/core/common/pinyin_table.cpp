#include "core/common/pinyin_table.h"

#include <algorithm>

namespace corvala {

namespace {

// kSyllableText, kSyllableStart, kReadingSetStart, kReadingSetSyllables,
// kReadingSetInitials, kDenseSets (one reading set per code point of
// kDenseFirst..kDenseEnd) and kSparseEntries (code point << kSetBits | set,
// ascending, for every other character).
#include "core/common/pinyin_data.inc"

PinyinTable::Readings readingSet(quint32 set)
{
    const quint16 first = kReadingSetStart[set];
    return {kReadingSetSyllables + first, kReadingSetStart[set + 1] - first, kReadingSetInitials[set]};
}

} // namespace

PinyinTable::Readings PinyinTable::readingsOf(char32_t codePoint)
{
    // Nearly every character of a Chinese title lies in the dense range, and
    // keyword search asks for each of them in every film: one array access.
    if (codePoint >= kDenseFirst && codePoint < kDenseEnd) {
        const quint16 set = kDenseSets[codePoint - kDenseFirst];
        return set ? readingSet(set) : Readings{};
    }
    // Below the first sparse entry (letters, digits, punctuation) nothing
    // needs to be searched.
    if (codePoint < (kSparseEntries[0] >> kSetBits))
        return {};
    const quint32 key = quint32(codePoint) << kSetBits;
    const quint32 *it = std::lower_bound(std::begin(kSparseEntries), std::end(kSparseEntries), key);
    if (it == std::end(kSparseEntries) || (*it >> kSetBits) != codePoint)
        return {};
    return readingSet(*it & ((1u << kSetBits) - 1));
}

std::string_view PinyinTable::syllable(quint16 id)
{
    return std::string_view(kSyllableText + kSyllableStart[id], kSyllableStart[id + 1] - kSyllableStart[id] - 1);
}

int PinyinTable::syllableCount()
{
    return kSyllableCount;
}

std::size_t PinyinTable::dataSize()
{
    return sizeof(kSyllableText) + sizeof(kSyllableStart) + sizeof(kReadingSetStart) + sizeof(kReadingSetSyllables) +
           sizeof(kReadingSetInitials) + sizeof(kDenseSets) + sizeof(kSparseEntries);
}

} // namespace corvala
