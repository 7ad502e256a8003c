#pragma once
// Text rules shared by every file and server answer the program reads: how
// numbers are taken from text, trimming, the "|"-separated film line fields,
// the comma-separated id lists, case-insensitive search, query encoding and
// the byte-size text of the download progress.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <set>

namespace corvala {

// True for the characters trimming and number parsing skip: Unicode white
// space plus U+FEFF, so that a byte-order mark left at the start of a file's
// first line is dropped together with the line end.
bool isTrimSpace(QChar c);

// Leading-integer rule: skip leading white space, optional sign, decimal
// digits up to the first other character; 0 when there are no digits. A value
// beyond the int range is clamped to INT_MIN / INT_MAX instead of wrapping.
int decimalValue(QStringView text);

// The C library's atof rule, independent of the process locale: leading white
// space skipped, the longest valid decimal prefix read (sign, digits, point,
// exponent), 0 when there is none. Overflow gives +/-infinity, underflow 0.
double atofValue(QStringView text);

// Removes white space (see isTrimSpace) at both ends.
QString trimText(QStringView text);
// The same as a view into text, for parsers that must not copy.
QStringView trimmedView(QStringView text);

// Number of occurrences of sep in line.
int countSeparators(QStringView line, QChar sep);

// Splits line at every sep; fails unless exactly `expected` pieces result.
std::optional<QStringList> splitFields(QStringView line, QChar sep, int expected);

// Replaces every CR and LF in the fields by a space. The program's line
// formats have no escaping, so a field taken from the server (whose row
// texts render a line break element as a line feed) must never carry a line
// break into a file: it would split the line there.
void lineBreaksToSpaces(QStringList &fields);

// Comma-separated id list: trimmed, split at ",", each piece trimmed and read
// with decimalValue (an empty piece therefore gives 0). Empty text: empty set.
std::set<int> parseIdList(QStringView text);

// Ascending ids joined by "," with no spaces; the empty set gives "".
// Any ascending range of ints (a std::set, a film's related ids).
template <typename Ids>
QString formatIdList(const Ids &ids)
{
    QString text;
    for (int id : ids) {
        if (!text.isEmpty())
            text += u',';
        text += QString::number(id);
    }
    return text;
}

// Case-insensitive substring search that compares UTF-16 code units after
// simple case folding, one unit at a time. Returns the index of the first
// match, -1 when there is none; an empty needle matches at 0.
qsizetype indexOfNoCase(QStringView haystack, QStringView needle);
bool containsNoCase(QStringView haystack, QStringView needle);

// Encodes a query value: unreserved characters (A-Z a-z 0-9 - . _ ~) and ","
// stay, every other character becomes %XX per byte of its UTF-8 form, with
// uppercase hexadecimal digits.
QString percentEncode(QStringView value);

// Human-readable byte count with three significant digits, truncated:
// "532 字节", "1.21 KB", "12.3 MB", "987 GB", "0.97 MB" (1000 KB and more
// already counts in the next unit).
QString byteSizeText(qint64 bytes);

} // namespace corvala
