#pragma once
// Which charset a page is in, and lenient conversion for pages and forms.
//
// The shop's pages are Chinese; old ones often declare nothing at all, so a
// page is read by the charset of the Content-Type header, else the charset
// its <meta> declares, else its byte-order mark, else GB18030. Only the
// labels browsers know count, each naming what it names for them: gb2312,
// gbk and friends are read as GB18030 (a superset), latin1 and ascii as
// windows-1252; a label browsers do not know ("utf-7", an EBCDIC code page)
// is passed over as if it were not there.
//
// Charsets are held by the names our converters use ("UTF-8", "GB18030",
// "CP1252", "UTF-16LE", ...), plus "REPLACEMENT" (a page in one of the
// encodings browsers refuse to read, shown as one U+FFFD) and
// "X-USER-DEFINED".
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace corvala {

// The charset parameter of a Content-Type value, or empty.
QByteArray charsetFromContentType(QByteArrayView contentType);

// The charset a <meta charset> or <meta http-equiv content="...charset=">
// near the start of the document declares, or empty.
QByteArray metaCharset(QByteArrayView html);

// The charset a label of the browsers' list names ("gb2312" -> "GB18030",
// " UTF8 " -> "UTF-8"), or empty for any other label. White space around
// the label and letter case do not count; nothing else is forgiven.
QByteArray canonicalCharset(QByteArrayView label);

// Whether charset is one of the names canonicalCharset gives.
bool isCanonicalCharset(QByteArrayView charset);

// The charset a form's values are sent in: the first label of its
// accept-charset attribute that the list knows, else the page's charset.
// UTF-16 and the replacement encoding send UTF-8 instead, so the result
// always keeps ASCII text, field names included, as it is.
QByteArray formCharset(QByteArrayView acceptCharset, const QByteArray &pageCharset);

// Picks the charset for a page by the order above; never empty.
QByteArray pageCharset(QByteArrayView body, QByteArrayView contentType);

// Decodes like a browser: each sequence that is not valid in the charset
// becomes one U+FFFD instead of failing the page, and decoding goes on at
// the next code unit (two bytes in UTF-16); a byte-order mark is dropped.
QString decodeLenient(QByteArrayView bytes, const QByteArray &charset);

// Encodes a form value like a browser: characters the charset cannot hold
// are sent as "&#N;" numeric references.
QByteArray encodeForForm(QStringView text, const QByteArray &charset);

} // namespace corvala
