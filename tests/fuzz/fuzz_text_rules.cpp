// The number rules against exact arithmetic and the C library's strtod.
#include "core/common/text_rules.h"

#include <QString>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Maps the fuzzer's bytes onto the characters the rules care about.
std::string numberText(const uint8_t *data, size_t size, const char *alphabet, size_t letters)
{
    std::string s;
    s.reserve(size);
    // The modulo gives every byte a letter, so no input is wasted: with the 15 integer letters,
    // byte 200 picks index 5, the character '5'.
    for (size_t i = 0; i < size; ++i)
        s += alphabet[data[i] % letters];
    return s;
}

// Skips spaces and tabs, takes at most one sign, then reads digits up to the first other character
// and clamps to the int range. "12x3" gives 12, "+-5" and an empty text give 0.
long long referenceDecimal(const std::string &s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    __int128 value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Capping at 2^40 keeps the next multiplication by ten far from overflow however many
        // digits follow, and the capped value still ends at INT_MAX or INT_MIN below.
        if (value > (__int128(1) << 40))
            value = __int128(1) << 40; // far beyond the int range already
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<long long>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // strtod takes its decimal point from the locale, so it is pinned before the comparison.
    std::setlocale(LC_NUMERIC, "C");

    static const char integerAlphabet[] = "0123456789+- \tx";
    // The minus one leaves out the terminating NUL, which would otherwise be a letter and cut the
    // text short for "%s" and strtod.
    const std::string integer = numberText(data, size, integerAlphabet, sizeof integerAlphabet - 1);
    const int got = corvala::decimalValue(QString::fromLatin1(integer.data(), static_cast<qsizetype>(integer.size())));
    if (got != referenceDecimal(integer)) {
        std::fprintf(stderr, "decimalValue(\"%s\") = %d, expected %lld\n", integer.c_str(), got,
                     referenceDecimal(integer));
        std::abort();
    }

    // No 'x': strtod would read "0x" as a hexadecimal number, which the
    // decimal rule never does.
    static const char realAlphabet[] = "0123456789+-.eE \tz";
    const std::string real = numberText(data, size, realAlphabet, sizeof realAlphabet - 1);
    const double value = corvala::atofValue(QString::fromLatin1(real.data(), static_cast<qsizetype>(real.size())));
    errno = 0;
    const double expected = std::strtod(real.c_str(), nullptr);
    // NaN never equals itself, so two NaNs count as agreement. Infinities compare equal by
    // themselves, and so do 0.0 and -0.0.
    const bool same = value == expected || (std::isnan(value) && std::isnan(expected));
    if (!same) {
        std::fprintf(stderr, "atofValue(\"%s\") = %.17g, strtod gives %.17g\n", real.c_str(), value, expected);
        std::abort();
    }
    return 0;
}
