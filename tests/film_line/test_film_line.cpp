/*
 * Checks how a film line of 14 or 15 columns separated by bars becomes a FilmRecord and is written
 * back, and how records and their id lists behave in memory. The line tests feed text from line()
 * to parseFilmLine and compare the fields, or pass the record on to formatFilmLine and read the
 * result again. The other tests change texts inside a record's shared block, use FilmCatalogue as
 * a map ordered by id, and hold RelatedIds against a std::set of the same numbers.
 */
#include "core/catalogue/film_line.h"
#include "core/catalogue/film_record.h"
#include "core/common/charset.h"
#include "core/common/text_rules.h"
#include "support/test_runner.h"

#include <QTest>
#include <memory>
#include <vector>

using namespace corvala;

// QTest's tables carry their values through Qt's meta-type system, so a set has to be known there
// before it can be a column.
Q_DECLARE_METATYPE(std::set<int>)

namespace {

// Builds a film line from its columns, so that each table row states only
// what differs from an ordinary film.
QString line(std::initializer_list<QString> replaced, int columns = 15)
{
    QStringList fields = {"1001",
                          QStringLiteral("动作"),
                          "The Film",
                          QStringLiteral("电影"),
                          "7.5",
                          "88",
                          "2020-01-01",
                          "14.37",
                          QStringLiteral("1080P MKV DTS"),
                          QStringLiteral("中英"),
                          "2026-12-01",
                          "r",
                          "3,17,42",
                          "1",
                          "5"};
    int i = 0;
    for (const QString &value : replaced) {
        // "=" keeps the ordinary value and anything else, an empty text included, replaces it:
        // line({"=", "=", ""}) changes just the English title. No more than 15 values may be
        // given, since i indexes the 15 fields directly.
        if (value != QLatin1String("="))
            fields[i] = value;
        ++i;
    }
    // Columns are cut from the end: 14 drops the version, 13 the name-cell flag as well.
    return fields.mid(0, columns).join(u'|');
}

} // namespace

// The class has no data members, so its tests pass nothing on to each other and can run singly.
class TestFilmLine : public QObject {
    Q_OBJECT
private slots:
    void newRecordDefaults();
    void oneTextChanged_data();
    void oneTextChanged();
    void parsing_data();
    void parsing();
    void rejectedLines_data();
    void rejectedLines();
    void allColumnsInTheirFields();
    void firstFileLineWithUtf8Mark();
    void roundTrip_data();
    void roundTrip();
    void formattedColumns();
    void serverRowFields();
    void catalogueKeepsFirstRecord();
    void catalogueOrderAndAccess();
    void relatedIdsActAsASet_data();
    void relatedIdsActAsASet();
};

void TestFilmLine::newRecordDefaults()
{
    const FilmRecord film;
    QCOMPARE(film.id, 0);
    QCOMPARE(film.version, 0);
    QVERIFY(film.englishName().isEmpty());
    QCOMPARE(film.star.starVersion, 0);
    QVERIFY(film.star.starText.isEmpty());
    // Of the flags checked here, visible alone starts at 1, so a new record is shown unless
    // something hides it.
    QCOMPARE(film.visible, 1);
    QCOMPARE(film.watched, 0);
    QCOMPARE(film.selected, 0);
    QCOMPARE(film.highlighted, 0);
    QCOMPARE(film.nameCellFlag, 0);
    QVERIFY(film.relatedIds.empty());
}

