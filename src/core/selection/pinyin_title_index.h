#pragma once
// Which Chinese titles a line of Latin letters spells in pinyin, whole: every
// character of the title by one of its readings, written out in full or cut
// to its first letters ("daomengkongjian", "dmkj" and "daomkj" all spell
// "盗梦空间", but none of them spells "盗梦空间2" or "盗梦"). Letters and
// digits in a title are typed as they are. The readings are those of the
// pinyin table keyword search uses.

#include <QString>
#include <QStringView>

#include <vector>

namespace corvala {

class PinyinTitleIndex {
public:
    struct Title {
        QString key; // a title key (TitleKey::text): letters and digits only
        int group = 0;
    };

    struct Hit {
        int group = 0;
        // Some way of spelling the title used only whole syllables
        // ("daomengkongjian"): a line that reads as plain pinyin. Initials
        // and cut syllables ("dmkj", "daomkj") can also be an English word
        // that happens to fit a title's initials.
        bool wholeSyllables = false;
    };

    // Longer lines are no pinyin of a title and are not looked at.
    static constexpr int kMaxLetters = 120;

    PinyinTitleIndex() = default;
    explicit PinyinTitleIndex(const std::vector<Title> &titles);

    // The titles the letters spell (lower-case ASCII letters and digits), in
    // no particular order.
    std::vector<Hit> spelledBy(QStringView letters) const;

    std::size_t nodeCount() const { return m_nodes.size(); }

private:
    // A trie of the titles' characters: one walk over the line follows every
    // title at once, and titles that share their first characters share the
    // work.
    struct Node {
        char32_t ch = 0;
        quint32 initials = 0; // first letters of the character's readings; 0 = typed as itself
        int firstChild = -1;
        int nextSibling = -1;
        int group = -1; // the title that ends here
    };

    std::vector<Node> m_nodes;
};

} // namespace corvala
