#pragma once
// Small builders for cache-file fixtures: film lines and star lines with only
// the fields a test cares about, written as the bytes the files really hold.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace fixtures {

inline const QByteArray kBom("\xEF\xBB\xBF");

// A film line of 14 or 15 columns (version only in the 15-column form).
inline QByteArray filmLine(int id, const QString &chinese, const QString &english = QStringLiteral("Title"),
                           int version = 3, int columns = 15, const QString &sizeGb = QStringLiteral("12.50"))
{
    QStringList f = {QString::number(id), QStringLiteral("动作"), english, chinese, QStringLiteral("7.5"),
                     QStringLiteral("50"), QStringLiteral("2010-07-16"), sizeGb,
                     QStringLiteral("1080P MKV DTS-HDMA"), QStringLiteral("中英"), QStringLiteral("2024-01-02"),
                     QString(), QStringLiteral("3,4"), QStringLiteral("0")};
    if (columns == 15)
        f << QString::number(version);
    return f.join(u'|').toUtf8();
}

// Lines joined with CR LF, each line ended.
inline QByteArray crlfLines(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// INI content as the settings file holds it: UTF-16LE with mark, CR LF.
inline QByteArray utf16Ini(const QString &text)
{
    QByteArray out("\xFF\xFE");
    QString t = text;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    out.append(reinterpret_cast<const char *>(t.utf16()), t.size() * 2);
    return out;
}

} // namespace fixtures