// A film's texts share one block: changing one must leave the other ten as
// they were, whatever the new text's length or where it comes from, and a
// text handed out before keeps its value after the change and after the
// film is gone.
void TestFilmLine::oneTextChanged_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("fromField");  // -1: value; else the film's own text of that field
    QTest::addColumn<int>("longField");  // -1, or a field whose text starts 65 536 units long
    QTest::addColumn<int>("blockUnits"); // 0, or value padded so the block takes that many units
    const QString longer = QString(300, u'长');
    for (int f = 0; f < int(kFilmFieldCount); ++f) {
        const QByteArray name = QByteArray::number(f);
        QTest::newRow(name + " longer") << f << longer << -1 << -1 << 0;
        QTest::newRow(name + " emptied") << f << QString() << -1 << -1 << 0;
        QTest::newRow(name + " with a NUL inside") << f << QStringLiteral("a\u0000b") << -1 << -1 << 0;
        // The source wraps round, so the last field takes its text from field 0. As the test
        // leaves the first and last texts empty, the last two fields are here given an empty text
        // taken from the record itself.
        QTest::newRow(name + " from the next field") << f << QString() << int((f + 1) % kFilmFieldCount) << -1 << 0;
    }
    // Texts too long for where a block's texts end to fit 16 bits: going
    // there, staying there and coming back, and both sides of the edge.
    const QString huge = QString(0x10000, u'长');
    // The first field, one inside and the last: a change at 0 moves the texts behind it, while one
    // at 10 has none behind it.
    for (int f : {0, 2, 10}) {
        const QByteArray name = QByteArray::number(f);
        QTest::newRow(name + " made 65 536 long") << f << huge << -1 << -1 << 0;
        // The long text sits three fields further on, wrapping round: beside field 10 it is field
        // 2, since 13 % 11 = 2. It thus lies behind the changed field in some rows and before it
        // in others.
        QTest::newRow(name + " changed beside a long text")
            << f << QStringLiteral("短") << -1 << int((f + 3) % kFilmFieldCount) << 0;
        QTest::newRow(name + " long text shortened") << f << QStringLiteral("短") << -1 << f << 0;
        QTest::newRow(name + " from the long text")
            << f << QString() << int((f + 3) % kFilmFieldCount) << int((f + 3) % kFilmFieldCount) << 0;
        // The empty value is a placeholder; the test works out a text that brings the whole block
        // to the size in the last column.
        QTest::newRow(name + " block one unit short of the edge") << f << QString() << -1 << -1 << 0xFFFE;
        QTest::newRow(name + " block at the edge") << f << QString() << -1 << -1 << 0xFFFF;
    }
}

void TestFilmLine::oneTextChanged()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(int, fromField);
    QFETCH(int, longField);
    QFETCH(int, blockUnits);

    // The first and the last text empty, as many films' are.
    QStringView texts[kFilmFieldCount];
    QStringList owned;
    for (int f = 0; f < int(kFilmFieldCount); ++f)
        owned << (f == 0 || f == int(kFilmFieldCount) - 1 ? QString() : QStringLiteral("字段%1").arg(f));
    if (longField >= 0)
        owned[longField] = QString(0x10000, u'长');
    // Kept apart because owned[field] is overwritten later, when the expected record is built.
    const QString initial = owned[field];
    // The views point into the strings of owned, so they are taken after the long text has been
    // put in and are taken again below once owned changes.
    for (int f = 0; f < int(kFilmFieldCount); ++f)
        texts[f] = owned[f];
    if (fromField >= 0)
        value = owned[fromField];
    if (blockUnits > 0) {
        // Each non-empty text takes its units and a '\0'.
        qsizetype others = 0;
        for (int f = 0; f < int(kFilmFieldCount); ++f)
            if (f != field && !owned[f].isEmpty())
                others += owned[f].size() + 1;
        // The 1 is the value's own '\0'. For field 0 and 0xFFFE, nine other texts of three units
        // take 9 * 4 = 36, so the value gets 65534 - 36 - 1 = 65497 units and the block holds
        // 65534 in all. For field 2 one text fewer counts, which makes 32 and a value of 65501.
        value = QString(blockUnits - others - 1, u'x');
    }
    auto film = std::make_unique<FilmRecord>();
    film->setTexts(texts);
    const QString before = film->textString(FilmField(field));

    // The text passed in lies in the very block that is being changed, so setText may not give
    // that block up before it has copied the text.
    if (fromField >= 0)
        film->setText(FilmField(field), film->text(FilmField(fromField))); // a view into the old block
    else
        film->setText(FilmField(field), value);

    for (int f = 0; f < int(kFilmFieldCount); ++f) {
        const QString expected = f == field ? value : owned[f];
        QCOMPARE(film->text(FilmField(f)).toString(), expected);
        QCOMPARE(film->textString(FilmField(f)), expected);
    }
    // The same eleven texts set in one go must equal the record changed step by step, so equality
    // may depend on the texts alone and not on how the block came about.
    FilmRecord built;
    owned[field] = value;
    for (int f = 0; f < int(kFilmFieldCount); ++f)
        texts[f] = owned[f];
    built.setTexts(texts);
    QVERIFY(built == *film);
    // Equality must also notice a single differing text. The neighbouring field never holds a lone
    // x, so this change is sure to make the two records unequal.
    built.setText(FilmField((field + 1) % kFilmFieldCount), u"x");
    QVERIFY(!(built == *film));

    const QString kept = film->textString(FilmField(field));
    // The record goes before the comparisons, so both strings have to hold their text by
    // themselves: before was handed out ahead of the change, kept after it.
    film.reset();
    QCOMPARE(before, initial);
    QCOMPARE(kept, value);
    // Qt's own strings are terminated; one handed out of the block is too.
    if (!kept.isEmpty())
        QCOMPARE(kept.utf16()[kept.size()], u'\0');
}

