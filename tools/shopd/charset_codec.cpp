/*
 * Converts text between UTF-8 and the page charset through iconv, with a converter opened and
 * closed inside each call. toPageCharset and fromPageCharset choose the direction and leave the
 * work to convertCharset; UTF-8 pages need no iconv unless isValidUtf8 finds a bad byte in what
 * came in.
 */
#include "shopd/charset_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace corvala::shopd {

const char *charsetLabel(PageCharset charset)
{
    return charset == PageCharset::Utf8 ? "UTF-8" : "GB18030";
}

std::string convertCharset(std::string_view input, const char *from, const char *to, bool *ok)
{
    if (ok)
        *ok = true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);

    std::string out;
    // A first guess at the size, not a limit: the loop doubles the buffer when iconv reports
    // E2BIG.
    out.resize(input.size() * 2 + 16);
    char *in = const_cast<char *>(input.data());
    size_t inLeft = input.size();
    size_t written = 0;
    while (inLeft > 0) {
        // Taken afresh in each round, because a resize may have moved the buffer.
        char *outPtr = out.data() + written;
        size_t outLeft = out.size() - written;
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        written = out.size() - outLeft;
        if (r != static_cast<size_t>(-1))
            continue;
        // iconv has already moved in and inLeft past what it converted, so after growing the
        // buffer the loop resumes at the next character.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // EILSEQ or EINVAL: skip one input byte and mark it.
            if (ok)
                *ok = false;
            ++in;
            --inLeft;
            if (out.size() - written < 1)
                out.resize(out.size() * 2);
            out[written++] = '?';
        }
    }
    // Flush any shift state (none for the charsets in use, but cheap).
    char *outPtr = out.data() + written;
    size_t outLeft = out.size() - written;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    written = out.size() - outLeft;
    iconv_close(cd);
    out.resize(written);
    return out;
}

std::string toPageCharset(std::string_view utf8, PageCharset charset)
{
    if (charset == PageCharset::Utf8)
        return std::string(utf8);
    return convertCharset(utf8, "UTF-8", "GB18030");
}

std::string fromPageCharset(std::string_view bytes, PageCharset charset, bool *ok)
{
    if (charset == PageCharset::Utf8) {
        if (isValidUtf8(bytes)) {
            if (ok)
                *ok = true;
            return std::string(bytes);
        }
        // UTF-8 to UTF-8 looks idle, but it puts '?' in place of the bad bytes.
        return convertCharset(bytes, "UTF-8", "UTF-8", ok);
    }
    return convertCharset(bytes, "GB18030", "UTF-8", ok);
}

bool isKnownCharset(const std::string &name)
{
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra;
        unsigned int cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte sits at i + extra and must lie below n: E4 BD at the end of the text has i
        // + 2 == n and is refused.
        if (i + static_cast<size_t>(extra) >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past 0x10FFFF: C0 80 decodes to 0, which
        // one byte could hold.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace corvala::shopd
