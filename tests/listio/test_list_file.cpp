// Film list files: the encodings and layouts a customer's list arrives in,
// the bad files that must be refused whole, the bytes of a saved selection,
// and a saved list read back against a generated catalogue.

#include "catalogue_gen.h"

#include "core/common/charset.h"
#include "core/selection/film_list_file.h"
#include "core/selection/list_import.h"
#include "core/selection/title_key.h"
#include "support/file_bytes.h"
#include "support/test_runner.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace corvala;
using namespace corvala::testing;

namespace {

// A reading's lines as "title|english|id|year", with "!" after a cut line.
QStringList summary(const ListReading &reading)
{
    QStringList out;
    // Values that a line lacks show as an empty text or 0, so a bare title reads "盗梦空间||0|0" and a
    // full CSV row reads "盗梦空间|Inception|1|2010".
    for (const ListLine &l : reading.lines)
        out << QStringLiteral("%1|%2|%3|%4%5").arg(l.title, l.englishTitle).arg(l.id).arg(l.year).arg(l.cut ? "!" : "");
    return out;
}

// Encodes the text first and then puts the mark in front as raw bytes, so the mark does not pass
// through the encoder. A failed encoding ends the run through qFatal, because QVERIFY can only
// return from a function without a result.
QByteArray encoded(const QString &text, const char *charset, const QByteArray &mark = {})
{
    bool ok = false;
    const QByteArray bytes = encodeText(text, charset, &ok);
    if (!ok)
        qFatal("test text cannot be encoded");
    return mark + bytes;
}

// Takes the fields as raw catalogue text, leading zeros and blanks included, so that the tests of
// the saved bytes can show what the writers tidy up.
FilmRecord film(int id, const QString &chinese, const QString &english, const QString &released, const QString &format,
                const QString &size)
{
    FilmRecord f;
    f.id = id;
    f.version = 1;
    f.setChineseName(chinese);
    f.setEnglishName(english);
    f.setReleaseDate(released);
    f.setFormat(format);
    f.setSizeGb(size);
    return f;
}

// The films carry what a writer has to handle: a recommended mark, an English name of one space, a
// Chinese date, sizes with leading zeros, a comma inside a name, and names that a spreadsheet
// would take for a formula. The expected bytes in the two saving tests depend on these exact
// values.
FilmCatalogue smallShop()
{
    FilmCatalogue c;
    c.insert(film(1, "【推荐】盗梦空间", "Inception", "2010-07-16", "1080P MKV DTS", "04.37"));
    c.insert(film(2, "霸王别姬", " ", "1993年1月1日", "720P", "012.5"));
    c.insert(film(3, "卧虎藏龙", "Crouching Tiger, Hidden Dragon", "2000-07-07", "1080P", "25.36"));
    c.insert(film(4, "=HYPERLINK(\"x\")", "-1", "", "1080P", "00.5"));
    return c;
}

} // namespace

class TestListFile : public QObject {
    Q_OBJECT
private slots:
    void pastedText();
    void refusedPastes_data();
    void refusedPastes();
    void csvLayouts_data();
    void csvLayouts();
    void filesInEachEncoding_data();
    void filesInEachEncoding();
    void badFiles_data();
    void badFiles();
    void savedCsvBytes();
    void savedTextBytes();
    void proposedFileName();
    void savingReplacesAtomicallyOrSaysWhy();
    void savedListsComeBack();
};

void TestListFile::pastedText()
{
    // Mixes CRLF, lone CR and lone LF with blank lines and outer spaces. The last line is 999
    // letters and an emoji of two UTF-16 units, 1001 units in all, so a plain cut at 1000 would
    // leave half of the emoji.
    const QString text = QStringLiteral("  盗梦空间  \r\n\r\n霸王别姬\r卧虎藏龙\n\n") + QString(1500, QChar(u'长')) +
                         u'\n' + QString(999, QChar(u'a')) + QStringLiteral("😀") + u'\n';
    const ListReading r = readListText(text);
    QVERIFY(r.ok());
    // Blank lines are dropped and outer spaces trimmed. The fourth line keeps 1000 of its 1500
    // characters and is flagged as cut; the fifth keeps 999, one less than the limit, so as not to
    // halve the emoji.
    QCOMPARE(summary(r),
             (QStringList{"盗梦空间||0|0", "霸王别姬||0|0", "卧虎藏龙||0|0", QString(1000, QChar(u'长')) + "||0|0!",
                          // The cut never splits a character outside the basic plane.
                          QString(999, QChar(u'a')) + "||0|0!"}));
    // Commas in a pasted list are part of titles.
    QCOMPARE(summary(readListText(u"Crouching Tiger, Hidden Dragon")),
             QStringList{"Crouching Tiger, Hidden Dragon||0|0"});
}

