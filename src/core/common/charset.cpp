#include "core/common/charset.h"

#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace corvala {

namespace {

// UTF-16 in the host's byte order, the layout of QString's buffer.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *kHostUtf16 = "UTF-16LE";
#else
constexpr const char *kHostUtf16 = "UTF-16BE";
#endif

// One conversion with iconv, all or nothing: any invalid, incomplete or
// unrepresentable input makes the whole conversion fail.
bool convert(const char *from, const char *to, const char *in, std::size_t inSize, QByteArray &out)
{
    out.clear();
    if (!from || !to)
        return false;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;

    // GB18030 needs at most 4 bytes per UTF-16 unit pair and UTF-16 at most 2
    // per input byte; grow on E2BIG anyway rather than trusting the estimate.
    out.resize(static_cast<qsizetype>(inSize) * 2 + 16);
    char *inPtr = const_cast<char *>(in);
    std::size_t inLeft = inSize;
    std::size_t used = 0;
    bool ok = true;
    bool flushing = false;
    for (;;) {
        char *outPtr = out.data() + used;
        std::size_t outLeft = static_cast<std::size_t>(out.size()) - used;
        // Once the input is consumed, one more call flushes any shift state.
        const std::size_t rc =
            flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft) : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = static_cast<std::size_t>(outPtr - out.data());
        if (rc == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            ok = false; // EILSEQ, or EINVAL for a sequence cut off at the end
            break;
        }
        if (rc > 0) {
            // A character was replaced rather than converted: the charset
            // cannot carry it.
            ok = false;
            break;
        }
        if (flushing)
            break;
        if (inLeft == 0)
            flushing = true;
    }
    iconv_close(cd);
    if (!ok) {
        out.clear();
        return false;
    }
    out.resize(static_cast<qsizetype>(used));
    return true;
}

} // namespace

QString decodeBytes(QByteArrayView bytes, const char *charset, bool *ok)
{
    QByteArray utf16;
    const bool converted = convert(charset, kHostUtf16, bytes.data(), static_cast<std::size_t>(bytes.size()), utf16);
    if (ok)
        *ok = converted;
    if (!converted)
        return QString();
    QString text(utf16.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), utf16.constData(), static_cast<std::size_t>(utf16.size()));
    return text;
}

QByteArray encodeText(QStringView text, const char *charset, bool *ok)
{
    QByteArray out;
    const bool converted = convert(kHostUtf16, charset, reinterpret_cast<const char *>(text.utf16()),
                                   static_cast<std::size_t>(text.size()) * 2, out);
    if (ok)
        *ok = converted;
    return out;
}

} // namespace corvala
