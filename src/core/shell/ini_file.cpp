/*
 * Reads and edits INI files as lists of decoded lines. A read loads the whole file, finds the
 * first section of the given name and scans its lines; nothing is cached between calls. A write
 * holds the file's lock while it loads the lines, applies the changes in memory, encodes the
 * result and swaps the file in one step. Reads take no lock and rely on that swap to see either
 * the old or the new content. Lines the code does not understand stay in the list, which is how
 * they survive a rewrite.
 */
#include "core/shell/ini_file.h"

#include "core/common/charset.h"
#include "core/common/text_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QtEndian>

#include <map>
#include <memory>

#include <unistd.h>

namespace corvala {

namespace {

// The blanks the profile functions strip around names and values.
bool isBlank(QChar c)
{
    // Line feed is not in the set because splitLines has already cut the loaded text at it.
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\v' || u == u'\f';
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2; // an odd last byte is dropped
    QString text(units, Qt::Uninitialized);
    QChar *out = text.data();
    const uchar *in = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = bigEndian ? qFromBigEndian<quint16>(in + 2 * i) : qFromLittleEndian<quint16>(in + 2 * i);
        out[i] = QChar(u);
    }
    return text;
}

// Windows writes profiles in UTF-16 when the file starts with a mark and in the
// ANSI code page otherwise; files edited by hand are often UTF-8. Without a
// mark, valid UTF-8 wins (plain ASCII reads the same either way) and anything
// else is the shop's ANSI code page, GB18030.
QString decodeProfile(const QByteArray &bytes)
{
    // The mark is sliced off before decoding; left in, it would become the first character of line
    // one and a header there would no longer start with "[".
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16(QByteArrayView(bytes).sliced(2), false);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16(QByteArrayView(bytes).sliced(2), true);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    bool ok = false;
    QString text = decodeBytes(bytes, "UTF-8", &ok);
    if (ok)
        return text;
    text = decodeBytes(bytes, "GB18030", &ok);
    if (ok)
        return text;
    // Last resort when both strict decodings report failure: invalid bytes become replacement
    // characters, so the file still loads.
    return QString::fromUtf8(bytes);
}

QStringList splitLines(const QString &text)
{
    // A line end closes a line and does not open another: "a\r\nb\r\n" gives "a" and "b", with no
    // empty third line, so repeated load and save cycles do not make the file grow. A last line
    // without a line end is still taken.
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype nl = text.indexOf(u'\n', start);
        qsizetype end = nl < 0 ? text.size() : nl;
        qsizetype lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == u'\r')
            --lineEnd;
        lines.append(text.mid(start, lineEnd - start));
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return lines;
}

// Reads and decodes the file. A missing file is an empty profile; false only
// when an existing file cannot be read.
bool loadLines(const QString &path, QStringList &lines, bool *exists = nullptr)
{
    lines.clear();
    QFile file(path);
    if (!file.exists()) {
        if (exists)
            *exists = false;
        return true;
    }
    if (exists)
        *exists = true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    lines = splitLines(decodeProfile(file.readAll()));
    return true;
}

std::optional<QString> headerName(const QString &line)
{
    // The closing bracket is optional and text after it is ignored, so "[A", "[ A ]" and "[A] x"
    // all name section "A".
    QStringView text = trimBlanks(line);
    if (!text.startsWith(u'['))
        return std::nullopt;
    text = text.sliced(1);
    const qsizetype close = text.indexOf(u']');
    if (close >= 0)
        text = text.first(close);
    return trimBlanks(text).toString();
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A key line is any line of a section that holds "="; the key is the trimmed
// text before the first one.
std::optional<QStringView> keyOf(const QString &line)
{
    // A line such as "=x" has an empty key, which differs from no key at all.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return trimBlanks(QStringView(line).first(eq));
}

struct SectionRange {
    qsizetype header = -1; // index of the header line
    qsizetype end = -1;    // one past the section's last line
    bool found() const { return header >= 0; }
};

SectionRange findSection(const QStringList &lines, QStringView section)
{
    // The range ends at the next header whatever its name, so a second section with the same name
    // closes the first and is not searched. A header with nothing below it gives end == header +
    // 1, which makes the scanning loops run zero times.
    SectionRange range;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = headerName(lines[i]);
        if (!name)
            continue;
        if (range.found()) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section))
            range.header = i;
    }
    if (range.found())
        range.end = lines.size();
    return range;
}

