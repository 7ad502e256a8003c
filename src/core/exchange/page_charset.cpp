#include "core/exchange/page_charset.h"

#include <iconv.h>

#include <cerrno>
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

bool iconvKnows(const char *name)
{
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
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

QByteArray canonicalCharset(QByteArrayView label)
{
    QByteArray name = lowerAscii(label).trimmed();
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\''))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty())
        return {};
    static const std::pair<const char *, const char *> aliases[] = {
        {"utf-8", "UTF-8"},
        {"utf8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"gb18030", "GB18030"},
        {"gbk", "GB18030"},
        {"gb2312", "GB18030"},
        {"x-gbk", "GB18030"},
        {"chinese", "GB18030"},
        {"csgb2312", "GB18030"},
        {"csiso58gb231280", "GB18030"},
        {"gb_2312", "GB18030"},
        {"gb_2312-80", "GB18030"},
        {"iso-ir-58", "GB18030"},
        {"cp936", "GB18030"},
        {"windows-936", "GB18030"},
        {"big5", "BIG5-HKSCS"},
        {"big5-hkscs", "BIG5-HKSCS"},
        {"cn-big5", "BIG5-HKSCS"},
        {"x-x-big5", "BIG5-HKSCS"},
        {"csbig5", "BIG5-HKSCS"},
        {"iso-8859-1", "CP1252"},
        {"iso8859-1", "CP1252"},
        {"latin1", "CP1252"},
        {"l1", "CP1252"},
        {"us-ascii", "CP1252"},
        {"ascii", "CP1252"},
        {"windows-1252", "CP1252"},
        {"cp1252", "CP1252"},
        {"utf-16", "UTF-16LE"},
        {"utf-16le", "UTF-16LE"},
        {"utf-16be", "UTF-16BE"},
    };
    for (const auto &[alias, canonical] : aliases)
        if (name == alias)
            return canonical;
    // Anything else iconv itself may know ("shift_jis", "koi8-r", ...). Only
    // plain names are passed on, never iconv's "//TRANSLIT"-style suffixes.
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':'))
            return {};
    const QByteArray upper = name.toUpper();
    return iconvKnows(upper.constData()) ? upper : QByteArray();
}

QByteArray pageCharset(QByteArrayView body, QByteArrayView contentType)
{
    QByteArray charset = canonicalCharset(charsetFromContentType(contentType));
    if (!charset.isEmpty())
        return charset;
    charset = canonicalCharset(metaCharset(body));
    if (!charset.isEmpty()) {
        // A meta tag is read from ASCII-compatible bytes, so a page that can
        // show one is not UTF-16 whatever it says.
        if (charset.startsWith("UTF-16"))
            return "UTF-8";
        return charset;
    }
    if (body.startsWith("\xEF\xBB\xBF"))
        return "UTF-8";
    if (body.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (body.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    return "GB18030";
}

QString decodeLenient(QByteArrayView bytes, const QByteArray &charset)
{
    QString text;
    if (charset == "UTF-8") {
        text = QString::fromUtf8(bytes);
    } else {
        Converter conv("UTF-8", charset.constData());
        if (!conv.valid()) {
            text = QString::fromUtf8(bytes);
        } else {
            QByteArray out;
            out.reserve(bytes.size() * 3 / 2);
            char *in = const_cast<char *>(bytes.data());
            size_t left = static_cast<size_t>(bytes.size());
            while (left > 0) {
                const int err = conv.run(in, left, out);
                if (err == 0)
                    break;
                // A byte the charset does not allow (EILSEQ) or a sequence cut
                // off at the end (EINVAL): one replacement character, go on.
                out.append("\xEF\xBF\xBD");
                ++in;
                --left;
                conv.reset();
            }
            text = QString::fromUtf8(out);
        }
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QByteArray encodeForForm(QStringView text, const QByteArray &charset)
{
    if (charset == "UTF-8" || charset.startsWith("UTF-16"))
        return text.toUtf8();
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
