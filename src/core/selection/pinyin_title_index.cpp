#include "core/selection/pinyin_title_index.h"

#include "core/common/pinyin_table.h"

#include <algorithm>
#include <unordered_set>

namespace corvala {

namespace {

bool isLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// How far a reading and the line agree from the line's position on; a typed
// "u" also stands for "ü", which the table writes "v".
int sharedLetters(std::string_view syllable, QStringView line, qsizetype pos)
{
    const qsizetype most = std::min<qsizetype>(qsizetype(syllable.size()), line.size() - pos);
    int shared = 0;
    while (shared < most) {
        const char16_t typed = line[pos + shared].unicode();
        const char wanted = syllable[std::size_t(shared)];
        if (typed != char16_t(wanted) && !(wanted == 'v' && typed == u'u'))
            break;
        ++shared;
    }
    return shared;
}

// The most states one line may visit: a line of letters that fits very many
// titles in very many ways is cut off rather than left to run on.
constexpr std::size_t kMaxStates = 200000;

} // namespace

PinyinTitleIndex::PinyinTitleIndex(const std::vector<Title> &titles)
{
    // Each key is walked from the root; a node's child for a unit is found
    // in one open-addressing table over the whole trie, which is cheaper at
    // every import than sorting the titles first. A slot packs the parent
    // node + 1 (24 bits), the unit (16) and the child node (24); 0 is empty.
    constexpr std::size_t kMaxNodes = std::size_t(1) << 24;
    std::size_t units = 0;
    for (const Title &t : titles)
        units += std::size_t(t.key.size());
    units = std::min(units, kMaxNodes - 1);
    int bits = 4;
    while ((std::size_t(1) << bits) < units + units / 2)
        ++bits;
    std::vector<quint64> table(std::size_t(1) << bits, 0);
    const std::size_t mask = table.size() - 1;
    m_nodes.reserve(units + 1);
    m_nodes.push_back(Node{});

    // The trie holds UTF-16 units: a character outside the basic plane is a
    // node for its high surrogate with a child for the whole character.
    for (const Title &t : titles) {
        const QStringView key = t.key;
        if (key.isEmpty() || m_nodes.size() + std::size_t(key.size()) >= kMaxNodes)
            continue;
        int node = 0;
        for (qsizetype d = 0; d < key.size(); ++d) {
            const quint64 edge = (quint64(node + 1) << 16) | key[d].unicode();
            std::size_t at = std::size_t((edge * 0x9E3779B97F4A7C15ull) >> (64 - bits));
            while (table[at] != 0 && (table[at] >> 24) != edge)
                at = (at + 1) & mask;
            if (table[at] != 0) {
                node = int(table[at] & (kMaxNodes - 1));
                continue;
            }
            Node child;
            child.ch = key[d].unicode();
            if (key[d].isLowSurrogate() && d > 0 && key[d - 1].isHighSurrogate())
                child.ch = QChar::surrogateToUcs4(key[d - 1], key[d]);
            if (!key[d].isHighSurrogate())
                child.initials = PinyinTable::readingsOf(child.ch).initials;
            // Siblings in any order: the new child goes first.
            child.nextSibling = m_nodes[std::size_t(node)].firstChild;
            const int id = int(m_nodes.size());
            m_nodes[std::size_t(node)].firstChild = id;
            m_nodes.push_back(child);
            table[at] = (edge << 24) | quint64(id);
            node = id;
        }
        m_nodes[std::size_t(node)].group = t.group;
    }
}

std::vector<PinyinTitleIndex::Hit> PinyinTitleIndex::spelledBy(QStringView letters) const
{
    std::vector<Hit> hits;
    const qsizetype n = letters.size();
    if (n == 0 || n > kMaxLetters || m_nodes.size() < 2)
        return hits;
    for (QChar c : letters)
        if (!isLetterOrDigit(c.unicode()))
            return hits;

    // A state: the node of the characters spelled so far, how many letters
    // they took, and whether each was a whole syllable.
    struct State {
        int node;
        int pos;
        bool whole;
    };
    auto stateKey = [](const State &s) { return (quint64(quint32(s.node)) << 9) | (quint64(s.pos) << 1) | s.whole; };
    std::vector<State> pending{{0, 0, true}};
    std::unordered_set<quint64> seen{stateKey(pending.front())};
    auto visit = [&](int node, int pos, bool whole) {
        const State s{node, pos, whole};
        if (seen.size() < kMaxStates && seen.insert(stateKey(s)).second)
            pending.push_back(s);
    };

    while (!pending.empty()) {
        const State s = pending.back();
        pending.pop_back();
        if (s.pos == n) {
            const int group = m_nodes[std::size_t(s.node)].group;
            if (group < 0)
                continue;
            auto it = std::find_if(hits.begin(), hits.end(), [&](const Hit &h) { return h.group == group; });
            if (it == hits.end())
                hits.push_back({group, s.whole});
            else
                it->wholeSyllables = it->wholeSyllables || s.whole;
            continue;
        }
        const char16_t typed = letters[s.pos].unicode();
        const quint32 wanted = typed >= u'a' ? quint32(1) << (typed - u'a') : 0;
        auto follow = [&](int child) {
            const Node &c = m_nodes[std::size_t(child)];
            if (c.initials == 0) {
                // A letter or digit of the title is typed as itself.
                if (c.ch == typed)
                    visit(child, s.pos + 1, s.whole);
                return;
            }
            if (!(c.initials & wanted))
                return;
            for (quint16 id : PinyinTable::readingsOf(c.ch)) {
                const std::string_view syllable = PinyinTable::syllable(id);
                const int shared = sharedLetters(syllable, letters, s.pos);
                for (int k = 1; k <= shared; ++k)
                    visit(child, s.pos + k, s.whole && k == int(syllable.size()));
            }
        };
        for (int child = m_nodes[std::size_t(s.node)].firstChild; child >= 0;
             child = m_nodes[std::size_t(child)].nextSibling) {
            if (QChar::isHighSurrogate(m_nodes[std::size_t(child)].ch)) {
                // The characters behind a high surrogate are its children.
                for (int low = m_nodes[std::size_t(child)].firstChild; low >= 0;
                     low = m_nodes[std::size_t(low)].nextSibling)
                    follow(low);
            } else {
                follow(child);
            }
        }
    }
    return hits;
}

} // namespace corvala