// A missing file, an unreadable file, a missing section and a missing key all give nullopt. A key
// with nothing after "=" gives an empty text instead, so the caller's default does not apply to
// it.
std::optional<QString> findValue(const QString &path, const QString &section, const QString &key)
{
    QStringList lines;
    if (!loadLines(path, lines))
        return std::nullopt;
    const SectionRange range = findSection(lines, section);
    if (!range.found())
        return std::nullopt;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const QString &line = lines[i];
        const auto name = keyOf(line);
        if (name && sameName(*name, key))
            return trimBlanks(QStringView(line).sliced(line.indexOf(u'=') + 1)).toString();
    }
    return std::nullopt;
}

QString stripQuotes(const QString &value)
{
    // The size test keeps a lone quote from matching itself as both ends. Only one pair goes, and
    // since the value was trimmed earlier, blanks inside the quotes survive: "' a '" becomes " a
    // ".
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

QString cutToBuffer(const QString &value, int bufferChars)
{
    if (bufferChars <= 0)
        return QString();
    // One place is kept for the terminator of a fixed buffer. With bufferChars 255, a text of 254
    // characters comes back whole and one of 255 is cut to 254.
    return value.size() < bufferChars ? value : value.left(bufferChars - 1);
}

QByteArray encodeProfile(const QStringList &lines)
{
    QByteArray out;
    // Counts the mark as one unit and adds CR LF to each line; at two bytes a unit the reservation
    // matches the final size.
    qsizetype units = 1;
    for (const QString &line : lines)
        units += line.size() + 2;
    out.reserve(units * 2);
    out.append("\xFF\xFE", 2);
    auto put = [&out](char16_t u) {
        // The low byte goes first, as the mark FF FE announces.
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    };
    for (const QString &line : lines) {
        for (QChar c : line)
            put(c.unicode());
        put(u'\r');
        put(u'\n');
    }
    return out;
}

// Replaces the file in one step: a crash or kill leaves the old or the new
// file, never a mixture.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // Buffered bytes must reach the system before fsync can push them to disk, and both come
    // before commit, which renames the temporary file over the old one.
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    ::fsync(file.handle());
    return file.commit();
}

// One lock per file: a read-modify-write of one thread must not interleave
// with another's, or one of the two changes would be lost.
QMutex &lockFor(const QString &path)
{
    static QMutex registryLock;
    static std::map<QString, std::unique_ptr<QMutex>> locks;
    // The cleaned absolute path makes "a.ini" and "./a.ini" share one lock.
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Guards only the map lookup, so writes to different files do not wait for each other. Entries
    // are never removed, which keeps the returned reference valid after this guard is gone.
    QMutexLocker guard(&registryLock);
    auto &slot = locks[key];
    if (!slot)
        slot = std::make_unique<QMutex>();
    return *slot;
}

// Applies one write to the lines; returns whether anything changed.
bool applyChange(QStringList &lines, const IniChange &change)
{
    // The range is looked up anew for each change, because an earlier change in the same batch may
    // have moved the lines.
    const SectionRange range = findSection(lines, change.section);
    if (!change.key) {
        if (!range.found())
            return false;
        lines.remove(range.header, range.end - range.header);
        return true;
    }
    const QString &key = *change.key;
    if (!change.value) {
        bool changed = false;
        if (range.found()) {
            // Runs backwards so that a removal does not shift lines still to be visited. It does
            // not stop at the first match, so duplicate keys go too.
            for (qsizetype i = range.end - 1; i > range.header; --i) {
                const auto name = keyOf(lines[i]);
                if (name && sameName(*name, key)) {
                    lines.removeAt(i);
                    changed = true;
                }
            }
        }
        return changed;
    }
    const QString &value = *change.value;
    if (!range.found()) {
        lines.append(u'[' + change.section + u']');
        lines.append(key + u'=' + value);
        return true;
    }
    // Starting at the header puts the first key of an empty section directly below it. With the
    // header at 0, "A=1" at 1 and a blank line at 2, a new key goes in at 2 and the blank line
    // stays behind it.
    qsizetype lastFilled = range.header;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const auto name = keyOf(lines[i]);
        if (name && sameName(*name, key)) {
            // The name is a view into the old line, so the new text is built before that line is
            // overwritten. Blanks around "=" are lost: "Key = 1" set to 2 becomes "Key=2".
            const QString line = name->toString() + u'=' + value;
            if (lines[i] == line)
                return false;
            lines[i] = line;
            return true;
        }
        if (!trimBlanks(lines[i]).isEmpty())
            lastFilled = i;
    }
    lines.insert(lastFilled + 1, key + u'=' + value);
    return true;
}

} // namespace

