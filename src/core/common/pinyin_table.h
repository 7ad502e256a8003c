#pragma once
// The Mandarin readings of Han characters, as the build generated them from
// the Unicode Han database (see make_pinyin_table.py): compiled-in constant
// tables, nothing read at run time.

#include <QtGlobal>

#include <string_view>

namespace corvala {

class PinyinTable {
public:
    // The readings of one character: syllable ids (see syllable()) and a
    // mask of their first letters (bit 0 for "a" ... bit 25 for "z"), so that
    // a matcher can tell at once that no reading starts with a given letter.
    struct Readings {
        const quint16 *ids = nullptr;
        int count = 0;
        quint32 initials = 0;

        bool isEmpty() const { return count == 0; }
        const quint16 *begin() const { return ids; }
        const quint16 *end() const { return ids + count; }
    };

    // Every Mandarin reading of the code point, tone marks removed; empty for
    // characters that are not Han or for which the database has no reading.
    static Readings readingsOf(char32_t codePoint);

    // A syllable in lower-case ASCII letters, "v" standing for "ü" ("lv",
    // "nve"). id < syllableCount().
    static std::string_view syllable(quint16 id);
    static int syllableCount();

    // Bytes of constant data the tables occupy in the program.
    static std::size_t dataSize();
};

} // namespace corvala
