#include "core/exchange/page_charset.h"

#include <QStringDecoder>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

namespace corvala {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

QByteArray lowerAscii(QByteArrayView text)
{
    QByteArray out(text.data(), text.size());
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Value after "charset" in text (from pos), as in "charset = gbk" or
// charset="utf-8": up to a quote, space, ';' or '>'.
QByteArray charsetValueAfter(const QByteArray &text, qsizetype pos)
{
    qsizetype i = pos + 7; // strlen("charset")
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '=')
        return {};
    ++i;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\''))
        ++i;
    const qsizetype start = i;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '"' && text[i] != '\'' && text[i] != ';' &&
           text[i] != '>')
        ++i;
    return text.mid(start, i - start);
}

class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible. Returns errno of the stop (0 when all
    // input was consumed); in/inLeft tell where it stopped.
    int run(char *&in, size_t &inLeft, QByteArray &out)
    {
        char buffer[4096];
        while (inLeft > 0) {
            char *outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
            if (rc == static_cast<size_t>(-1) && errno != E2BIG)
                return errno;
        }
        // Flush any shift state.
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        return 0;
    }

    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray charsetFromContentType(QByteArrayView contentType)
{
    const QByteArray lower = lowerAscii(contentType);
    const qsizetype pos = lower.indexOf("charset");
    if (pos < 0)
        return {};
    return charsetValueAfter(lower, pos);
}

QByteArray metaCharset(QByteArrayView html)
{
    // Browsers look only near the start; old pages put the meta tag after a
    // long comment or script now and then, so look a little further.
    const QByteArray lower = lowerAscii(html.first(std::min<qsizetype>(html.size(), 4096)));
    qsizetype pos = 0;
    while ((pos = lower.indexOf("<meta", pos)) >= 0) {
        const qsizetype end = lower.indexOf('>', pos);
        const QByteArray tag = lower.mid(pos, end < 0 ? -1 : end - pos + 1);
        qsizetype at = 0;
        while ((at = tag.indexOf("charset", at)) >= 0) {
            const QByteArray value = charsetValueAfter(tag, at);
            if (!value.isEmpty())
                return value;
            at += 7;
        }
        if (end < 0)
            break;
        pos = end;
    }
    return {};
}

namespace {

// Every label of the Encoding Standard's list, with the encoding it names
// as our converters call it. Browsers know these labels and no others: a
// page or a form naming anything else ("utf-7", an EBCDIC code page, an
// iconv suffix) is read as if it had named nothing, so no converter that
// turns ASCII markup or field names into something else can be chosen by
// a server. Where the list names an encoding iconv knows under another
// name the closest iconv table stands in: GBK pages are read with GB18030
// (GBK's decoder in the list is the GB18030 one, and the shop's server
// reads GB18030), Shift_JIS with windows-31j, EUC-KR with windows-949,
// Big5 with Big5-HKSCS.
struct Label {
    const char *label;
    const char *charset;
};

constexpr char kUtf8[] = "UTF-8";
constexpr char kUtf16Le[] = "UTF-16LE";
constexpr char kUtf16Be[] = "UTF-16BE";
constexpr char kReplacement[] = "REPLACEMENT";
constexpr char kUserDefined[] = "X-USER-DEFINED";

// Sorted by label for the binary search below.
constexpr Label kLabels[] = {
    {"866", "IBM866"},
    {"ansi_x3.4-1968", "CP1252"},
    {"arabic", "ISO-8859-6"},
    {"ascii", "CP1252"},
    {"asmo-708", "ISO-8859-6"},
    {"big5", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"chinese", "GB18030"},
    {"cn-big5", "BIG5-HKSCS"},
    {"cp1250", "CP1250"},
    {"cp1251", "CP1251"},
    {"cp1252", "CP1252"},
    {"cp1253", "CP1253"},
    {"cp1254", "CP1254"},
    {"cp1255", "CP1255"},
    {"cp1256", "CP1256"},
    {"cp1257", "CP1257"},
    {"cp1258", "CP1258"},
    {"cp819", "CP1252"},
    {"cp866", "IBM866"},
    {"csbig5", "BIG5-HKSCS"},
    {"cseuckr", "CP949"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"csgb2312", "GB18030"},
    {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"csiso2022kr", kReplacement},
    {"csiso58gb231280", "GB18030"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8"},
    {"csisolatin1", "CP1252"},
    {"csisolatin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "CP1254"},
    {"csisolatin6", "ISO-8859-10"},
    {"csisolatin9", "ISO-8859-15"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "CP949"},
    {"csmacintosh", "MACINTOSH"},
    {"csshiftjis", "CP932"},
    {"csunicode", kUtf16Le},
    {"cyrillic", "ISO-8859-5"},
    {"dos-874", "CP874"},
    {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "CP949"},
    {"gb18030", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"gbk", "GB18030"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"hebrew", "ISO-8859-8"},
    {"hz-gb-2312", kReplacement},
    {"ibm819", "CP1252"},
    {"ibm866", "IBM866"},
    {"iso-10646-ucs-2", kUtf16Le},
    {"iso-2022-cn", kReplacement},
    {"iso-2022-cn-ext", kReplacement},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", kReplacement},
    {"iso-8859-1", "CP1252"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-11", "CP874"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-9", "CP1254"},
    {"iso-ir-100", "CP1252"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso-ir-148", "CP1254"},
    {"iso-ir-149", "CP949"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso-ir-58", "GB18030"},
    {"iso8859-1", "CP1252"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "CP874"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso8859-9", "CP1254"},
    {"iso88591", "CP1252"},
    {"iso885910", "ISO-8859-10"},
    {"iso885911", "CP874"},
    {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"},
    {"iso885915", "ISO-8859-15"},
    {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"},
    {"iso88594", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"},
    {"iso88597", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"},
    {"iso88599", "CP1254"},
    {"iso_8859-1", "CP1252"},
    {"iso_8859-15", "ISO-8859-15"},
    {"iso_8859-1:1987", "CP1252"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"iso_8859-9", "CP1254"},
    {"iso_8859-9:1989", "CP1254"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"koi8_r", "KOI8-R"},
    {"korean", "CP949"},
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601-1989", "CP949"},
    {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"},
    {"l1", "CP1252"},
    {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"},
    {"l4", "ISO-8859-4"},
    {"l5", "CP1254"},
    {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"},
    {"latin1", "CP1252"},
    {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},
    {"latin5", "CP1254"},
    {"latin6", "ISO-8859-10"},
    {"logical", "ISO-8859-8"},
    {"mac", "MACINTOSH"},
    {"macintosh", "MACINTOSH"},
    {"ms932", "CP932"},
    {"ms_kanji", "CP932"},
    {"shift-jis", "CP932"},
    {"shift_jis", "CP932"},
    {"sjis", "CP932"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"tis-620", "CP874"},
    {"ucs-2", kUtf16Le},
    {"unicode", kUtf16Le},
    {"unicode-1-1-utf-8", kUtf8},
    {"unicode11utf8", kUtf8},
    {"unicode20utf8", kUtf8},
    {"unicodefeff", kUtf16Le},
    {"unicodefffe", kUtf16Be},
    {"us-ascii", "CP1252"},
    {"utf-16", kUtf16Le},
    {"utf-16be", kUtf16Be},
    {"utf-16le", kUtf16Le},
    {"utf-8", kUtf8},
    {"utf8", kUtf8},
    {"visual", "ISO-8859-8"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"},
    {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"windows-31j", "CP932"},
    {"windows-874", "CP874"},
    {"windows-949", "CP949"},
    {"x-cp1250", "CP1250"},
    {"x-cp1251", "CP1251"},
    {"x-cp1252", "CP1252"},
    {"x-cp1253", "CP1253"},
    {"x-cp1254", "CP1254"},
    {"x-cp1255", "CP1255"},
    {"x-cp1256", "CP1256"},
    {"x-cp1257", "CP1257"},
    {"x-cp1258", "CP1258"},
    {"x-euc-jp", "EUC-JP"},
    {"x-gbk", "GB18030"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"x-mac-roman", "MACINTOSH"},
    {"x-mac-ukrainian", "MAC-CYRILLIC"},
    {"x-sjis", "CP932"},
    {"x-unicode20utf8", kUtf8},
    {"x-user-defined", kUserDefined},
    {"x-x-big5", "BIG5-HKSCS"},
};

// UTF-8 to text with every U+FEFF kept: QString::fromUtf8 drops a leading
// one, and the caller drops one more, so a page beginning with two lost both.
QString fromUtf8KeepingBom(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool isAsciiSpace(char c)
{
    // The white space the list's lookup trims: tab, line feed, form feed,
    // carriage return and space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

} // namespace

QByteArray canonicalCharset(QByteArrayView label)
{
    qsizetype from = 0;
    qsizetype to = label.size();
    while (from < to && isAsciiSpace(label[from]))
        ++from;
    while (to > from && isAsciiSpace(label[to - 1]))
        --to;
    const QByteArray name = lowerAscii(label.sliced(from, to - from));
    const auto *end = std::end(kLabels);
    const auto *it = std::lower_bound(std::begin(kLabels), end, name,
                                      [](const Label &l, const QByteArray &n) { return n.compare(l.label) > 0; });
    if (it == end || name != it->label)
        return {};
    return QByteArray(it->charset);
}

bool isCanonicalCharset(QByteArrayView charset)
{
    for (const Label &l : kLabels)
        if (charset == l.charset)
            return true;
    return false;
}

QByteArray formCharset(QByteArrayView acceptCharset, const QByteArray &pageCharset)
{
    // The first label of accept-charset the list knows, else the page's own
    // charset; a form is never sent in UTF-16 or in the replacement
    // encoding, only ever in an encoding that keeps ASCII as it is.
    QByteArray charset;
    qsizetype i = 0;
    while (charset.isEmpty() && i < acceptCharset.size()) {
        while (i < acceptCharset.size() && isAsciiSpace(acceptCharset[i]))
            ++i;
        const qsizetype start = i;
        while (i < acceptCharset.size() && !isAsciiSpace(acceptCharset[i]))
            ++i;
        if (i > start)
            charset = canonicalCharset(acceptCharset.sliced(start, i - start));
    }
    if (charset.isEmpty())
        charset = isCanonicalCharset(pageCharset) ? pageCharset : QByteArray(kUtf8);
    if (charset == kUtf16Le || charset == kUtf16Be || charset == kReplacement)
        charset = kUtf8;
    return charset;
}

QByteArray pageCharset(QByteArrayView body, QByteArrayView contentType)
{
    QByteArray charset = canonicalCharset(charsetFromContentType(contentType));
    if (!charset.isEmpty())
        return charset;
    charset = canonicalCharset(metaCharset(body));
    if (!charset.isEmpty()) {
        // A meta tag is read from ASCII-compatible bytes, so a page that can
        // show one is not UTF-16 whatever it says; and a meta tag naming
        // x-user-defined means windows-1252, as it does in browsers.
        if (charset == kUtf16Le || charset == kUtf16Be)
            return kUtf8;
        if (charset == kUserDefined)
            return "CP1252";
        return charset;
    }
    if (body.startsWith("\xEF\xBB\xBF"))
        return kUtf8;
    if (body.startsWith("\xFF\xFE"))
        return kUtf16Le;
    if (body.startsWith("\xFE\xFF"))
        return kUtf16Be;
    return "GB18030";
}

QString decodeLenient(QByteArrayView bytes, const QByteArray &charset)
{
    QString text;
    if (charset == kUtf8) {
        text = fromUtf8KeepingBom(bytes);
    } else if (charset == kReplacement) {
        // Encodings that let a page hide markup from a reader that does
        // not know them: browsers show such a page as one replacement
        // character, and so does this reader.
        if (!bytes.isEmpty())
            text = QString(QChar::ReplacementCharacter);
    } else if (charset == kUserDefined) {
        text.reserve(bytes.size());
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            text += QChar(b < 0x80 ? char16_t(b) : char16_t(0xF780 + b - 0x80));
        }
    } else {
        Converter conv("UTF-8", charset.constData());
        if (!conv.valid()) {
            text = fromUtf8KeepingBom(bytes);
        } else {
            // A bad sequence is skipped by one code unit of the charset: in
            // UTF-16 a step of one byte would read every later character
            // from the middle of its unit.
            const size_t unit = charset == kUtf16Le || charset == kUtf16Be ? 2 : 1;
            QByteArray out;
            out.reserve(bytes.size() * 3 / 2);
            char *in = const_cast<char *>(bytes.data());
            size_t left = static_cast<size_t>(bytes.size());
            while (left > 0) {
                const int err = conv.run(in, left, out);
                if (err == 0)
                    break;
                // One replacement character for each bad sequence; a sequence
                // cut off by the end of the page is one bad sequence too.
                out.append("\xEF\xBF\xBD");
                if (err == EINVAL)
                    break;
                const size_t skip = std::min(unit, left);
                in += skip;
                left -= skip;
                conv.reset();
            }
            text = fromUtf8KeepingBom(out);
        }
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QByteArray encodeForForm(QStringView text, const QByteArray &charset)
{
    if (charset == kUtf8 || charset == kUtf16Le || charset == kUtf16Be || charset == kReplacement)
        return text.toUtf8();
    if (charset == kUserDefined) {
        QByteArray out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c >= 0xF780 && c <= 0xF7FF) {
                out += static_cast<char>(c - 0xF780 + 0x80);
            } else {
                char32_t cp = c;
                if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                    cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
                    ++i;
                }
                out += "&#" + QByteArray::number(static_cast<uint>(cp)) + ';';
            }
        }
        return out;
    }
    Converter conv(charset.constData(), "UTF-8");
    if (!conv.valid())
        return text.toUtf8();
    {
        QByteArray whole = text.toUtf8();
        char *in = whole.data();
        size_t left = static_cast<size_t>(whole.size());
        QByteArray out;
        if (conv.run(in, left, out) == 0 && left == 0)
            return out;
        conv.reset();
    }
    QByteArray out;
    // Character by character, so one unrepresentable character costs only
    // itself ("&#N;", as browsers send it), not the whole value.
    for (qsizetype i = 0; i < text.size();) {
        char32_t cp = text[i].unicode();
        qsizetype units = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        QByteArray utf8 = text.mid(i, units).toUtf8();
        char *in = utf8.data();
        size_t left = static_cast<size_t>(utf8.size());
        QByteArray piece;
        if (conv.run(in, left, piece) == 0 && left == 0)
            out += piece;
        else
            out += "&#" + QByteArray::number(static_cast<uint>(cp)) + ';';
        conv.reset();
        i += units;
    }
    return out;
}

} // namespace corvala