void TestListFile::refusedPastes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "没有可导入的片名：请粘贴片单，每行一个片名。";
    // The third line holds an ideographic space, U+3000, which has to count as blank just like the
    // ASCII space and the tab.
    QTest::newRow("blank lines") << " \r\n\t\n　\n"
                                 << "没有可导入的片名：请粘贴片单，每行一个片名。";
    // One line more than the limit. The message spells out 10001 and 10000, so a change of
    // kMaxListLines needs new text here as well.
    QTest::newRow("too many lines") << QString(QStringLiteral("片\n")).repeated(kMaxListLines + 1)
                                    << "片单有 10001 行，超过了 10000 行：请分成几份导入。";
}

void TestListFile::refusedPastes()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // A refused paste gives back no lines at all, not the ones read before the trouble; callers
    // can tell by the error text.
    const ListReading r = readListText(text);
    QCOMPARE(r.error, message);
    QVERIFY(r.lines.isEmpty());
}

void TestListFile::csvLayouts_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QStringList>("lines");
    // Neither cell of the first row is a column name, so that row is data. The first column gives
    // the title and the 2010 beside it is ignored, which leaves the year at 0.
    QTest::newRow("no heading: first column") << "盗梦空间,2010\n霸王别姬\n"
                                              << QStringList{"盗梦空间||0|0", "霸王别姬||0|0"};
    // The columns are found by name, not by position, and the year is taken from the start of the
    // date: 2010-07-16 gives 2010.
    QTest::newRow("heading 中文名 with id, english and date")
        << "id,英文名,中文名,上映日期\r\n1,Inception,盗梦空间,2010-07-16\r\n"
        << QStringList{"盗梦空间|Inception|1|2010"};
    // 序号 is the list's own numbering, not a catalogue id, so the id stays 0. Taking it as an id
    // could point the line at an unrelated film.
    QTest::newRow("heading 片名") << "序号,片名\n1,盗梦空间\n2,霸王别姬\n"
                                  << QStringList{"盗梦空间||0|0", "霸王别姬||0|0"};
    // Case does not matter in the heading, and the spaces around the title are trimmed. Neither
    // Rank nor Year fills a field here.
    QTest::newRow("heading title in any case") << "Rank,TITLE,Year\n1, Inception ,2010\n"
                                               << QStringList{"Inception||0|0"};
    // When both headings are there, 中文名 wins although 片名 stands to its left, so the title is 盗梦空间
    // and not A.
    QTest::newRow("中文名 before 片名") << "片名,中文名\nA,盗梦空间\n" << QStringList{"盗梦空间||0|0"};
    // A row without a Chinese title is kept as long as it has an English one; the title is then
    // empty.
    QTest::newRow("heading with english only") << "id,英文名\n7,Inception\n" << QStringList{"|Inception|7|0"};
    // Inside quotes a comma and a line break belong to the field, and a doubled quote stands for
    // one quote. The last title therefore spans two lines of the file but is one row.
    QTest::newRow("quoted fields") << "片名\n\"盗梦空间, 导演剪辑版\"\n\"他说\"\"你好\"\"\"\n\"两行\n标题\"\n"
                                   << QStringList{"盗梦空间, 导演剪辑版||0|0", "他说\"你好\"||0|0", "两行\n标题||0|0"};
    // A quote opens a quoted field only at the field's start. Here it follows a 5, so it is an
    // ordinary character and needs no partner.
    QTest::newRow("quote inside an unquoted field") << "片名\n5\"高清\n" << QStringList{"5\"高清||0|0"};
    // A row that holds just a comma has two empty cells and is skipped like a row with nothing in
    // it.
    QTest::newRow("CR line ends, blank rows")
        << "片名\r\r盗梦空间\r,\r霸王别姬\r" << QStringList{"盗梦空间||0|0", "霸王别姬||0|0"};
    QTest::newRow("no line end at the end") << "盗梦空间" << QStringList{"盗梦空间||0|0"};
    // The apostrophe is taken off only where it guards a formula-like text: '=1+1 becomes =1+1,
    // while 'abc keeps its own apostrophe.
    QTest::newRow("apostrophe of a saved formula-like title") << "中文名\n'=1+1\n'abc\n"
                                                              << QStringList{"=1+1||0|0", "'abc||0|0"};
    // An id that cannot be read as a number becomes 0 and does not cost the row its title.
    QTest::newRow("id that is no number") << "id,片名\nx1,盗梦空间\n" << QStringList{"盗梦空间||0|0"};
}