QString IniFile::readString(const QString &path, const QString &section, const QString &key,
                            const QString &defaultValue, int bufferChars)
{
    // Quotes are stripped only from a value found in the file; a default keeps its own.
    const auto value = findValue(path, section, key);
    if (!value) {
        // Like the profile function, trailing blanks of the default go.
        qsizetype end = defaultValue.size();
        while (end > 0 && defaultValue[end - 1] == u' ')
            --end;
        return cutToBuffer(defaultValue.left(end), bufferChars);
    }
    return cutToBuffer(stripQuotes(*value), bufferChars);
}

int IniFile::readInt(const QString &path, const QString &section, const QString &key, int defaultValue)
{
    const auto value = findValue(path, section, key);
    if (!value)
        return defaultValue;
    const QString text = cutToBuffer(stripQuotes(*value), kShortBuffer);
    // This scan only decides whether a number is present; decimalValue then converts the whole
    // text. For "  -12x" the index passes two blanks and the sign and stops at "1", while "-" or
    // "abc" gives the default.
    qsizetype i = 0;
    while (i < text.size() && isTrimSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
        return defaultValue;
    return decimalValue(text);
}

bool IniFile::writeString(const QString &path, const QString &section, const std::optional<QString> &key,
                          const std::optional<QString> &value)
{
    return writeStrings(path, {IniChange{section, key, value}});
}

bool IniFile::writeStrings(const QString &path, const QList<IniChange> &changes)
{
    // Held from loading to replacing, so the lines edited here are still current when they are
    // written back.
    QMutexLocker guard(&lockFor(path));
    QStringList lines;
    bool exists = false;
    if (!loadLines(path, lines, &exists))
        return false;
    bool changed = false;
    // applyChange stands left of "||" so that it runs for every change; the other way round, the
    // first success would skip the rest.
    for (const IniChange &change : changes)
        changed = applyChange(lines, change) || changed;
    // An unchanged file is left alone; a missing one is still created.
    if (!changed && exists)
        return true;
    return replaceFile(path, encodeProfile(lines));
}

bool IniFile::ensureFile(const QString &path)
{
    // The existence test is made under the lock, otherwise a file just created by another thread's
    // write could be replaced by an empty one.
    QMutexLocker guard(&lockFor(path));
    if (QFileInfo::exists(path))
        return true;
    return replaceFile(path, QByteArray("\xFF\xFE", 2));
}

bool IniFile::hasSection(const QString &path, const QString &section)
{
    QStringList lines;
    return loadLines(path, lines) && findSection(lines, section).found();
}

QStringList IniFile::sectionLines(const QString &path, const QString &section)
{
    QStringList lines;
    if (!loadLines(path, lines))
        return {};
    const SectionRange range = findSection(lines, section);
    if (!range.found())
        return {};
    return lines.mid(range.header + 1, range.end - range.header - 1);
}

QStringList IniFile::keyNames(const QString &path, const QString &section)
{
    QStringList names;
    // Lines without "=" are skipped, and a key that occurs twice is listed twice.
    for (const QString &line : sectionLines(path, section)) {
        if (const auto name = keyOf(line))
            names.append(name->toString());
    }
    return names;
}

QStringList IniFile::sectionNames(const QString &path)
{
    QStringList lines;
    QStringList names;
    if (!loadLines(path, lines))
        return names;
    // A repeated section name is listed each time, although lookups by name reach only its first
    // occurrence.
    for (const QString &line : lines) {
        if (const auto name = headerName(line))
            names.append(*name);
    }
    return names;
}

} // namespace corvala
