/*
 * Converts id lists and capacities between numbers and text. parseIdList cuts a list at its commas
 * and reads each piece with leadingInteger; formatIdList writes the set back in ascending order,
 * so a round trip sorts the ids and drops duplicates.
 */
#include "shopd/shop_types.h"

#include <cstdio>

namespace corvala::shopd {

std::string formatIdList(const std::set<int> &ids)
{
    std::string out;
    for (int id : ids) {
        if (!out.empty())
            out += ',';
        out += std::to_string(id);
    }
    return out;
}

long long leadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Growth stops at 13 digits, so a longer run can't overflow; the remaining digits are
        // still consumed.
        if (value < 1000000000000LL)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

std::set<int> parseIdList(std::string_view text)
{
    std::set<int> ids;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string_view piece =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        long long v = leadingInteger(piece);
        // Zero also means "no digits", so empty pieces drop out: "3,,x7,12a" gives 3 and 12.
        if (v > 0 && v <= 0x7fffffff)
            ids.insert(static_cast<int>(v));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return ids;
}

std::string centiGbText(long long centi)
{
    char buf[64];
    // The sign is printed separately because -5 / 100 is 0; -5 becomes "-0.05".
    const char *sign = centi < 0 ? "-" : "";
    long long a = centi < 0 ? -centi : centi;
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", sign, a / 100, a % 100);
    return buf;
}

} // namespace corvala::shopd
