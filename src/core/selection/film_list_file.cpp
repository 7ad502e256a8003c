/*
 * Turns pasted text or the bytes of a list file into ListLine records, and a set of film ids back
 * into CSV or plain text. On the way in, readListFile fetches the bytes, readListBytes checks
 * their size and has them decoded, and readCsv or readLines splits the text; pasted text enters at
 * that last step. On the way out, selectionCsv or selectionText builds the bytes in memory and
 * writeListFile puts them on disk. No state is kept between calls, and failures come back as
 * messages for the user.
 */
#include "core/selection/film_list_file.h"

#include "core/common/charset.h"
#include "core/common/text_rules.h"
#include "core/selection/title_key.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corvala {

namespace {

// The order must match the fields selectionCsv puts in a row. readCsv looks for id, 中文名, 英文名 and
// 上映日期 by the same words, so a heading changed only here would no longer be found on import.
constexpr QStringView kHeadings[] = {u"id", u"中文名", u"英文名", u"上映日期", u"格式", u"容量(G)"};

QString noTitlesMessage(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("没有可导入的片名：请粘贴片单，每行一个片名。");
    return QStringLiteral("“%1”里没有片名。").arg(name);
}

QString tooManyLinesMessage(qsizetype lines)
{
    return QStringLiteral("片单有 %1 行，超过了 %2 行：请分成几份导入。").arg(lines).arg(kMaxListLines);
}

// A title cut to the longest line read, never inside a surrogate pair.
QString cutTitle(QStringView text, bool &cut)
{
    cut = text.size() > kMaxListLineLength;
    if (!cut)
        return text.toString();
    // Lengths are in UTF-16 units. If the last unit kept is the first half of a pair, one fewer is
    // kept: a limit of 10 falling inside a pair leaves 9.
    qsizetype keep = kMaxListLineLength;
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep).toString();
}

// Text a control character that no text file holds makes binary: only tab,
// the line ends and form feeds belong in a list.
bool holdsBinary(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // U+0000 is caught here too, which matters for UTF-16 with a byte-order mark, as that
        // input bypasses the zero-byte test in decodeListBytes.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v') || u == 0x7F)
            return true;
    }
    return false;
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