void TestFilmLine::parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("englishName");
    QTest::addColumn<QString>("chineseName");
    QTest::addColumn<QString>("sizeGb");
    QTest::addColumn<std::set<int>>("relatedIds");
    QTest::addColumn<int>("nameCellFlag");

    const std::set<int> related{3, 17, 42};
    QTest::newRow("15 columns") << line({}) << 15 << 1001 << 5 << "The Film" << QStringLiteral("电影") << "14.37"
                                << related << 1;
    // Without a version column the version is 1, not the 0 of a new record.
    QTest::newRow("14 columns get version 1")
        << line({}, 14) << 14 << 1001 << 1 << "The Film" << QStringLiteral("电影") << "14.37" << related << 1;
    // The mark stands directly before the id, so unless it is removed the first column does not
    // begin with a digit.
    QTest::newRow("line end and byte-order mark")
        << QStringLiteral("\uFEFF") + line({}) + "\r\n"
        << 15 << 1001 << 5 << "The Film" << QStringLiteral("电影") << "14.37" << related << 1;
    // Just an empty title is replaced by one space; the next row shows that titles already made of
    // spaces keep their length.
    QTest::newRow("empty titles become one space") << line({"=", "=", "", ""}) << 15 << 1001 << 5 << " "
                                                   << " "
                                                   << "14.37" << related << 1;
    QTest::newRow("titles of spaces stay") << line({"=", "=", "  ", "   "}) << 15 << 1001 << 5 << "  "
                                           << "   "
                                           << "14.37" << related << 1;
    // A size shorter than five characters gets one 0 in front, not as many as would fill it up:
    // 4.37 becomes 04.37 and 9.1 becomes 09.1, still four characters long.
    QTest::newRow("size of four characters padded")
        << line({"=", "=", "=", "=", "=", "=", "=", "4.37"}) << 15 << 1001 << 5 << "The Film" << QStringLiteral("电影")
        << "04.37" << related << 1;
    QTest::newRow("size of three characters padded")
        << line({"=", "=", "=", "=", "=", "=", "=", "9.1"}) << 15 << 1001 << 5 << "The Film" << QStringLiteral("电影")
        << "09.1" << related << 1;
    QTest::newRow("size of five characters kept")
        << line({"=", "=", "=", "=", "=", "=", "=", "25.36"}) << 15 << 1001 << 5 << "The Film" << QStringLiteral("电影")
        << "25.36" << related << 1;
    QTest::newRow("empty size padded") << line({"=", "=", "=", "=", "=", "=", "=", ""}) << 15 << 1001 << 5 << "The Film"
                                       << QStringLiteral("电影") << "0" << related << 1;
    // Reading a number stops at the first character that does not fit, and a text without one
    // gives 0: 77x is 77 and abc is 0. The list is split at its commas into 5, 8 and an empty
    // piece after the last comma, and that piece counts as 0, hence {0, 5, 8}.
    QTest::newRow("numbers by the leading-integer rule")
        << line({" 77x", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", " 5 , 8,", "abc", "-3"}) << 15 << 77
        << -3 << "The Film" << QStringLiteral("电影") << "14.37" << std::set<int>{0, 5, 8} << 0;
    // An entirely empty column means no ids at all, unlike the empty piece after a comma, which
    // gives 0.
    QTest::newRow("no related films") << line({"=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", ""}) << 15
                                      << 1001 << 5 << "The Film" << QStringLiteral("电影") << "14.37" << std::set<int>{}
                                      << 1;
    QTest::newRow("space at the line's ends trimmed") << "  " + line({}) + " \t" << 15 << 1001 << 5 << "The Film"
                                                      << QStringLiteral("电影") << "14.37" << related << 1;
}

void TestFilmLine::parsing()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    const auto film = parseFilmLine(text, columns);
    QVERIFY(film.has_value());
    QTEST(film->id, "id");
    QTEST(film->version, "version");
    QTEST(film->englishName(), "englishName");
    QTEST(film->chineseName(), "chineseName");
    QTEST(film->sizeGb(), "sizeGb");
    QTEST(film->relatedIds.toSet(), "relatedIds");
    QTEST(film->nameCellFlag, "nameCellFlag");
    // None of these has a column in the line, so a parsed film must show the defaults of a new
    // record.
    QCOMPARE(film->visible, 1);
    QCOMPARE(film->watched, 0);
    QCOMPARE(film->selected, 0);
    QCOMPARE(film->highlighted, 0);
    QCOMPARE(film->star, StarRecord{});
}

