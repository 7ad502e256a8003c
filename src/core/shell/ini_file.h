#pragma once
// Reading and writing INI files the way the Windows private-profile functions
// do, so that the settings file and the personal record written by earlier
// Windows versions of the program and by this one are interchangeable.
//
// Reading: sections and keys are matched ignoring case (the first matching
// section, then the first matching key in it); the value is the text after the
// first "=", with surrounding white space dropped and one pair of matching
// surrounding quotes (" or ') removed, cut to bufferChars - 1 characters, as a
// caller's fixed buffer would cut it. Files are UTF-16LE (with mark FF FE),
// UTF-16BE (with mark FE FF), UTF-8 (with or without mark) or, without a mark
// and not valid UTF-8, GB18030 (the shop's ANSI code page).
//
// Writing: a key's line is replaced in place (the key keeps the spelling it
// has in the file), a new key goes after the last non-blank line of its
// section, a new section is appended at the end of the file. Every other line
// (free-standing lines such as the personal record's note lines, comments,
// blank lines) is kept as it is. Lines end in CR LF. The file is written as
// UTF-16LE with the mark FF FE; a missing file is created that way, and a file
// found in another encoding is converted (its content is kept).
//
// Every write replaces the file atomically (temporary file in the same folder,
// flushed, renamed over the old one), and writes to one file are serialised
// inside the process, so neither a crash nor a second thread can leave a torn
// or half-updated file.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvala {

// One change of a batch write: the arguments of IniFile::writeString.
struct IniChange {
    QString section;
    std::optional<QString> key;
    std::optional<QString> value;
};

class IniFile {
public:
    // Buffer sizes the program reads with: a plain value (at most 254
    // characters) and an id list or filter line (at most 40959 characters).
    static constexpr int kShortBuffer = 255;
    static constexpr int kLongBuffer = 40960;

    // GetPrivateProfileString: the key's value, or defaultValue (with its
    // trailing blanks stripped) when the file, section or key is missing.
    // The result holds at most bufferChars - 1 characters; bufferChars <= 0
    // gives the empty text.
    static QString readString(const QString &path, const QString &section, const QString &key,
                              const QString &defaultValue = QString(), int bufferChars = kShortBuffer);

    // GetPrivateProfileInt: the key's value read with the leading-integer rule
    // (leading white space, optional sign, decimal digits). A missing file,
    // section or key, an empty value or a value without digits gives
    // defaultValue.
    static int readInt(const QString &path, const QString &section, const QString &key, int defaultValue);

    // WritePrivateProfileString: with a key and a value, sets the key; with a
    // key and no value, deletes the key's line(s) in the section; with no key,
    // deletes the whole section (header, keys, free-standing and blank lines
    // up to the next section). The value is written as it is, line breaks
    // included (that is how the personal record's note lines come to stand on
    // their own). A missing file is created (UTF-16LE with mark) even when the
    // write only deletes. Returns false when the file cannot be read or
    // written; the old file is then unchanged.
    static bool writeString(const QString &path, const QString &section, const std::optional<QString> &key,
                            const std::optional<QString> &value);

    // Applies the changes in order and replaces the file once, so that a set
    // of keys saved together (a whole personal record) is never seen or left
    // half-written.
    static bool writeStrings(const QString &path, const QList<IniChange> &changes);

    // Creates the file holding only the byte-order mark FF FE when it does
    // not exist. Returns true when the file exists afterwards.
    static bool ensureFile(const QString &path);

    // True when the file holds a section of that name (ignoring case).
    static bool hasSection(const QString &path, const QString &section);

    // The lines of the first section of that name, between its header and
    // the next header, exactly as they stand in the file (without line ends):
    // key lines, free-standing lines and blank lines. Empty when the file or
    // the section is missing.
    static QStringList sectionLines(const QString &path, const QString &section);

    // Names of the keys of the first section of that name, in file order, as
    // spelt in the file (GetPrivateProfileString with no key name).
    static QStringList keyNames(const QString &path, const QString &section);

    // Names of all sections in file order.
    static QStringList sectionNames(const QString &path);
};

} // namespace corvala