void TestListFile::csvLayouts()
{
    QFETCH(QString, csv);
    QFETCH(QStringList, lines);
    const ListReading r = readListCsv(csv);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(summary(r), lines);
}

void TestListFile::filesInEachEncoding_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    const QString txt = QStringLiteral("盗梦空间\r\n霸王別姬 (1993)\r\n");
    // The 年份 column is not read as a date, so the expected years stay 0 although the file gives
    // 2010 and 1993. The quoted comma checks that CSV parsing follows decoding in each charset.
    const QString csv = QStringLiteral("片名,年份\r\n盗梦空间,2010\r\n\"霸王別姬, 完整版\",1993\r\n");
    const QStringList txtLines{"盗梦空间||0|0", "霸王別姬 (1993)||0|0"};
    const QStringList csvLines{"盗梦空间||0|0", "霸王別姬, 完整版||0|0"};
    const struct {
        const char *name;
        const char *charset;
        // Bytes that go before the encoded text. Where it is empty, the reader has to tell the
        // encoding from the content alone.
        QByteArray mark;
    } encodings[] = {{"utf-8 with mark", "UTF-8", "\xEF\xBB\xBF"},
                     {"utf-8", "UTF-8", {}},
                     {"utf-16le with mark", "UTF-16LE", "\xFF\xFE"},
                     {"utf-16be with mark", "UTF-16BE", "\xFE\xFF"},
                     {"gb18030", "GB18030", {}}};
    for (const auto &e : encodings) {
        // Each encoding is tried as plain text and as CSV. The extension .CSV is in capitals
        // because the kind of file is taken from it without regard to case.
        QTest::addRow("%s txt", e.name) << "list.txt" << encoded(txt, e.charset, e.mark) << txtLines;
        QTest::addRow("%s csv", e.name) << "list.CSV" << encoded(csv, e.charset, e.mark) << csvLines;
    }
}

void TestListFile::filesInEachEncoding()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QVERIFY(writeBytes(path, bytes));
    const ListReading r = readListFile(path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(summary(r), lines);
}

void TestListFile::badFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "a.txt" << QByteArray() << "“a.txt”是空文件，没有可导入的片名。";
    // The file has three bytes but no characters after the mark, so it gets the message for a list
    // without titles and not the one for an empty file.
    QTest::newRow("mark only") << "a.txt" << QByteArray("\xEF\xBB\xBF") << "“a.txt”里没有片名。";
    QTest::newRow("blank csv") << "a.csv" << QByteArray(" ,\r\n,\r\n") << "“a.csv”里没有片名。";
    // Four Chinese characters of three bytes and a line feed make 13 bytes. The whole repeats that
    // fit never exceed the limit, and the one added always does.
    QTest::newRow("over 5 MB") << "big.txt" << QByteArray("盗梦空间\n").repeated(kMaxListFileBytes / 13 + 1)
                               << "“big.txt”超过了 5 MB，不像是片单，请确认选对了文件。";
    // The length is given because the bytes contain zeros, at which a QByteArray made from a plain
    // C string would end.
    QTest::newRow("picture") << "cover.txt" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                             << "“cover.txt”不是文本文件，无法作为片单导入。";
    // The literal is split after \x01 because d, e and f are hex digits and would otherwise be
    // read as part of the escape.
    QTest::newRow("control character") << "a.txt"
                                       << QByteArray("abc\x01"
                                                     "def\n")
                                       << "“a.txt”不是文本文件，无法作为片单导入。";
    // Eight bytes: the mark, then a, a zero character and b as 16-bit units. They decode without
    // error, so it is the zero character itself that marks the file as no text.
    QTest::newRow("utf-16 mark, zero characters") << "a.txt"
                                                  << QByteArray("\xFF\xFE"
                                                                "a\0\0\0b\0",
                                                                8)
                                                  << "“a.txt”不是文本文件，无法作为片单导入。";
    // The byte 0xFF cannot occur in UTF-8 or in GB18030, so neither reading succeeds and the user
    // is asked to save the file again.
    QTest::newRow("no known encoding")
        << "a.txt"
        << QByteArray("abc\x80\xFF"
                      "def")
        << "无法识别“a.txt”的文字编码。请把它另存为 UTF-8 或 GB18030 编码的文本后再导入。";
    // Five bytes: the mark, a whole unit for a, and one byte of the next unit. The odd byte is
    // refused instead of being dropped.
    QTest::newRow("utf-16 cut in a character")
        << "a.txt"
        << QByteArray("\xFF\xFE"
                      "a\0b",
                      5)
        << "无法识别“a.txt”的文字编码。请把它另存为 UTF-8 或 GB18030 编码的文本后再导入。";
    QTest::newRow("quote left open") << "a.csv" << QByteArray("片名\r\n盗梦空间\r\n\"霸王别姬\r\n卧虎藏龙\r\n")
                                     << "“a.csv”第 3 行的引号没有配对，无法按 CSV 表格读取。";
}

