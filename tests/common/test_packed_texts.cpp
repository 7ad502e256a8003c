// Texts packed into one shared block must behave like any other QString:
// equal contents, terminated, independent when changed, and safe when the
// texts that shared the block are gone (the suite runs under ASan).

#include "core/common/packed_texts.h"
#include "support/test_runner.h"

#include <QTest>

#include <array>
#include <memory>
#include <vector>

using namespace corvala;

namespace {

struct Packed {
    std::vector<QString> texts;
};

std::unique_ptr<Packed> pack(const QStringList &input)
{
    auto packed = std::make_unique<Packed>();
    packed->texts.resize(std::size_t(input.size()));
    std::vector<QStringView> views;
    std::vector<QString *> out;
    for (qsizetype i = 0; i < input.size(); ++i) {
        views.push_back(input.at(i));
        out.push_back(&packed->texts[std::size_t(i)]);
    }
    packTexts(views.data(), out.data(), views.size());
    return packed;
}

} // namespace

class TestPackedTexts : public QObject {
    Q_OBJECT
private slots:
    void contents_data();
    void contents();
    void changingOneLeavesTheOthers_data();
    void changingOneLeavesTheOthers();
    void survivorOfTheBlockStaysUsable_data();
    void survivorOfTheBlockStaysUsable();
    void copiesOutliveTheirSource();
    void poolSharesBlocksBetweenFilms_data();
    void poolSharesBlocksBetweenFilms();
};

void TestPackedTexts::contents_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("film fields") << QStringList{"剧情", "The Film", "影片", "7.5", "", "2010-07-16", "04.37"};
    QTest::newRow("all empty") << QStringList{"", "", ""};
    QTest::newRow("one text") << QStringList{"x"};
    QTest::newRow("empty at both ends") << QStringList{"", "a", "bc", ""};
    QTest::newRow("long and surrogates") << QStringList{QString(5000, u'长'), QString::fromUtf8("😀 emoji"), "z"};
}

void TestPackedTexts::contents()
{
    QFETCH(QStringList, texts);
    const auto packed = pack(texts);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString &t = packed->texts[std::size_t(i)];
        QCOMPARE(t, texts.at(i));
        QCOMPARE(t.isNull(), texts.at(i).isEmpty());
        if (!t.isEmpty())
            QCOMPARE(t.utf16()[t.size()], ushort(0));
        QCOMPARE(QString(t.constData()), texts.at(i)); // read up to the terminator
    }
}

void TestPackedTexts::changingOneLeavesTheOthers_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("change");
    for (int index = 0; index < 3; ++index)
        for (int change = 0; change < 5; ++change)
            QTest::addRow("text %d, change %d", index, change) << index << change;
}

// append, in-place character write, resize, prepend, replace
static void applyChange(QString &s, int change)
{
    switch (change) {
    case 0:
        s.append(QStringLiteral("-appended-and-long-enough-to-run-over-its-neighbours"));
        break;
    case 1:
        s[0] = u'#';
        break;
    case 2:
        s.resize(s.size() + 40, u'+');
        break;
    case 3:
        s.prepend(QStringLiteral(">>"));
        break;
    default:
        s.replace(u'a', QStringLiteral("AAAA"));
        break;
    }
}

void TestPackedTexts::changingOneLeavesTheOthers()
{
    QFETCH(int, index);
    QFETCH(int, change);
    const QStringList input{"alpha", "beta", "gamma"};
    const auto packed = pack(input);
    QString expected = input.at(index);
    applyChange(expected, change);

    applyChange(packed->texts[std::size_t(index)], change);

    for (int i = 0; i < 3; ++i)
        QCOMPARE(packed->texts[std::size_t(i)], i == index ? expected : input.at(i));
}

void TestPackedTexts::survivorOfTheBlockStaysUsable_data()
{
    QTest::addColumn<int>("survivor");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 1;
    QTest::newRow("last") << 2;
}

