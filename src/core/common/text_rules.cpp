#include "core/common/text_rules.h"

#include <QVarLengthArray>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace corvala {

bool isTrimSpace(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

qsizetype skipSpace(QStringView text, qsizetype i)
{
    while (i < text.size() && isTrimSpace(text[i]))
        ++i;
    return i;
}

} // namespace

int decimalValue(QStringView text)
{
    qsizetype i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate as a negative number so that INT_MIN itself fits.
    long long value = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        value = value * 10 - (text[i].unicode() - u'0');
        if (value < static_cast<long long>(INT_MIN) - 1)
            value = static_cast<long long>(INT_MIN) - 1; // keep it from growing further
    }
    if (negative)
        return value < INT_MIN ? INT_MIN : static_cast<int>(value);
    if (-value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(-value);
}

double atofValue(QStringView text)
{
    qsizetype i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The digits are copied for from_chars; short numbers (every size and
    // total) stay on the stack, as this runs once per ticked film.
    QVarLengthArray<char, 64> number;
    bool anyDigit = false;
    // Significant position of the first non-zero mantissa digit relative to
    // the decimal point, used to tell overflow from underflow below.
    long long leadExponent = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            anyDigit = true;
            if (!seenNonZero && c != u'0') {
                seenNonZero = true;
            }
            if (seenNonZero && !afterPoint)
                ++leadExponent;
            else if (!seenNonZero && afterPoint)
                --leadExponent;
            number.push_back(static_cast<char>(c.unicode()));
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            number.push_back('.');
        } else {
            break;
        }
    }
    if (!anyDigit)
        return 0.0;
    // An exponent counts only when at least one digit follows its letter
    // (and optional sign); otherwise the prefix ends before the letter.
    long long exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) {
            expNegative = text[j] == u'-';
            ++j;
        }
        if (j < text.size() && isAsciiDigit(text[j])) {
            number.push_back('e');
            if (expNegative)
                number.push_back('-');
            for (; j < text.size() && isAsciiDigit(text[j]); ++j) {
                number.push_back(static_cast<char>(text[j].unicode()));
                if (exponent < 1000000000LL)
                    exponent = exponent * 10 + (text[j].unicode() - u'0');
            }
            if (expNegative)
                exponent = -exponent;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        if (!seenNonZero || leadExponent + exponent <= 0)
            value = 0.0;
        else
            value = std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin]))
        ++begin;
    while (end > begin && isTrimSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimText(QStringView text)
{
    return trimmedView(text).toString();
}

int countSeparators(QStringView line, QChar sep)
{
    return static_cast<int>(line.count(sep));
}

void lineBreaksToSpaces(QStringList &fields)
{
    for (QString &field : fields) {
        if (!field.contains(u'\n') && !field.contains(u'\r'))
            continue;
        field.replace(u'\r', u' ');
        field.replace(u'\n', u' ');
    }
}

std::optional<QStringList> splitFields(QStringView line, QChar sep, int expected)
{
    if (countSeparators(line, sep) + 1 != expected)
        return std::nullopt;
    QStringList fields;
    fields.reserve(expected);
    for (QStringView piece : line.split(sep))
        fields.append(piece.toString());
    return fields;
}

std::set<int> parseIdList(QStringView text)
{
    std::set<int> ids;
    const QString trimmed = trimText(text);
    if (trimmed.isEmpty())
        return ids;
    for (QStringView piece : QStringView(trimmed).split(u','))
        ids.insert(decimalValue(trimText(piece)));
    return ids;
}

namespace {

char16_t foldUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    // Simple case folding keeps a unit of the basic plane inside it; a
    // surrogate folds to itself, so pairs are compared unit by unit.
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t(c)));
}

using FoldBuffer = QVarLengthArray<char16_t, 256>;

void foldInto(QStringView text, FoldBuffer &out)
{
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = foldUnit(text[i].unicode());
}

} // namespace

qsizetype indexOfNoCase(QStringView haystack, QStringView needle)
{
    if (needle.isEmpty())
        return 0;
    if (needle.size() > haystack.size())
        return -1;
    // Keyword search runs this over every film's texts, so fold each side
    // once and let the exact search do the scanning.
    FoldBuffer foldedHaystack;
    FoldBuffer foldedNeedle;
    foldInto(haystack, foldedHaystack);
    foldInto(needle, foldedNeedle);
    const QStringView h(foldedHaystack.constData(), foldedHaystack.size());
    const QStringView n(foldedNeedle.constData(), foldedNeedle.size());
    return h.indexOf(n, 0, Qt::CaseSensitive);
}

bool containsNoCase(QStringView haystack, QStringView needle)
{
    return indexOfNoCase(haystack, needle) >= 0;
}

QString percentEncode(QStringView value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = value.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                          b == '.' || b == '_' || b == '~' || b == ',';
        if (keep) {
            out += QChar(b);
        } else {
            out += u'%';
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 0x0F]);
        }
    }
    return out;
}

namespace {

// floor(bytes * mult / 2^shift) for mult <= 100 and shift >= 7, without the
// product overflowing 64 bits: split off the low 7 bits, whose share of the
// product is below 2^7 * 100 and so cannot change the floor once the high
// part is already a whole multiple of 2^7.
std::uint64_t scaledDown(std::uint64_t bytes, std::uint64_t mult, unsigned shift)
{
    const std::uint64_t high = (bytes >> 7) * mult;
    const std::uint64_t low = ((bytes & 127u) * mult) >> 7;
    return (high + low) >> (shift - 7);
}

} // namespace

QString byteSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" 字节");
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    const auto value = static_cast<std::uint64_t>(bytes);
    for (unsigned unit = 1; unit <= 6; ++unit) {
        const unsigned shift = 10 * unit;
        const std::uint64_t one = std::uint64_t{1} << shift;
        const QString suffix = QLatin1Char(' ') + QLatin1String(units[unit - 1]);
        // Below 10 units two decimals, below 100 one, below 1000 none; from
        // 1000 units on the next unit takes over ("0.97 MB").
        if (value < 10 * one) {
            const std::uint64_t hundredths = scaledDown(value, 100, shift);
            return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0')) +
                   suffix;
        }
        if (value < 100 * one) {
            const std::uint64_t tenths = scaledDown(value, 10, shift);
            return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10) + suffix;
        }
        if (unit == 6 || value < 1000 * one)
            return QString::number(value >> shift) + suffix;
    }
    return QString(); // not reached: every qint64 is below 8 EB
}

} // namespace corvala