void TestListFile::badFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QVERIFY(writeBytes(path, bytes));
    const ListReading r = readListFile(path);
    // The whole message is compared, so it has to name the file without its folder; the temporary
    // path must not show up.
    QCOMPARE(r.error, message);
    QVERIFY(r.lines.isEmpty());
}

void TestListFile::savedCsvBytes()
{
    // Film 1 loses its recommended mark, and 04.37 becomes 4.37. Film 2's blank English name
    // becomes an empty cell, while its date stays as written. Film 4's name first gets an
    // apostrophe and is then quoted, with its own quotes doubled.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "id,中文名,英文名,上映日期,格式,容量(G)\r\n"
                                "1,盗梦空间,Inception,2010-07-16,1080P MKV DTS,4.37\r\n"
                                "2,霸王别姬,,1993年1月1日,720P,12.5\r\n"
                                "3,卧虎藏龙,\"Crouching Tiger, Hidden Dragon\",2000-07-07,1080P,25.36\r\n"
                                "4,\"'=HYPERLINK(\"\"x\"\")\",'-1,,1080P,0.5\r\n";
    // No film has the id 99; it leaves no row and no error.
    const QByteArray bytes = selectionCsv(smallShop(), {1, 2, 3, 4, 99});
    QCOMPARE(bytes, expected);
    // The apostrophes are the spreadsheets' text mark, not part of the titles.
    const ListReading back = readListBytes(bytes, ListFileKind::Csv, QStringLiteral("x.csv"));
    QCOMPARE(summary(back),
             (QStringList{"盗梦空间|Inception|1|2010", "霸王别姬||2|1993",
                          "卧虎藏龙|Crouching Tiger, Hidden Dragon|3|2000", "=HYPERLINK(\"x\")|-1|4|0"}));
}

void TestListFile::savedTextBytes()
{
    // The text form has no quoting and no apostrophes. The year is left out, brackets included,
    // where the film has no date, as with film 4.
    QCOMPARE(selectionText(smallShop(), {1, 2, 3, 4, 99}), QByteArray("\xEF\xBB\xBF"
                                                                      "盗梦空间 (2010)\r\n"
                                                                      "霸王别姬 (1993)\r\n"
                                                                      "卧虎藏龙 (2000)\r\n"
                                                                      "=HYPERLINK(\"x\")\r\n"));
    // An empty selection still produces the mark, so the result is not an empty array.
    QCOMPARE(selectionText(smallShop(), {}), QByteArray("\xEF\xBB\xBF"));
}

void TestListFile::proposedFileName()
{
    QCOMPARE(proposedListFileName(QDate(2024, 1, 5), ListFileKind::Csv), QStringLiteral("我的片单-20240105.csv"));
    QCOMPARE(proposedListFileName(QDate(2024, 12, 31), ListFileKind::Text), QStringLiteral("我的片单-20241231.txt"));
    // Only the last extension counts, in any case: .CSV is a table, while list.csv.txt is plain
    // text.
    QCOMPARE(listFileKindOf(QStringLiteral("/tmp/我的片单-20240105.CSV")), ListFileKind::Csv);
    QCOMPARE(listFileKindOf(QStringLiteral("/tmp/list.csv.txt")), ListFileKind::Text);
}

void TestListFile::savingReplacesAtomicallyOrSaysWhy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("我的片单-20240105.csv"));
    // The file exists beforehand, so the save has to replace it and not just create it.
    QVERIFY(writeBytes(path, "old"));
    QString error;
    QVERIFY(writeListFile(path, "new bytes", &error));
    QCOMPARE(readBytes(path), QByteArray("new bytes"));
    // Listing the folder shows that no temporary file is left beside the saved one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"我的片单-20240105.csv"});

    const QString nowhere = dir.filePath(QStringLiteral("missing-folder/list.csv"));
    QVERIFY(!writeListFile(nowhere, "x", &error));
    // Only the start is compared, because the reason after the colon may differ from system to
    // system.
    QVERIFY2(error.startsWith(QStringLiteral("无法保存“list.csv”：")), qPrintable(error));
    QVERIFY(!QFile::exists(nowhere));
}

