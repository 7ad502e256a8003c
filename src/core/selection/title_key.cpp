#include "core/selection/title_key.h"

#include "core/common/text_rules.h"

#include <algorithm>
#include <utility>

namespace corvala {

namespace {

constexpr QStringView kRecommendedMark = u"【推荐】";

bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

bool isAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool isCommonHan(char32_t c)
{
    return (c >= 0x4E00 && c < 0xA000) || (c >= 0x3400 && c < 0x4DC0);
}

bool isHan(char32_t c)
{
    return isCommonHan(c) || (c >= 0xF900 && c < 0xFB00) || (c >= 0x20000 && c < 0x32000);
}

bool isChineseNumeral(char32_t c)
{
    switch (c) {
    case U'〇':
    case U'零':
    case U'一':
    case U'二':
    case U'三':
    case U'四':
    case U'五':
    case U'六':
    case U'七':
    case U'八':
    case U'九':
    case U'十':
    case U'百':
    case U'千':
    case U'万':
    case U'两':
    case U'萬':
    case U'兩':
        return true;
    default:
        return false;
    }
}

// Punctuation and spaces of Chinese and general typography that a title key
// simply drops, without asking Unicode's decomposition.
bool isPlainPunctuation(char32_t c)
{
    return (c >= 0x3000 && c < 0x3040 && c != 0x3007) || (c >= 0x2000 && c < 0x2070) || c == 0x00B7 || c == 0x30FB ||
           (c >= 0xFE30 && c < 0xFE50) || (c >= 0xFF5F && c < 0xFF66);
}

// Builds the key in one preallocated string written through a pointer; the
// runs that make sequence marks (Latin words, digits, Chinese numerals) are
// ranges of that string rather than buffers of their own. A whole
// catalogue's titles pass through here at every import.
class KeyBuilder {
public:
    explicit KeyBuilder(qsizetype sizeHint) : m_text(sizeHint + 4, Qt::Uninitialized), m_data(m_text.data()) {}

    void add(char32_t c)
    {
        if (c < 0x80)
            return addAscii(c);
        if (c >= 0xFF01 && c <= 0xFF5E) // full-width forms of ASCII
            return addAscii(c - 0xFEE0);
        if (isCommonHan(c) || c == 0x3007)
            return addOther(c, true);
        if (isPlainPunctuation(c))
            return endRun();
        // Everything else (accented letters, compatibility ideographs,
        // circled digits, Roman numeral signs, kana, ...) by its
        // compatibility decomposition, combining marks dropped.
        const QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            char32_t p = parts[i].unicode();
            if (QChar::isHighSurrogate(p) && i + 1 < parts.size() && parts[i + 1].isLowSurrogate()) {
                p = QChar::surrogateToUcs4(char16_t(p), parts[i + 1].unicode());
                ++i;
            }
            if (p < 0x80)
                addAscii(p);
            else if (QChar::isMark(p))
                continue;
            else if (!QChar::isLetterOrNumber(p))
                endRun();
            else
                addOther(QChar::toCaseFolded(p), isHan(p));
        }
    }

    TitleKey finish()
    {
        endRun();
        m_text.truncate(m_length);
        m_key.text = std::move(m_text);
        return std::move(m_key);
    }

private:
    enum class Run {
        None,
        Word,
        Digits,
        Numerals
    };

    void put(char16_t u)
    {
        if (m_length == m_text.size()) {
            m_text.resize(m_length * 2 + 8);
            m_data = m_text.data();
        }
        m_data[m_length++] = QChar(u);
    }

    void addAscii(char32_t c)
    {
        if (isAsciiLetter(c)) {
            startRun(Run::Word);
            put(char16_t(c >= U'A' && c <= U'Z' ? c + 32 : c));
        } else if (isAsciiDigit(c)) {
            startRun(Run::Digits);
            put(char16_t(c));
        } else {
            endRun();
        }
    }

    void addOther(char32_t c, bool han)
    {
        if (han && isChineseNumeral(c))
            startRun(Run::Numerals);
        else
            endRun();
        m_key.han = m_key.han || han;
        if (c < 0x10000) {
            put(char16_t(c));
        } else {
            put(QChar::highSurrogate(c));
            put(QChar::lowSurrogate(c));
        }
    }

