#pragma once
// Conversion between the text in memory (UTF-16) and the byte encodings the
// shop's files and pages use. Charset names are those iconv understands, in
// practice "UTF-8", "UTF-16LE" and "GB18030".
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace corvala {

// Decodes bytes in the given charset. Invalid or truncated input, or an
// unknown charset, is rejected: the result is empty and *ok is set to false.
// A byte-order mark is not removed (trimText drops it).
QString decodeBytes(QByteArrayView bytes, const char *charset, bool *ok = nullptr);

// Encodes text into the given charset. Text the charset cannot represent
// (or a lone surrogate) is rejected: the result is empty and *ok is false.
QByteArray encodeText(QStringView text, const char *charset, bool *ok = nullptr);

} // namespace corvala
