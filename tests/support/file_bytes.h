#pragma once
// Reading and writing a test's files byte for byte, and the byte forms the
// program's own files take (UTF-16LE INI files with a byte-order mark, CR LF
// line ends), so that a test compares exactly what lands on the disk.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace corvala::testing {

// The file's bytes; empty when it cannot be read (a missing file and an
// empty one compare equal: callers that care check QFile::exists).
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file with the bytes, creating its folder. False when any
// part of that failed.
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The text as UTF-16LE after the mark FF FE, line ends left as they are.
inline QByteArray utf16Bytes(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return out;
}

// INI content as the settings and record files hold it: UTF-16LE with the
// mark, every "\n" written as CR LF.
inline QByteArray utf16Ini(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return utf16Bytes(t);
}

// Lines joined with CR LF, each line ended.
inline QByteArray crlfLines(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

} // namespace corvala::testing
