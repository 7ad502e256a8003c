#pragma once
// Which charset a page is in, and lenient conversion for pages and forms.
//
// The shop's pages are Chinese; old ones often declare nothing at all, so a
// page is read by the charset of the Content-Type header, else the charset
// its <meta> declares, else its byte-order mark, else GB18030. Labels are
// taken as browsers take them: gb2312, gbk and friends are read as GB18030
// (a superset), latin1 and ascii as windows-1252.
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

// The iconv name for a charset label ("gb2312" -> "GB18030",
// "utf8" -> "UTF-8"), or empty when the label names nothing iconv knows.
QByteArray canonicalCharset(QByteArrayView label);

// Picks the charset for a page by the order above; never empty.
QByteArray pageCharset(QByteArrayView body, QByteArrayView contentType);

// Decodes like a browser: bytes that are not valid in the charset become
// U+FFFD instead of failing the page; a byte-order mark is dropped.
QString decodeLenient(QByteArrayView bytes, const QByteArray &charset);

// Encodes a form value like a browser: characters the charset cannot hold
// are sent as "&#N;" numeric references.
QByteArray encodeForForm(QStringView text, const QByteArray &charset);

} // namespace corvala
