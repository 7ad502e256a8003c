#include "core/selection/pinyin_title_index.h"

#include "core/common/pinyin_table.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_set>

namespace corvala {

namespace {

std::u32string codePoints(QStringView text)
{
    std::u32string out;
    out.reserve(std::size_t(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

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
    std::vector<std::u32string> keys;
    keys.reserve(titles.size());
    for (const Title &t : titles)
        keys.push_back(codePoints(t.key));
    std::vector<int> order(titles.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });

    // Sorted keys share their prefix with the key before them, so each key
    // adds only the nodes past that prefix, and children arrive in order.
    m_nodes.reserve(titles.size() * 4 + 1);
    m_nodes.push_back(Node{});
    std::vector<int> lastChild(1, -1);
    std::vector<int> path; // path[d]: the node of the previous key at depth d + 1
    const std::u32string *previous = nullptr;
    for (int index : order) {
        const std::u32string &key = keys[index];
        if (key.empty())
            continue;
        std::size_t common = 0;
        if (previous) {
            const std::size_t most = std::min(previous->size(), key.size());
            while (common < most && (*previous)[common] == key[common])
                ++common;
        }
        path.resize(common);
        int parent = common == 0 ? 0 : path[common - 1];
        for (std::size_t d = common; d < key.size(); ++d) {
            Node node;
            node.ch = key[d];
            node.initials = PinyinTable::readingsOf(key[d]).initials;
            const int id = int(m_nodes.size());
            m_nodes.push_back(node);
            lastChild.push_back(-1);
            if (lastChild[parent] < 0)
                m_nodes[parent].firstChild = id;
            else
                m_nodes[lastChild[parent]].nextSibling = id;
            lastChild[parent] = id;
            path.push_back(id);
            parent = id;
        }
        m_nodes[path[key.size() - 1]].group = titles[index].group;
        previous = &key;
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
        for (int child = m_nodes[std::size_t(s.node)].firstChild; child >= 0;
             child = m_nodes[std::size_t(child)].nextSibling) {
            const Node &c = m_nodes[std::size_t(child)];
            if (c.initials == 0) {
                // A letter or digit of the title is typed as itself.
                if (c.ch == typed)
                    visit(child, s.pos + 1, s.whole);
                continue;
            }
            if (!(c.initials & wanted))
                continue;
            for (quint16 id : PinyinTable::readingsOf(c.ch)) {
                const std::string_view syllable = PinyinTable::syllable(id);
                const int shared = sharedLetters(syllable, letters, s.pos);
                for (int k = 1; k <= shared; ++k)
                    visit(child, s.pos + k, s.whole && k == int(syllable.size()));
            }
        }
    }
    return hits;
}

} // namespace corvala