void TestFilmLine::rejectedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    // Bars cannot be escaped, so a bar in a title shifts the columns after it. The line is refused
    // as a whole instead of being read with its fields displaced.
    QTest::newRow("title containing a bar gives 16 fields") << line({"=", "=", "The|Film"}) << 15;
    QTest::newRow("14 fields in a 15-column file") << line({}, 14) << 15;
    QTest::newRow("15 fields in a 14-column file") << line({}) << 14;
    QTest::newRow("empty line") << "" << 15;
    QTest::newRow("line end only") << "\r\n" << 15;
    // The first 40 characters end inside the size, after the 14 of 14.37, which leaves 8 fields.
    QTest::newRow("piece of a long line") << line({}).left(40) << 15;
    // The 13 fields do match the stated count here; it is the count itself that is refused.
    QTest::newRow("unsupported column count") << line({}, 13) << 13;
}

void TestFilmLine::rejectedLines()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QVERIFY(!parseFilmLine(text, columns).has_value());
}

void TestFilmLine::allColumnsInTheirFields()
{
    // From the second column on, each value contains its column's index, so two swapped fields
    // show at once. The size has five characters and is therefore not padded.
    const auto film = parseFilmLine(QStringLiteral("7|c1|e2|z3|i4|p5|d6|s7.00|f8|t9|u10|r11|12|13|14"), 15);
    QVERIFY(film.has_value());
    QCOMPARE(film->id, 7);
    QCOMPARE(film->category(), "c1");
    QCOMPARE(film->englishName(), "e2");
    QCOMPARE(film->chineseName(), "z3");
    QCOMPARE(film->imdbScore(), "i4");
    QCOMPARE(film->popularity(), "p5");
    QCOMPARE(film->releaseDate(), "d6");
    QCOMPARE(film->sizeGb(), "s7.00");
    QCOMPARE(film->format(), "f8");
    QCOMPARE(film->subtitles(), "t9");
    QCOMPARE(film->updateDate(), "u10");
    QCOMPARE(film->reservedText(), "r11");
    QCOMPARE(film->relatedIds, std::set<int>{12});
    QCOMPARE(film->nameCellFlag, 13);
    QCOMPARE(film->version, 14);
}