// Once the others are gone the survivor is the block's only user and may
// reuse the room behind it; its own text must come through every change.
void TestPackedTexts::survivorOfTheBlockStaysUsable()
{
    QFETCH(int, survivor);
    const QStringList input{"first text", "second", "third one"};
    QString kept;
    {
        const auto packed = pack(input);
        kept = packed->texts[std::size_t(survivor)];
    }
    QCOMPARE(kept, input.at(survivor));
    QString expected = input.at(survivor);
    for (int change = 0; change < 5; ++change) {
        applyChange(kept, change);
        applyChange(expected, change);
        QCOMPARE(kept, expected);
        QCOMPARE(kept.utf16()[kept.size()], ushort(0));
    }
    kept.squeeze();
    QCOMPARE(kept, expected);
}

void TestPackedTexts::copiesOutliveTheirSource()
{
    std::vector<QString> copies;
    {
        const auto packed = pack({"one", "two", "three", "four"});
        copies.push_back(packed->texts[3]);
        copies.push_back(packed->texts[0]);
    }
    QCOMPARE(copies[0], QStringLiteral("four"));
    QCOMPARE(copies[1], QStringLiteral("one"));
    copies[0].append(u'!');
    QCOMPARE(copies[0], QStringLiteral("four!"));
    QCOMPARE(copies[1], QStringLiteral("one"));
}

void TestPackedTexts::poolSharesBlocksBetweenFilms_data()
{
    QTest::addColumn<int>("films");
    QTest::addColumn<int>("longEvery"); // every n-th film has a text too long to share a block; 0: none
    QTest::addColumn<int>("changedFilm");
    QTest::newRow("a few films") << 5 << 0 << 2;
    QTest::newRow("films over many blocks") << 3000 << 0 << 1499;
    QTest::newRow("long texts in between") << 600 << 7 << 301;
    QTest::newRow("the last film changed") << 1200 << 0 << 1199;
}

// Films packed one after the other through a pool read back as given, over
// block boundaries and around texts too long for a shared block; each text
// changes on its own; every text stays usable when the pool and all other
// films are gone (the suite runs under ASan).
void TestPackedTexts::poolSharesBlocksBetweenFilms()
{
    QFETCH(int, films);
    QFETCH(int, longEvery);
    QFETCH(int, changedFilm);
    auto fieldsOf = [&](int film) {
        QStringList f{QStringLiteral("影片%1").arg(film), QString(), QStringLiteral("Film %1 of the pool").arg(film),
                      QString(film % 13, u'x')};
        if (longEvery && film % longEvery == 0)
            f << QString(TextPool::kBlockUnits / 4 + film, u'长');
        return f;
    };
    std::vector<std::vector<QString>> out(static_cast<std::size_t>(films));
    QString star;
    {
        TextPool pool;
        for (int film = 0; film < films; ++film) {
            const QStringList fields = fieldsOf(film);
            std::vector<QStringView> views(fields.begin(), fields.end());
            out[std::size_t(film)].resize(views.size());
            std::vector<QString *> targets;
            for (QString &t : out[std::size_t(film)])
                targets.push_back(&t);
            pool.pack(views.data(), targets.data(), views.size());
        }
        star = pool.take(u"王伟 汤姆·汉克斯");
        QCOMPARE(pool.take(QStringView()), QString());
        QVERIFY(pool.take(QStringView()).isNull());
    }
    QCOMPARE(star, QStringLiteral("王伟 汤姆·汉克斯"));
    QString expected = fieldsOf(changedFilm).at(2);
    applyChange(expected, 0);
    applyChange(out[std::size_t(changedFilm)][2], 0);
    for (int film = 0; film < films; ++film) {
        const QStringList fields = fieldsOf(film);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString &t = out[std::size_t(film)][std::size_t(i)];
            QCOMPARE(t, film == changedFilm && i == 2 ? expected : fields.at(i));
            QCOMPARE(t.isNull(), fields.at(i).isEmpty());
            if (!t.isEmpty())
                QCOMPARE(t.utf16()[t.size()], ushort(0));
        }
    }
    // The last survivor of a shared block may grow into its dead neighbours.
    QString survivor = out[std::size_t(films / 2)][0];
    out.clear();
    const QString before = survivor;
    applyChange(survivor, 2);
    QCOMPARE(survivor, before + QString(40, u'+'));
}

CORVALA_TEST_CLASS(TestPackedTexts)
CORVALA_TEST_GUILESS_MAIN(TestPackedTexts)
#include "test_packed_texts.moc"