ListReading readLines(QStringView text, const QString &name)
{
    ListReading reading;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // start equals n for empty text or after a final line end. That last empty piece is trimmed to
    // nothing and dropped, and start then becomes n + 1, which ends the loop.
    while (start <= n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = trimmedView(text.mid(start, end - start));
        if (!line.isEmpty()) {
            ListLine l;
            l.title = cutTitle(line, l.cut);
            // The cut may fall just after a space inside the title, which would otherwise stay at
            // its end.
            if (l.cut)
                l.title = trimText(l.title);
            reading.lines.append(std::move(l));
        }
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    if (reading.lines.isEmpty())
        return {{}, noTitlesMessage(name)};
    if (reading.lines.size() > kMaxListLines)
        return {{}, tooManyLinesMessage(reading.lines.size())};
    return reading;
}

struct CsvRecord {
    QStringList fields;
    int line = 0; // the line the record starts on, from 1
};

// RFC 4180 records; a quote left open at the end of the text is an error
// (the rest of the file would otherwise become one title). A quote inside an
// unquoted field, or text after a closing quote, is taken as it stands.
bool parseCsv(QStringView text, QList<CsvRecord> &records, int &badLine)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    CsvRecord record;
    record.line = line;
    QString field;
    // A quote opens a quoted field only while this is true, before the field's first character. So
    // 5" disc keeps its quote as text, while "a ""b""",c gives the two fields a "b" and c.
    bool atFieldStart = true;
    auto endField = [&] {
        record.fields.append(field);
        field.clear();
        atFieldStart = true;
    };
    auto endRecord = [&] {
        endField();
        records.append(std::move(record));
        record = CsvRecord();
        // The caller has already counted the line end, so this is the line of the next record, not
        // of the one just stored.
        record.line = line;
    };
    while (i < n) {
        const QChar c = text[i];
        if (atFieldStart && c == u'"') {
            const int openedOn = line;
            ++i;
            for (;;) {
                if (i >= n) {
                    badLine = openedOn;
                    return false;
                }
                const QChar q = text[i];
                if (q == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Line breaks inside quotes stay in the field but still count. In CR LF the CR is
                // passed over and the LF counts, so the pair adds one line, not two.
                if (q == u'\n' || (q == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')))
                    ++line;
                field += q;
                ++i;
            }
            atFieldStart = false;
            continue;
        }
        atFieldStart = false;
        if (c == u',') {
            endField();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            ++line;
            endRecord();
        } else {
            field += c;
            ++i;
        }
    }
    // Text without a final line end leaves its last record pending here. After a final line end
    // both are empty, and no extra record is added.
    if (!field.isEmpty() || !record.fields.isEmpty())
        endRecord();
    return true;
}

// A field this program wrote with a leading apostrophe so that spreadsheets
// take it as text (see csvField) comes back without it.
QString csvValue(const QStringList &fields, qsizetype column)
{
    // readCsv marks a column the table lacks with -1, and a row may be shorter than its heading
    // row; both read as an empty value.
    if (column < 0 || column >= fields.size())
        return QString();
    QString value = trimText(fields[column]);
    if (value.size() >= 2 && value[0] == u'\'' &&
        (value[1] == u'=' || value[1] == u'+' || value[1] == u'-' || value[1] == u'@'))
        value.remove(0, 1);
    return value;
}

// Settles the columns from the first row that has text, then makes a ListLine of each later row.
// The heading id,中文名,英文名 gives id column 0, title column 1 and English column 2. With no title
// heading, column 0 is the title and the first row is itself data.
ListReading readCsv(QStringView text, const QString &name)
{
    QList<CsvRecord> records;
    int badLine = 0;
    if (!parseCsv(text, records, badLine))
        return {{},
                name.isEmpty()
                    ? QStringLiteral("第 %1 行的引号没有配对，无法按 CSV 表格读取。").arg(badLine)
                    : QStringLiteral("“%1”第 %2 行的引号没有配对，无法按 CSV 表格读取。").arg(name).arg(badLine)};

    qsizetype first = 0;
    while (first < records.size() && trimText(records[first].fields.join(QString())).isEmpty())
        ++first;
    qsizetype titleColumn = 0;
    qsizetype idColumn = -1;
    qsizetype englishColumn = -1;
    qsizetype dateColumn = -1;
    if (first < records.size()) {
        const QStringList &head = records[first].fields;
        qsizetype chinese = -1, named = -1, title = -1;
        for (qsizetype c = 0; c < head.size(); ++c) {
            const QString h = trimText(head[c]).toCaseFolded();
            if (h == u"中文名" && chinese < 0)
                chinese = c;
            else if (h == u"片名" && named < 0)
                named = c;
            else if (h == u"title" && title < 0)
                title = c;
            else if (h == u"id" && idColumn < 0)
                idColumn = c;
            else if (h == u"英文名" && englishColumn < 0)
                englishColumn = c;
            else if (h == u"上映日期" && dateColumn < 0)
                dateColumn = c;
        }
        const qsizetype heading = chinese >= 0 ? chinese : named >= 0 ? named : title;
        // 中文名 wins over 片名, and 片名 over title, wherever they stand. An English heading alone is
        // enough too: titleColumn is then -1 and the lines carry only English titles.
        if (heading >= 0 || englishColumn >= 0) {
            titleColumn = heading;
            ++first; // the heading row is no title
        } else {
            // An id or date heading alone does not make a heading row, so columns noted from such
            // words are forgotten and the row is read as a title.
            idColumn = englishColumn = dateColumn = -1;
        }
    }

    ListReading reading;
    for (qsizetype r = first; r < records.size(); ++r) {
        const QStringList &fields = records[r].fields;
        ListLine line;
        bool cutEnglish = false;
        line.title = cutTitle(csvValue(fields, titleColumn), line.cut);
        line.englishTitle = cutTitle(csvValue(fields, englishColumn), cutEnglish);
        line.cut = line.cut || cutEnglish;
        if (line.title.isEmpty() && line.englishTitle.isEmpty())
            continue;
        const QString id = csvValue(fields, idColumn);
        // Only ASCII digits make an id. Values such as -5, 12a or 3.0 leave it at 0, and the row
        // is still taken for its titles.
        bool numeric = !id.isEmpty();
        for (QChar c : id)
            numeric = numeric && c >= u'0' && c <= u'9';
        line.id = numeric ? decimalValue(id) : 0;
        line.year = releaseYear(csvValue(fields, dateColumn));
        reading.lines.append(std::move(line));
    }
    if (reading.lines.isEmpty())
        return {{}, noTitlesMessage(name)};
    if (reading.lines.size() > kMaxListLines)
        return {{}, tooManyLinesMessage(reading.lines.size())};
    return reading;
}

// Spreadsheet programs run a cell that starts with =, +, - or @ as a
// formula; a title from the shop's server is text, so such a field gets an
// apostrophe before it, the spreadsheets' own mark for text.
QString csvField(QString value)
{
    if (!value.isEmpty() &&
        (value[0] == u'=' || value[0] == u'+' || value[0] == u'-' || value[0] == u'@' || value[0] == u'\t'))
        value.prepend(u'\'');
    // Tested after the apostrophe is added, and inner quotes are doubled before the outer pair
    // goes on: =A,"B" becomes '=A,"B" and then "'=A,""B""".
    const bool quote = value.contains(u',') || value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r') ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote)
        return value;
    value.replace(u'"', QStringLiteral("\"\""));
    return u'"' + value + u'"';
}

// "04.37" as the catalogue pads it is 4.37 to anyone reading the list.
QString sizeText(const QString &sizeGb)
{
    QString s = trimText(sizeGb);
    // A zero goes only when a digit follows it, so 00.70 becomes 0.70 and a single 0 stays.
    while (s.size() > 1 && s[0] == u'0' && s[1].isDigit())
        s.remove(0, 1);
    return s;
}

QString shownTitle(const FilmRecord &film)
{
    const QString chinese = withoutRecommendedMark(film.text(FilmField::ChineseName)).toString();
    return chinese.isEmpty() ? trimText(film.text(FilmField::EnglishName)) : chinese;
}

QByteArray withBom(const QString &text)
{
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace

QString decodeListBytes(QByteArrayView bytes, const QString &name, QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return QString();
    };
    const QString notText = QStringLiteral("“%1”不是文本文件，无法作为片单导入。").arg(name);
    const char *charset = nullptr;
    QByteArrayView body = bytes;
    // The marks are tested before the zero byte, because UTF-16 has a zero byte in each ASCII
    // character and would be refused by that test.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        charset = "UTF-8";
        body = bytes.sliced(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        charset = "UTF-16LE";
        body = bytes.sliced(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        charset = "UTF-16BE";
        body = bytes.sliced(2);
    } else if (bytes.contains('\0')) {
        // Text in UTF-8 or GB18030 never holds a zero byte; UTF-16 without
        // its byte-order mark is not read either.
        return fail(notText);
    }
    bool ok = false;
    QString text;
    if (charset) {
        text = decodeBytes(body, charset, &ok);
    } else {
        // UTF-8 is tried first because its strict byte patterns seldom fit text in another
        // encoding, while GB18030 would accept many UTF-8 sequences as different characters.
        text = decodeBytes(body, "UTF-8", &ok);
        if (!ok)
            text = decodeBytes(body, "GB18030", &ok);
    }
    if (!ok)
        return fail(
            QStringLiteral("无法识别“%1”的文字编码。请把它另存为 UTF-8 或 GB18030 编码的文本后再导入。").arg(name));
    // This has to come before the binary test, which would refuse the whole text over this one
    // control character.
    if (text.endsWith(QChar(0x1A))) // the end mark of old DOS editors
        text.chop(1);
    if (holdsBinary(text))
        return fail(notText);
    // A null string means failure to the caller. Readable input with no text in it, such as a lone
    // byte-order mark, must come back empty but not null, so that readListBytes reports a list
    // without titles.
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

ListReading readListText(QStringView text)
{
    return readLines(text, QString());
}

ListReading readListCsv(QStringView text)
{
    return readCsv(text, QString());
}

ListReading readListBytes(QByteArrayView bytes, ListFileKind kind, const QString &name)
{
    if (bytes.size() > kMaxListFileBytes)
        return {{}, QStringLiteral("“%1”超过了 5 MB，不像是片单，请确认选对了文件。").arg(name)};
    if (bytes.isEmpty())
        return {{}, QStringLiteral("“%1”是空文件，没有可导入的片名。").arg(name)};
    QString error;
    const QString text = decodeListBytes(bytes, name, &error);
    if (text.isNull())
        return {{}, error};
    return kind == ListFileKind::Csv ? readCsv(text, name) : readLines(text, name);
}

ListFileKind listFileKindOf(const QString &path)
{
    return QFileInfo(path).suffix().compare(u"csv", Qt::CaseInsensitive) == 0 ? ListFileKind::Csv : ListFileKind::Text;
}

ListReading readListFile(const QString &path)
{
    const QString name = fileName(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("无法打开“%1”：%2").arg(name, file.errorString())};
    // Reading one byte past the limit tells a file that is too large without
    // reading all of it (and whatever its size said a moment ago).
    const QByteArray bytes = file.read(kMaxListFileBytes + 1);
    // A read that fails midway can still return the bytes it got, so without this test part of a
    // list could pass for the whole.
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("无法读取“%1”：%2").arg(name, file.errorString())};
    return readListBytes(bytes, listFileKindOf(path), name);
}

QByteArray selectionCsv(const FilmCatalogue &catalogue, const std::set<int> &ids)
{
    QString text;
    QStringList headings;
    for (QStringView h : kHeadings)
        headings << h.toString();
    text += headings.join(u',') + QStringLiteral("\r\n");
    for (int id : ids) {
        const FilmRecord *film = catalogue.find(id);
        if (!film)
            continue;
        const QStringList fields{QString::number(film->id),
                                 csvField(withoutRecommendedMark(film->text(FilmField::ChineseName)).toString()),
                                 csvField(trimText(film->text(FilmField::EnglishName))),
                                 csvField(trimText(film->text(FilmField::ReleaseDate))),
                                 csvField(trimText(film->text(FilmField::Format))),
                                 csvField(sizeText(film->sizeGb()))};
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return withBom(text);
}

QByteArray selectionText(const FilmCatalogue &catalogue, const std::set<int> &ids)
{
    QString text;
    for (int id : ids) {
        const FilmRecord *film = catalogue.find(id);
        if (!film)
            continue;
        const QString title = shownTitle(*film);
        if (title.isEmpty())
            continue;
        const int year = releaseYear(film->text(FilmField::ReleaseDate));
        // A year of 0 stands for no usable release date, and the title is then written without
        // brackets.
        text += (year ? QStringLiteral("%1 (%2)").arg(title).arg(year) : title) + QStringLiteral("\r\n");
    }
    return withBom(text);
}

QString proposedListFileName(const QDate &date, ListFileKind kind)
{
    return QStringLiteral("我的片单-%1.%2")
        .arg(date.toString(QStringLiteral("yyyyMMdd")),
             kind == ListFileKind::Csv ? QStringLiteral("csv") : QStringLiteral("txt"));
}

bool writeListFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // The steps stop at the first failure, so commit, which puts the new file in place of the old,
    // is reached only after every byte was accepted. Without a commit, QSaveFile discards its
    // temporary file when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法保存“%1”：%2").arg(fileName(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace corvala