void TestFilmLine::firstFileLineWithUtf8Mark()
{
    // A cache file's first line as read from disk: UTF-8 mark, UTF-8 text, CR LF.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + line({"2001"}).toUtf8() + "\r\n";
    bool ok = false;
    // It does not matter to the test whether decodeBytes or parseFilmLine drops the mark; together
    // they must leave 2001 readable as the id.
    const QString text = decodeBytes(bytes, "UTF-8", &ok);
    QVERIFY(ok);
    const auto film = parseFilmLine(text, 15);
    QVERIFY(film.has_value());
    QCOMPARE(film->id, 2001);
    QCOMPARE(film->chineseName(), QStringLiteral("电影"));
}

void TestFilmLine::roundTrip_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("rereadSize");
    QTest::newRow("ordinary line unchanged") << line({}) << 15 << line({}) + "\n"
                                             << "14.37";
    // The line is written with its version, so a 14-column line comes back as one of 15 columns
    // ending in |1.
    QTest::newRow("old line gains version 1") << line({}, 14) << 14 << line({}, 14) + "|1\n"
                                              << "14.37";
    QTest::newRow("empty english title written as a space")
        << line({"=", "=", ""}) << 15 << line({"=", "=", " "}) + "\n"
        << "14.37";
    QTest::newRow("short size written padded") << line({"=", "=", "=", "=", "=", "=", "=", "9.1"}) << 15
                                               << line({"=", "=", "=", "=", "=", "=", "=", "09.1"}) + "\n"
                                               << "09.1";
    QTest::newRow("empty size padded once")
        << line({"=", "=", "=", "=", "=", "=", "=", ""}) << 15 << line({"=", "=", "=", "=", "=", "=", "=", "0"}) + "\n"
        << "0";
    // 0.5 already begins with a 0 and still gets another, while 00.5 read back gets none. A test
    // for one leading zero would therefore not be enough to tell a padded size.
    QTest::newRow("size below one padded once") << line({"=", "=", "=", "=", "=", "=", "=", "0.5"}) << 15
                                                << line({"=", "=", "=", "=", "=", "=", "=", "00.5"}) + "\n"
                                                << "00.5";
    // The ids are held as a set, so they are written in ascending order, without blanks and with
    // the repeated 3 just once.
    QTest::newRow("id list normalised")
        << line({"=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", " 42,3 ,17,3"}) << 15
        << line({"=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "3,17,42"}) + "\n"
        << "14.37";
    QTest::newRow("empty id list stays empty")
        << line({"=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", ""}) << 15
        << line({"=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", ""}) + "\n"
        << "14.37";
    QTest::newRow("negative numbers")
        << line({"-4", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "-9,-2", "-1", "-6"}) << 15
        << line({"-4", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "-9,-2", "-1", "-6"}) + "\n"
        << "14.37";
}

void TestFilmLine::roundTrip()
{
    QFETCH(QString, input);
    QFETCH(int, columns);
    QFETCH(QString, written);
    QFETCH(QString, rereadSize);
    const auto first = parseFilmLine(input, columns);
    QVERIFY(first.has_value());
    // The written line has 15 columns whatever the input had, so it is read back with 15 below.
    const QString text = formatFilmLine(*first);
    QCOMPARE(text, written);
    // Writing never pads, and reading does not pad a size padded before, so
    // "9.1" is held, written and read again as "09.1".
    auto second = parseFilmLine(text, 15);
    QVERIFY(second.has_value());
    QCOMPARE(second->sizeGb(), rereadSize);
    // When the size comes through unchanged, a second writing must give the same bytes, so saving
    // a file again and again does not alter its lines.
    if (rereadSize == first->sizeGb())
        QCOMPARE(formatFilmLine(*second).toUtf8(), written.toUtf8());
    // The size was compared on its own above; putting the first one back lets this comparison
    // judge all the other fields.
    second->setSizeGb(first->sizeGb());
    QCOMPARE(*second, *first);
}

void TestFilmLine::formattedColumns()
{
    FilmRecord film;
    film.id = 12;
    film.setCategory("c");
    film.setEnglishName("e");
    film.setChineseName(QStringLiteral("【推荐】中"));
    film.setImdbScore("8.1");
    film.setPopularity("50");
    film.setReleaseDate("2001");
    film.setSizeGb("123.45");
    film.setFormat("f");
    film.setSubtitles("s");
    film.setUpdateDate("u");
    film.setReservedText("");
    film.relatedIds = {9, 2};
    film.nameCellFlag = 2;
    film.version = 33;
    // Flags and the star text belong to the running program, not the line.
    film.star = {4, "star"};
    // Each of these differs from its default, so any of them finding its way into the line would
    // change the expected text.
    film.watched = 1;
    film.selected = 1;
    film.highlighted = 1;
    film.visible = 0;
    QCOMPARE(formatFilmLine(film), QStringLiteral("12|c|e|【推荐】中|8.1|50|2001|123.45|f|s|u||2,9|2|33\n"));
    // The titles stay empty here: the space for an empty title is put in when a line is read, not
    // when one is written. The bars still mark out all 15 columns, with 0 for the id, the flag and
    // the version.
    QCOMPARE(formatFilmLine(FilmRecord{}), QStringLiteral("0|||||||||||||0|0\n"));
}

void TestFilmLine::serverRowFields()
{
    // Server rows arrive already split and untrimmed.
    const QStringList fields = line({" 55"}).split(u'|');
    const auto film = filmFromFields(fields);
    QVERIFY(film.has_value());
    // The blank before 55 was not trimmed away beforehand, so the number rule itself has to pass
    // over it.
    QCOMPARE(film->id, 55);
    QCOMPARE(film->version, 5);
    // There is no column count to pass here, so the number of fields has to decide: 13 is too few
    // and 16 too many.
    QVERIFY(!filmFromFields(fields.mid(0, 13)).has_value());
    QVERIFY(!filmFromFields(fields + QStringList{"extra"}).has_value());
}

void TestFilmLine::catalogueKeepsFirstRecord()
{
    FilmCatalogue catalogue;
    const auto first = parseFilmLine(line({"8", "=", "First"}), 15);
    const auto second = parseFilmLine(line({"8", "=", "Second"}), 15);
    QVERIFY(first && second);
    QVERIFY(catalogue.insert(*first));
    QVERIFY(!catalogue.insert(*second));
    FilmRecord moved = *second;
    // The moving insert has to keep the same rule as the copying one: an id already present is
    // refused, and the stored record stays as it was.
    QVERIFY(!catalogue.insert(std::move(moved)));
    QCOMPARE(catalogue.size(), std::size_t(1));
    QCOMPARE(catalogue.find(8)->englishName(), "First");
}

void TestFilmLine::catalogueOrderAndAccess()
{
    FilmCatalogue catalogue;
    QVERIFY(catalogue.empty());
    // The ids go in unsorted and with a negative one, so the ascending order checked below has to
    // come from the catalogue.
    for (int id : {42, -1, 7, 1000}) {
        FilmRecord film;
        film.id = id;
        QVERIFY(catalogue.insert(std::move(film)));
    }
    std::vector<int> order;
    for (const auto &[id, film] : catalogue) {
        // The key and the id inside the record must agree, as the catalogue takes the key from the
        // record it is given.
        QCOMPARE(film.id, id);
        order.push_back(id);
    }
    QCOMPARE(order, (std::vector<int>{-1, 7, 42, 1000}));
    QCOMPARE(catalogue.ids(), (std::set<int>{-1, 7, 42, 1000}));

    QVERIFY(catalogue.contains(7));
    QVERIFY(!catalogue.contains(8));
    QCOMPARE(catalogue.find(8), nullptr);
    // find gives a pointer to the stored record and not to a copy, so the change can be seen
    // through the const view as well.
    catalogue.find(7)->watched = 1;
    const FilmCatalogue &view = catalogue;
    QCOMPARE(view.find(7)->watched, 1);

    // The result tells whether something was removed, so the second call for the same id returns
    // false and does no harm.
    QVERIFY(catalogue.erase(7));
    QVERIFY(!catalogue.erase(7));
    QVERIFY(!catalogue.contains(7));
    // After erasing, the id is free again for a new record.
    FilmRecord again;
    again.id = 7;
    again.setEnglishName("again");
    QVERIFY(catalogue.insert(again));
    QCOMPARE(catalogue.find(7)->englishName(), "again");

    catalogue.clear();
    QVERIFY(catalogue.empty());
    QCOMPARE(catalogue.size(), std::size_t(0));
}

CORVALA_TEST_CLASS(TestFilmLine)
CORVALA_TEST_GUILESS_MAIN(TestFilmLine)
// A film's related ids are kept in a compact block; whichever way they are
// built, they must read as the std::set of the same ids would.
void TestFilmLine::relatedIdsActAsASet_data()
{
    QTest::addColumn<std::vector<int>>("ids");
    QTest::newRow("none") << std::vector<int>{};
    QTest::newRow("one") << std::vector<int>{7};
    QTest::newRow("ascending") << std::vector<int>{1, 2, 30};
    // Ends as {1, 2, 30}, so size() must give 3 for the five numbers handed in.
    QTest::newRow("descending with repeats") << std::vector<int>{30, 30, 2, 1, 2};
    // Holds both ends of the int range. The smallest is written as a subtraction because
    // 2147483648 by itself does not fit an int.
    QTest::newRow("negative and zero") << std::vector<int>{0, -5, 2147483647, -2147483647 - 1, 0};
    // Since 37 and 41 have no common factor, the values run through 0 to 40 out of order,
    // beginning 0, 37, 33, 29. A hundred steps make two full rounds and 18 more, so each number
    // occurs two or three times.
    QTest::newRow("many") << [] {
        std::vector<int> v;
        for (int i = 0; i < 100; ++i)
            v.push_back((i * 37) % 41);
        return v;
    }();
}

void TestFilmLine::relatedIdsActAsASet()
{
    QFETCH(std::vector<int>, ids);
    const std::set<int> expected(ids.begin(), ids.end());

    RelatedIds inserted;
    for (int id : ids)
        inserted.insert(id);
    // fromIds is given a copy through writable pointers, so ids stays as fetched whatever is done
    // to the range.
    std::vector<int> scratch = ids;
    const RelatedIds fromIds = RelatedIds::fromIds(scratch.data(), scratch.data() + scratch.size());
    const RelatedIds fromSet(expected);

    // The same checks run on all three ways of building: one insert at a time, a whole range at
    // once, and a finished std::set.
    for (const RelatedIds *r : std::initializer_list<const RelatedIds *>{&inserted, &fromIds, &fromSet}) {
        QCOMPARE(r->toSet(), expected);
        QCOMPARE(r->size(), expected.size());
        QCOMPARE(r->empty(), expected.empty());
        QVERIFY(*r == expected);
        // The probes include numbers below, between and above those stored, so a search in the
        // block is tried for misses as well as hits: in {1, 2, 30}, 29 is absent and 30 present.
        for (int probe : {-5, 0, 1, 2, 7, 29, 30, 40})
            QCOMPARE(r->count(probe), expected.count(probe));
    }
    QVERIFY(inserted == fromIds);
    QCOMPARE(formatIdList(inserted), formatIdList(expected));

    // Copies are deep and moves leave an empty set behind.
    RelatedIds copy = inserted;
    // 1000 occurs in none of the rows, so it is new to the copy and would show in inserted if the
    // two shared their block.
    copy.insert(1000);
    QCOMPARE(inserted.toSet(), expected);
    QCOMPARE(copy.count(1000), std::size_t(1));
    // Assigning over a set that already holds ids must replace them: the extra 1000 has to be gone
    // afterwards.
    copy = inserted;
    QVERIFY(copy == inserted);
    RelatedIds moved = std::move(copy);
    QVERIFY(moved == inserted);
    QVERIFY(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from set is empty
    moved.clear();
    QVERIFY(moved.empty());
    // An empty set must still give a valid pair of iterators, so that a loop over it simply does
    // not run.
    QVERIFY(moved.begin() == moved.end());
}

#include "test_film_line.moc"
