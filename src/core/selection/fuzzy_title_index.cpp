/*
 * Finds the titles a few edits away from a key without comparing the key with each title. The
 * constructor cuts titles into pieces and files their hashes in buckets; near hashes stretches of
 * the key, collects titles with a matching piece and has editsBetween confirm them. Both sides
 * must cut and hash alike, with the same piece boundaries, title length, script and piece index.
 * Nothing changes once the index is built.
 */
#include "core/selection/fuzzy_title_index.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>

namespace corvala {

int FuzzyTitleIndex::allowedEdits(qsizetype shorterLength, bool han)
{
    if (han)
        return shorterLength <= 3 ? 0 : shorterLength <= 11 ? 1 : 2;
    return shorterLength <= 5 ? 0 : shorterLength <= 11 ? 1 : shorterLength <= 19 ? 2 : 3;
}

int FuzzyTitleIndex::editsBetween(QStringView a, QStringView b, int bound)
{
    const qsizetype m = a.size();
    const qsizetype n = b.size();
    if (std::abs(m - n) > bound)
        return bound + 1;
    // Three rows of the alignment table; cells further than `bound` from the
    // diagonal can never come back under it and are held at bound + 1.
    const int over = bound + 1;
    std::vector<int> before(std::size_t(n + 1)), previous(std::size_t(n + 1)), current(std::size_t(n + 1));
    for (qsizetype j = 0; j <= n; ++j)
        previous[std::size_t(j)] = j <= bound ? int(j) : over;
    for (qsizetype i = 1; i <= m; ++i) {
        const qsizetype from = std::max<qsizetype>(1, i - bound);
        const qsizetype to = std::min<qsizetype>(n, i + bound);
        std::fill(current.begin(), current.end(), over);
        current[0] = i <= bound ? int(i) : over;
        int rowBest = current[0];
        for (qsizetype j = from; j <= to; ++j) {
            const bool same = a[i - 1] == b[j - 1];
            int cell = std::min({previous[std::size_t(j - 1)] + (same ? 0 : 1), previous[std::size_t(j)] + 1,
                                 current[std::size_t(j - 1)] + 1});
            // before[j - 2] is the cost ahead of both letters, so ab against ba adds one edit
            // where two replacements would add two.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                cell = std::min(cell, before[std::size_t(j - 2)] + 1);
            current[std::size_t(j)] = std::min(cell, over);
            rowBest = std::min(rowBest, current[std::size_t(j)]);
        }
        // When a whole row is over the bound, the row before it holds nothing below the bound, so
        // even a swap reaching back to that row cannot bring a later cell within it.
        if (rowBest > bound)
            return over;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[std::size_t(n)];
}

quint64 FuzzyTitleIndex::pieceHash(QStringView piece, qsizetype length, bool han, int index)
{
    // With length and index in the seed, equal text at another place or from a title of another
    // length gets a different seed. Length 12, index 2, Latin gives 12 * 256 + 4 = 3076.
    const size_t seed = (size_t(length) << 8) | (size_t(index) << 1) | (han ? 1 : 0);
    return quint64(qHash(piece, seed)) ^ (quint64(seed) * 0x9E3779B97F4A7C15ull);
}

FuzzyTitleIndex::FuzzyTitleIndex(const std::vector<Title> &titles)
{
    m_titles.reserve(titles.size());
    std::vector<std::pair<quint64, int>> entries;
    entries.reserve(titles.size() * 3);
    for (const Title &t : titles) {
        const qsizetype length = t.key.size();
        if (allowedEdits(length, t.han) == 0)
            continue; // short titles are matched exactly or not at all
        const int title = int(m_titles.size());
        m_titles.push_back(t);
        const int pieces = pieceCount(length, t.han);
        for (int i = 0; i < pieces; ++i) {
            // Rounding down gives pieces that meet without gaps: a Latin key of length 8 makes
            // three, 0-2, 2-5 and 5-8, ends excluded.
            const qsizetype start = i * length / pieces;
            const qsizetype end = (i + 1) * length / pieces;
            entries.push_back({pieceHash(QStringView(t.key).mid(start, end - start), length, t.han, i), title});
        }
    }
    // About four pieces a bucket.
    const int bits = std::clamp(int(std::bit_width(entries.size())) - 2, 1, 24);
    m_shift = 64 - bits;
    m_bucketStart.assign((std::size_t(1) << bits) + 1, 0);
    // Counts go in one slot higher, so that the running sum turns them into starts: counts 2, 0, 3
    // become 0, 2, 2, 5.
    for (const auto &[hash, title] : entries)
        ++m_bucketStart[(hash >> m_shift) + 1];
    for (std::size_t b = 1; b < m_bucketStart.size(); ++b)
        m_bucketStart[b] += m_bucketStart[b - 1];
    m_entries.resize(entries.size());
    std::vector<quint32> fill(m_bucketStart.begin(), m_bucketStart.end() - 1);
    for (const auto &[hash, title] : entries)
        m_entries[fill[hash >> m_shift]++] = {quint32(hash), title};
}

std::vector<FuzzyTitleIndex::Hit> FuzzyTitleIndex::near(QStringView key, bool han) const
{
    std::vector<Hit> hits;
    const qsizetype m = key.size();
    const int most = allowedEdits(m, han);
    if (most == 0 || m_entries.empty())
        return hits;
    std::vector<int> candidates;
    for (qsizetype length = m - most; length <= m + most; ++length) {
        // The shorter side sets the allowance. A Latin key of 12 allows 2 edits, but against
        // length 10 only 1, and since the lengths already differ by 2, that length is passed over.
        const int edits = allowedEdits(std::min(m, length), han);
        if (edits == 0 || std::abs(length - m) > edits)
            continue;
        const int pieces = pieceCount(length, han);
        for (int i = 0; i < pieces; ++i) {
            const qsizetype start = i * length / pieces;
            const qsizetype size = (i + 1) * length / pieces - start;
            const qsizetype first = std::max<qsizetype>(0, start - edits);
            const qsizetype last = std::min<qsizetype>(m - size, start + edits);
            for (qsizetype at = first; at <= last; ++at) {
                const quint64 hash = pieceHash(key.mid(at, size), length, han, i);
                const std::size_t bucket = hash >> m_shift;
                for (quint32 e = m_bucketStart[bucket]; e < m_bucketStart[bucket + 1]; ++e)
                    if (m_entries[e].check == quint32(hash))
                        candidates.push_back(m_entries[e].title);
            }
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (int c : candidates) {
        const Title &t = m_titles[std::size_t(c)];
        if (t.han != han)
            continue;
        const int bound = allowedEdits(std::min(m, t.key.size()), han);
        const int edits = editsBetween(key, t.key, bound);
        if (edits <= bound)
            hits.push_back({t.group, edits});
    }
    // Candidates stand in the order the titles were given, and the stable sort keeps that order
    // among equal edit counts.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.edits < b.edits; });
    return hits;
}

} // namespace corvala
