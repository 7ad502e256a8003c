// The INI engine: a key written reads back by the read rules, and every
// other key of the file keeps its value.
#include "core/shell/ini_file.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Names stay names: no brackets, '=', line breaks or surrounding space.
QString nameFrom(QString text)
{
    text.remove(u'[');
    text.remove(u']');
    text.remove(u'=');
    text.remove(u'\r');
    text.remove(u'\n');
    text.remove(u';');
    text.remove(QChar(0));
    // Cut first, then trim: a cut can end in white space, which the read
    // rules drop from a name.
    text = text.left(60).trimmed();
    return text.isEmpty() ? QStringLiteral("K") : text;
}

// The blanks the read rules strip: the ASCII ones only, as the profile
// functions do. Other white space (U+3000, U+2007, no-break space) is part of
// the value.
bool isIniBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\v' || u == u'\f';
}

// What a read gives for a written value: blanks trimmed, one pair of
// surrounding quotes removed, cut to the buffer.
QString readForm(QString value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isIniBlank(value[begin]))
        ++begin;
    while (end > begin && isIniBlank(value[end - 1]))
        --end;
    value = value.sliced(begin, end - begin);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(corvala::IniFile::kLongBuffer - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    QFile::remove(path);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList parts = text.split(u'\x01');
    const QString section = nameFrom(parts.value(0));
    const QString key = nameFrom(parts.value(1));
    QString value = parts.value(2);
    value.remove(u'\r');
    value.remove(u'\n');
    value.remove(QChar(0));

    using corvala::IniFile;
    const QString S = QStringLiteral("STAY");
    if (!IniFile::writeStrings(path, {{S, QStringLiteral("A"), QStringLiteral("one")},
                                      {S, QStringLiteral("B"), QStringLiteral("two words")},
                                      {QStringLiteral("OTHER"), QStringLiteral("C"), QStringLiteral("3")}}))
        std::abort();
    if (!IniFile::writeString(path, section, key, value))
        std::abort();
    const QString back = IniFile::readString(path, section, key, QStringLiteral("<missing>"), IniFile::kLongBuffer);
    if (back != readForm(value)) {
        std::fprintf(stderr, "[%s] %s=%s read back as %s\n", qPrintable(section), qPrintable(key), qPrintable(value),
                     qPrintable(back));
        std::abort();
    }
    auto unchanged = [&](const QString &sec, const QString &k, const QString &expected) {
        if (sec.compare(section, Qt::CaseInsensitive) == 0 && k.compare(key, Qt::CaseInsensitive) == 0)
            return;
        const QString got = IniFile::readString(path, sec, k, QStringLiteral("<missing>"), IniFile::kLongBuffer);
        if (got != expected) {
            std::fprintf(stderr, "writing [%s] %s changed [%s] %s to %s\n", qPrintable(section), qPrintable(key),
                         qPrintable(sec), qPrintable(k), qPrintable(got));
            std::abort();
        }
    };
    unchanged(S, QStringLiteral("A"), QStringLiteral("one"));
    unchanged(S, QStringLiteral("B"), QStringLiteral("two words"));
    unchanged(QStringLiteral("OTHER"), QStringLiteral("C"), QStringLiteral("3"));
    return 0;
}
