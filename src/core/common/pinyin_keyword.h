#pragma once
// A keyword typed in Latin letters read as the pinyin of a Chinese text.

#include <QByteArray>
#include <QStringView>

#include <vector>

namespace corvala {

// Customers look for "盗梦空间" by typing "dmkj", "daomkj" or
// "daomengkongjian": each Han character is spelled by one of its readings,
// whole or by any non-empty prefix of it (so initials and full syllables mix
// freely). In the text:
// - a Han character matches by any of its readings (polyphonic characters by
//   each of them); a typed "u" or "v" also stands for "ü";
// - a Latin letter matches itself, ignoring case (fullwidth letters and
//   letters with accents too);
// - digits, spaces, punctuation and symbols ("【推荐】", "·", "：") are
//   passed over, since a keyword of letters cannot spell them;
// - any other letter (kana, or a Han character without a known reading)
//   cannot be spelled and ends a run.
// The keyword itself ignores case.
class PinyinKeyword {
public:
    explicit PinyinKeyword(QStringView keyword);

    // True when the keyword can be pinyin at all: not empty and made only of
    // ASCII letters. An invalid keyword spells nothing.
    bool isValid() const { return !m_letters.isEmpty(); }

    // Some run of consecutive characters of text is spelled by the keyword
    // ("mkj" spells a run of "盗梦空间").
    bool spellsRunOf(QStringView text) const;

    // The text's first characters are spelled by the keyword (characters
    // passed over at its start do not count).
    bool spellsStartOf(QStringView text) const;

private:
    template <typename Positions>
    bool spells(QStringView text, bool anywhere) const;

    QByteArray m_letters;          // lower-case ASCII
    std::vector<quint32> m_wanted; // per keyword position: the initials a reading needs to go on
};

} // namespace corvala