    void startRun(Run run)
    {
        if (m_run == run)
            return;
        endRun();
        m_run = run;
        m_runStart = m_length;
    }

    void endRun()
    {
        if (m_run == Run::None)
            return;
        const QStringView run(m_data + m_runStart, m_length - m_runStart);
        switch (m_run) {
        case Run::None:
            break;
        case Run::Digits:
            m_key.numbers += run;
            m_key.numbers += u'|';
            break;
        case Run::Numerals:
            // The traditional forms mark the same numbers.
            for (QChar ch : run)
                m_key.numbers += ch == u'萬' ? QChar(u'万') : ch == u'兩' ? QChar(u'两') : ch;
            m_key.numbers += u'|';
            break;
        case Run::Word:
            // A Latin word of two to four letters made only of i, v and x
            // is a Roman numeral ("II", "iv"; "XIII" is too long and stays
            // a word).
            if (run.size() >= 2 && run.size() <= 4 &&
                std::all_of(run.begin(), run.end(), [](QChar ch) { return ch == u'i' || ch == u'v' || ch == u'x'; })) {
                m_key.numbers += run;
                m_key.numbers += u'|';
            }
            break;
        }
        m_run = Run::None;
    }

    TitleKey m_key;
    QString m_text;
    QChar *m_data;
    qsizetype m_length = 0;
    Run m_run = Run::None;
    qsizetype m_runStart = 0;
};

bool inYearRange(int year)
{
    return year >= 1888 && year <= 2100;
}

int fourDigits(QStringView s, qsizetype at)
{
    if (at < 0 || at + 4 > s.size())
        return 0;
    int value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        if (!isAsciiDigit(s[i].unicode()))
            return 0;
        value = value * 10 + (s[i].unicode() - u'0');
    }
    return value;
}

// The line with full-width ASCII made half-width and the ideographic space
// made a space, so that numbers and brackets are found whichever way the
// customer typed them; same length, same positions.
QString halfWidth(QStringView line)
{
    QString out = line.toString();
    for (QChar &ch : out) {
        const char16_t u = ch.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            ch = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            ch = QChar(u' ');
    }
    return out;
}

bool isSpace(QChar c)
{
    return isTrimSpace(c);
}

bool isEnclosedNumber(char16_t u)
{
    return (u >= 0x2460 && u <= 0x24FF) || (u >= 0x2776 && u <= 0x2793) || (u >= 0x3251 && u <= 0x325F) ||
           (u >= 0x32B1 && u <= 0x32BF);
}

// Takes off a leading list number; returns the rest, or a null string when
// the line starts with none.
QString withoutListNumber(const QString &line)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && isSpace(line[i]))
        ++i;
    if (i < n && isEnclosedNumber(line[i].unicode())) {
        ++i;
    } else {
        const qsizetype digitsStart = i;
        while (i < n && isAsciiDigit(line[i].unicode()))
            ++i;
        const qsizetype digits = i - digitsStart;
        if (digits == 0 || digits > 4)
            return QString();
        while (i < n && line[i] == u' ')
            ++i;
        if (i >= n)
            return QString();
        const char16_t sep = line[i].unicode();
        if (sep == u'.' || sep == u'、' || sep == u')' || sep == u':' || sep == u'\t' || sep == u'。') {
            // "1.5" is a number, not "1." before "5".
            if (sep == u'.' && i + 1 < n && isAsciiDigit(line[i + 1].unicode()))
                return QString();
            ++i;
        } else if (i == digitsStart + digits || !isCommonHan(sep)) {
            // A number followed straight by text is part of the title
            // ("21克"); after a space it is a list number only before Chinese
            // ("1 盗梦空间", but "12 Angry Men").
            return QString();
        }
    }
    while (i < n && (isSpace(line[i]) || line[i] == u'.' || line[i] == u'、'))
        ++i;
    if (i >= n)
        return QString();
    return line.mid(i);
}

