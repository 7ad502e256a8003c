#include "core/common/pinyin_keyword.h"

#include "core/common/pinyin_table.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <bit>
#include <utility>

namespace corvala {

namespace {

bool isAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

char asciiLower(char32_t c)
{
    return char(c >= U'A' && c <= U'Z' ? c + 32 : c);
}

quint32 initialBit(char letter)
{
    return quint32(1) << (letter - 'a');
}

// How a character that has no reading takes part in a run.
enum class Role {
    PassOver,
    Letter,
    Stop
};

Role roleOf(char32_t c, char &letter)
{
    if (c < 0x80) {
        if (!isAsciiLetter(c))
            return Role::PassOver;
        letter = asciiLower(c);
        return Role::Letter;
    }
    // Fullwidth Latin letters, as Chinese input methods type them.
    if (c >= 0xFF21 && c <= 0xFF3A) {
        letter = char('a' + (c - 0xFF21));
        return Role::Letter;
    }
    if (c >= 0xFF41 && c <= 0xFF5A) {
        letter = char('a' + (c - 0xFF41));
        return Role::Letter;
    }
    if (!QChar::isLetter(c))
        return Role::PassOver; // digits, punctuation, symbols, spaces, marks
    // A Latin letter with an accent is typed as its base letter ("Amélie").
    if (c < 0x250) {
        const QString base = QChar::decomposition(c);
        if (!base.isEmpty() && isAsciiLetter(base.at(0).unicode())) {
            letter = asciiLower(base.at(0).unicode());
            return Role::Letter;
        }
    }
    return Role::Stop;
}

// The keyword positions (0 .. letters) that runs of the text reach, as a bit
// set: one machine word for keywords of up to 63 letters, which is nearly
// every keyword, and a vector of words beyond that.
class OneWord {
public:
    explicit OneWord(int) {}
    void clear() { m_bits = 0; }
    void set(int p) { m_bits |= quint64(1) << p; }
    // Sets first .. last (first <= last).
    void setRange(int first, int last) { m_bits |= ((quint64(2) << (last - first)) - 1) << first; }
    bool test(int p) const { return (m_bits >> p) & 1; }
    bool none() const { return m_bits == 0; }
    template <typename Visit>
    void forEach(Visit &&visit) const
    {
        for (quint64 b = m_bits; b; b &= b - 1)
            visit(std::countr_zero(b));
    }

private:
    quint64 m_bits = 0;
};

class ManyWords {
public:
    explicit ManyWords(int positions) : m_words((positions + 63) / 64, 0) {}
    void clear() { std::fill(m_words.begin(), m_words.end(), 0); }
    void set(int p) { m_words[p / 64] |= quint64(1) << (p % 64); }
    void setRange(int first, int last)
    {
        for (int p = first; p <= last; ++p)
            set(p);
    }
    bool test(int p) const { return (m_words[p / 64] >> (p % 64)) & 1; }
    bool none() const
    {
        return std::all_of(m_words.begin(), m_words.end(), [](quint64 w) { return w == 0; });
    }
    template <typename Visit>
    void forEach(Visit &&visit) const
    {
        for (std::size_t i = 0; i < m_words.size(); ++i)
            for (quint64 b = m_words[i]; b; b &= b - 1)
                visit(int(i * 64) + std::countr_zero(b));
    }

private:
    std::vector<quint64> m_words;
};

} // namespace

PinyinKeyword::PinyinKeyword(QStringView keyword)
{
    for (QChar ch : keyword) {
        if (!isAsciiLetter(ch.unicode())) {
            m_letters.clear();
            m_wanted.clear();
            return;
        }
        const char letter = asciiLower(ch.unicode());
        m_letters.append(letter);
        // A typed "u" also stands for "ü", which the table writes "v".
        m_wanted.push_back(initialBit(letter) | (letter == 'u' ? initialBit('v') : 0));
    }
}

bool PinyinKeyword::spellsRunOf(QStringView text) const
{
    if (!isValid())
        return false;
    return m_letters.size() < 64 ? spells<OneWord>(text, true) : spells<ManyWords>(text, true);
}

bool PinyinKeyword::spellsStartOf(QStringView text) const
{
    if (!isValid())
        return false;
    return m_letters.size() < 64 ? spells<OneWord>(text, false) : spells<ManyWords>(text, false);
}

// One pass over the text keeps every keyword position a run ending at the
// current character can have reached; a run may start at any character
// (anywhere) or only at the first one. Each Han character moves a reached
// position p on by 1 .. L for each reading, L being how many letters the
// reading shares with the keyword from p on.
template <typename Positions>
bool PinyinKeyword::spells(QStringView text, bool anywhere) const
{
    const int total = int(m_letters.size());
    const char *keyword = m_letters.constData();
    Positions reached(total + 1);
    Positions next(total + 1);
    reached.set(0);

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        const PinyinTable::Readings readings = PinyinTable::readingsOf(c);
        char letter = 0;
        if (readings.isEmpty()) {
            const Role role = roleOf(c, letter);
            if (role == Role::PassOver)
                continue;
            if (role == Role::Stop) {
                if (!anywhere)
                    return false;
                reached.clear();
                reached.set(0);
                continue;
            }
        }
        if (anywhere)
            reached.set(0);

        next.clear();
        if (letter) {
            reached.forEach([&](int p) {
                if (keyword[p] == letter)
                    next.set(p + 1);
            });
        } else {
            reached.forEach([&](int p) {
                if (!(readings.initials & m_wanted[p]))
                    return;
                const int left = total - p;
                for (quint16 id : readings) {
                    const std::string_view syllable = PinyinTable::syllable(id);
                    const int most = std::min(int(syllable.size()), left);
                    int shared = 0;
                    while (shared < most && (keyword[p + shared] == syllable[shared] ||
                                             (syllable[shared] == 'v' && keyword[p + shared] == 'u')))
                        ++shared;
                    if (shared)
                        next.setRange(p + 1, p + shared);
                }
            });
        }
        if (next.test(total))
            return true;
        std::swap(reached, next);
        if (!anywhere && reached.none())
            return false;
    }
    return false;
}

} // namespace corvala
