#pragma once
// Titles within a few typing errors of a line: characters replaced, left
// out, added, or two neighbours swapped, each one edit. How many edits a
// title may be off grows with its length, and a short title must match
// exactly: one character in "英雄" is half the title, and "Alien" is one
// letter from "Aliens", another film.

#include <QString>
#include <QStringView>

#include <vector>

namespace corvala {

class FuzzyTitleIndex {
public:
    struct Title {
        QString key; // a title key (TitleKey::text)
        bool han = false;
        int group = 0;
    };

    struct Hit {
        int group = 0;
        int edits = 0;
    };

    // The edits allowed between a line and a title, given the length of the
    // shorter of the two keys. Chinese: none up to 3 characters, 1 up to 11,
    // then 2. Latin letters carry less each: none up to 5, 1 up to 11, 2 up
    // to 19, then 3.
    static int allowedEdits(qsizetype shorterLength, bool han);

    // Edits between two keys: the optimal string alignment distance
    // (replace, insert, delete, swap two neighbours), or more than `bound`
    // when it exceeds it (the count is then only known to be larger).
    static int editsBetween(QStringView a, QStringView b, int bound);

    FuzzyTitleIndex() = default;
    explicit FuzzyTitleIndex(const std::vector<Title> &titles);

    // Every title of the same script within the allowed edits of the key,
    // fewest edits first.
    std::vector<Hit> near(QStringView key, bool han) const;

private:
    // A title within k edits of the line keeps at least one of 2k + 1 equal
    // pieces untouched (an edit touches one piece, a swap at most two), and
    // that piece appears in the line at most k places from where it sits in
    // the title. So each title is filed under its pieces, and a line looks
    // up only the few stretches of itself that could be one.
    static int pieceCount(qsizetype length, bool han) { return 2 * allowedEdits(length, han) + 1; }
    static quint64 pieceHash(QStringView piece, qsizetype length, bool han, int index);

    // A piece: its hash's low 32 bits (the high ones chose the bucket) and
    // its title. Pieces of equal hash are the same piece but for a rare
    // collision, which only adds a candidate that the edit count rejects.
    struct Entry {
        quint32 check;
        int title;
    };

    std::vector<Title> m_titles;
    // The pieces in buckets by the top bits of their hash (a counting sort,
    // cheaper than sorting a million entries at every import): bucket b is
    // m_entries[m_bucketStart[b] .. m_bucketStart[b + 1]).
    std::vector<Entry> m_entries;
    std::vector<quint32> m_bucketStart;
    int m_shift = 64;
};

} // namespace corvala