// A saved list read back against the catalogue it came from. CSV: every row
// is the same film, sure. Text: the same film, sure, for every title whose
// title and year no other film shares; the others come back likely with the
// film among the candidates.
void TestListFile::savedListsComeBack()
{
    bench::CatalogueGenOptions options;
    options.films = 3000;
    FilmCatalogue catalogue = bench::generateCatalogue(options);
    std::set<int> ticked;
    // Counts all films and ticks each one whose count divides by 4, a quarter of the catalogue
    // spread over its whole range.
    int n = 0;
    for (const auto &[id, f] : catalogue)
        if (n++ % 4 == 0)
            ticked.insert(id);
    // A few films the shop also has in 4K: same title, same year, both
    // ticked, so that a text list cannot tell them apart.
    std::vector<FilmRecord> copies;
    // Copies the ticked films at positions 0, 20, 40, 60 and 80. The step also runs after the
    // fifth copy, to position 100, so at least 100 films must be ticked or the iterator would pass
    // the end.
    for (auto it = ticked.begin(); copies.size() < 5; std::advance(it, 20)) {
        FilmRecord copy = *catalogue.find(*it);
        copy.id = 1000000 + int(copies.size());
        copy.setFormat(QStringLiteral("2160P 4K"));
        copies.push_back(copy);
    }
    // The copies go in after the walk above, so that their ids do not join the set while it is
    // being walked.
    for (const FilmRecord &copy : copies) {
        catalogue.insert(copy);
        ticked.insert(copy.id);
    }
    // Built after the copies are in the catalogue, since they have to be among the films it
    // matches against.
    const ListMatcher matcher(catalogue);

    const ListReading csv = readListBytes(selectionCsv(catalogue, ticked), ListFileKind::Csv, QStringLiteral("x.csv"));
    QVERIFY2(csv.ok(), qPrintable(csv.error));
    std::set<int> back;
    for (const LineMatch &m : matcher.matchAll(csv.lines)) {
        QCOMPARE(m.certainty, MatchCertainty::Sure);
        QCOMPARE(m.route, MatchRoute::Id);
        back.insert(m.proposedFilm());
    }
    QCOMPARE(back, ticked);

    // Counts films by normalised title and year over the whole catalogue, not just the ticked
    // ones, because an unticked film of the same title and year makes a line just as ambiguous.
    std::map<std::pair<QString, int>, int> sameTitleAndYear;
    for (const auto &[id, f] : catalogue)
        ++sameTitleAndYear[{titleKey(withoutRecommendedMark(f.chineseName())).text, releaseYear(f.releaseDate())}];
    const ListReading text =
        readListBytes(selectionText(catalogue, ticked), ListFileKind::Text, QStringLiteral("x.txt"));
    QVERIFY2(text.ok(), qPrintable(text.error));
    const QList<LineMatch> matches = matcher.matchAll(text.lines);
    // One match for each ticked film; the loop below walks both in step and would run past the end
    // of the set otherwise.
    QCOMPARE(matches.size(), qsizetype(ticked.size()));
    int shared = 0;
    // The set runs in ascending id, the order in which the text was written, so the n-th match
    // belongs to the n-th id.
    auto id = ticked.begin();
    for (const LineMatch &m : matches) {
        const FilmRecord &f = *catalogue.find(*id++);
        const int sharing =
            sameTitleAndYear[{titleKey(withoutRecommendedMark(f.chineseName())).text, releaseYear(f.releaseDate())}];
        if (sharing == 1) {
            QCOMPARE(m.certainty, MatchCertainty::Sure);
            QCOMPARE(m.proposedFilm(), f.id);
        } else {
            ++shared;
            QCOMPARE(m.certainty, MatchCertainty::Likely);
            // The films of the line's year come first, this one among them.
            QVERIFY(m.films.mid(0, sharing).contains(f.id));
        }
    }
    // Both kinds were seen.
    QVERIFY(shared >= 10);
    // The five copies and their five originals give at least ten shared lines. The upper limit
    // makes sure that most lines still test the unambiguous case.
    QVERIFY(shared < int(matches.size()) / 2);
}

CORVALA_TEST_CLASS(TestListFile)
CORVALA_TEST_GUILESS_MAIN(TestListFile)

#include "test_list_file.moc"
