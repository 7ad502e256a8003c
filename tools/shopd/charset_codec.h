#pragma once

#include <string>
#include <string_view>

namespace corvala::shopd {

// The charset the shop writes its HTML pages in. Plain files (version list,
// filter list) are always UTF-8, whatever the pages use.
enum class PageCharset {
    Gb18030,
    Utf8
};

// Name as it goes into the HTTP header and the meta element.
const char *charsetLabel(PageCharset charset);

// Converts between two iconv charsets. Invalid input sequences are replaced
// by '?' so that one bad byte never loses a whole page; *ok tells whether
// that happened.
std::string convertCharset(std::string_view input, const char *from, const char *to, bool *ok = nullptr);

// UTF-8 text (how the server holds every text) to the page charset and back.
std::string toPageCharset(std::string_view utf8, PageCharset charset);
std::string fromPageCharset(std::string_view bytes, PageCharset charset, bool *ok = nullptr);

bool isValidUtf8(std::string_view text);

// Whether iconv can convert from this charset name to UTF-8.
bool isKnownCharset(const std::string &name);

} // namespace corvala::shopd