bool isOpenBracket(char16_t u)
{
    return u == u'(' || u == u'[' || u == u'{' || u == u'【' || u == u'〔' || u == u'〈' || u == u'《' || u == u'「' ||
           u == u'『' || u == u'<';
}

bool isCloseBracket(char16_t u)
{
    return u == u')' || u == u']' || u == u'}' || u == u'】' || u == u'〕' || u == u'〉' || u == u'》' || u == u'」' ||
           u == u'』' || u == u'>';
}

bool isYearSeparator(char16_t u)
{
    return isTrimSpace(QChar(u)) || u == u',' || u == u'/' || u == u'|' || u == u'-' || u == u'–' || u == u'—' ||
           u == u'·' || u == u'，';
}

bool holdsLetter(QStringView text)
{
    for (QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

// Takes off a year; returns the rest (or a null string when the line has no
// year, or nothing with a letter besides: in "1. 2046" the number is the
// title) and sets year.
QString withoutYear(const QString &line, int &year)
{
    const qsizetype n = line.size();
    // "(2010)", "[2010]", "（2010年）" anywhere.
    for (qsizetype open = 0; open < n; ++open) {
        if (!isOpenBracket(line[open].unicode()))
            continue;
        qsizetype i = open + 1;
        while (i < n && isSpace(line[i]))
            ++i;
        const int value = fourDigits(line, i);
        if (!inYearRange(value) || (i + 4 < n && isAsciiDigit(line[i + 4].unicode())))
            continue;
        i += 4;
        if (i < n && line[i] == u'年')
            ++i;
        while (i < n && isSpace(line[i]))
            ++i;
        if (i >= n || !isCloseBracket(line[i].unicode()))
            continue;
        const QString rest = trimText(QString(line.left(open) + u' ' + line.mid(i + 1)));
        if (!holdsLetter(rest))
            return QString();
        year = value;
        return rest;
    }
    // "2010年" or " 2010" at the end.
    QStringView text = trimmedView(line);
    bool withNian = false;
    if (text.endsWith(u'年')) {
        text.chop(1);
        withNian = true;
    }
    const qsizetype at = text.size() - 4;
    const int value = fourDigits(text, at);
    if (!inYearRange(value) || at == 0)
        return QString();
    const char16_t before = text[at - 1].unicode();
    if (isAsciiDigit(before) || (!withNian && !isYearSeparator(before)))
        return QString();
    QStringView rest = text.left(at);
    while (!rest.isEmpty() && isYearSeparator(rest.back().unicode()))
        rest.chop(1);
    if (!holdsLetter(rest))
        return QString();
    year = value;
    return trimText(rest);
}

} // namespace

TitleKey titleKey(QStringView title)
{
    KeyBuilder builder(title.size());
    const qsizetype n = title.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = title[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && title[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), title[i + 1].unicode());
            ++i;
        }
        builder.add(c);
    }
    return builder.finish();
}

QStringView withoutRecommendedMark(QStringView title)
{
    QStringView rest = trimmedView(title);
    while (rest.startsWith(kRecommendedMark))
        rest = trimmedView(rest.mid(kRecommendedMark.size()));
    return rest;
}

int releaseYear(QStringView releaseDate)
{
    const QStringView text = trimmedView(releaseDate);
    const int value = fourDigits(text, 0);
    if (!inYearRange(value) || (text.size() > 4 && isAsciiDigit(text[4].unicode())))
        return 0;
    return value;
}

ListLineReading readListLine(QStringView line)
{
    ListLineReading r;
    r.asGiven = trimText(line);
    const QString plain = halfWidth(r.asGiven);
    const QString numbered = withoutListNumber(plain);
    r.withoutNumber = numbered.isNull() ? r.asGiven : numbered;

    int year = 0;
    const QString dated = withoutYear(plain, year);
    r.withoutYear = dated.isNull() ? r.asGiven : dated;
    int bareYear = 0;
    const QString bare = withoutYear(numbered.isNull() ? plain : numbered, bareYear);
    r.bare = bare.isNull() ? r.withoutNumber : bare;
    r.year = bareYear ? bareYear : year;
    return r;
}

} // namespace corvala
