// Charset labels and lenient decoding, as a server's headers, meta tags and
// accept-charset attributes reach them.
//
// Input: a label (up to the first line feed), then the body bytes.
//  - A label that names a charset names one that reads ASCII markup as it
//    is and sends ASCII field names as they are; whatever a page or a form
//    names, the charset picked is one of the known ones.
//  - UTF-16 bodies decode exactly as a reference decoder written here from
//    the browsers' rules: one U+FFFD per bad unit, decoding resumes at the
//    next unit, one U+FFFD for a unit or pair cut off at the end.
#include "core/exchange/page_charset.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, QByteArrayView label)
{
    std::fprintf(stderr, "%s (label \"%s\")\n", what, label.toByteArray().constData());
    std::abort();
}

QString referenceUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString out;
    char16_t lead = 0;
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        const auto unit = static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
        const bool isLead = unit >= 0xD800 && unit <= 0xDBFF;
        const bool isTrail = unit >= 0xDC00 && unit <= 0xDFFF;
        if (lead) {
            const char16_t pending = lead;
            lead = 0;
            if (isTrail) {
                out += QChar(pending);
                out += QChar(unit);
                continue;
            }
            out += QChar::ReplacementCharacter; // the unit is read again below
        }
        if (isLead)
            lead = unit;
        else if (isTrail)
            out += QChar::ReplacementCharacter;
        else
            out += QChar(unit);
    }
    if (lead || i < bytes.size())
        out += QChar::ReplacementCharacter;
    if (out.startsWith(QChar(0xFEFF)))
        out.remove(0, 1);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype nl = input.indexOf('\n');
    const QByteArrayView label = nl >= 0 ? input.first(nl) : input;
    const QByteArrayView body = nl >= 0 ? input.sliced(nl + 1) : QByteArrayView();

    QByteArray ascii;
    for (char c : body)
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r')
            ascii += c;

    const QByteArray charset = corvala::canonicalCharset(label);
    if (!charset.isEmpty()) {
        if (!corvala::isCanonicalCharset(charset))
            fail("a label named an unknown charset", label);
        if (!charset.startsWith("UTF-16") && charset != "REPLACEMENT" &&
            corvala::decodeLenient(ascii, charset) != QString::fromLatin1(ascii))
            fail("ASCII markup does not read as itself", label);
    }
    const QByteArray sent = corvala::formCharset(label, "GB18030");
    if (!corvala::isCanonicalCharset(sent) || sent.startsWith("UTF-16") || sent == "REPLACEMENT")
        fail("a form charset that cannot be sent", label);
    if (corvala::encodeForForm(QString::fromLatin1(ascii), sent) != ascii)
        fail("ASCII field names are re-encoded", label);
    const QByteArray page = corvala::pageCharset(body, QByteArray("text/html; charset=") + label.toByteArray());
    if (!corvala::isCanonicalCharset(page))
        fail("a page read in an unknown charset", label);

    for (bool bigEndian : {false, true}) {
        const QString got = corvala::decodeLenient(body, bigEndian ? "UTF-16BE" : "UTF-16LE");
        if (got != referenceUtf16(body, bigEndian))
            fail(bigEndian ? "UTF-16BE decodes unlike the reference" : "UTF-16LE decodes unlike the reference", label);
    }
    return 0;
}
