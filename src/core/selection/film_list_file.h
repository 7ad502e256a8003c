#pragma once
// Film lists as text and files: reading a pasted list, a .txt or a .csv file
// into lines to match, and saving the ticked films as a list.
//
// Reading. Bytes are decoded as UTF-8 (with or without byte-order mark),
// UTF-16 with its byte-order mark, or else GB18030, the encoding of Chinese
// Windows' Notepad and spreadsheet exports. A .txt or pasted list has one
// title a line. A .csv file (RFC 4180: commas, fields in double quotes with
// "" for a quote, line breaks inside quotes) gives the title from the column
// headed 中文名, 片名 or title (any case), else from its first column; a
// column headed id, 英文名 or 上映日期 is used too (see ListLine). Empty lines
// and rows are passed over.
//
// Saving. CSV: UTF-8 with byte-order mark and CR LF line ends, which is what
// spreadsheet programs need to open Chinese text without asking; columns
// id, 中文名, 英文名, 上映日期, 格式, 容量(G); a field is quoted when it
// holds a comma, a quote, a line break or spaces at either end. Text: one
// Chinese title a line with the year in brackets ("盗梦空间 (2010)"), the
// English title where the Chinese one is empty; UTF-8 with byte-order mark
// and CR LF like the program's other text files, so that Windows' Notepad
// opens it as well.
//
// Round trip. A saved CSV list comes back as exactly the same films: its id
// column is used as long as the shop files that id under the title the row
// gives. A saved text list comes back as the same films except where the
// shop has two films of one title and one year (say in 1080P and in 4K):
// such a line comes back 可能 with both offered.

#include "core/catalogue/film_record.h"
#include "core/selection/list_import.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <set>

namespace corvala {

inline constexpr qint64 kMaxListFileBytes = 5 * 1024 * 1024;
// More lines than a list dialog can sensibly show: refused, not cut, so that
// nothing is silently left out.
inline constexpr int kMaxListLines = 10000;

enum class ListFileKind {
    Text,
    Csv
};

// The lines of a list, or why there are none. A reading with an error holds
// no lines, so that bad input changes nothing.
struct ListReading {
    QList<ListLine> lines;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// A pasted list, or the text of a .txt file.
ListReading readListText(QStringView text);

// The text of a .csv file.
ListReading readListCsv(QStringView text);

// The bytes of a list file; `name` is the file's name as messages show it.
ListReading readListBytes(QByteArrayView bytes, ListFileKind kind, const QString &name);

// A list file from disk: .csv files as CSV, every other name as text.
ListReading readListFile(const QString &path);

// The kind a file name stands for.
ListFileKind listFileKindOf(const QString &path);

// Decodes the bytes of a text file (see above); a null string and the
// reason in *error when they are no text or in no encoding the reader knows.
QString decodeListBytes(QByteArrayView bytes, const QString &name, QString *error);

// The ticked films as a saved list, in ascending id order; ids the
// catalogue does not hold are left out.
QByteArray selectionCsv(const FilmCatalogue &catalogue, const std::set<int> &ids);
QByteArray selectionText(const FilmCatalogue &catalogue, const std::set<int> &ids);

// "我的片单-20240131.csv" (or ".txt"), the name the file chooser proposes.
QString proposedListFileName(const QDate &date, ListFileKind kind);

// Writes the bytes atomically (a temporary file renamed into place, so a
// failed save keeps an older file whole). False and the reason in *error
// when it cannot.
bool writeListFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace corvala
