#include "core/catalogue/film_record.h"
#include "support/test_runner.h"

#include <QRandomGenerator>
#include <QTest>

#include <climits>
#include <map>
#include <set>
#include <utility>

using namespace corvala;

namespace {

FilmRecord film(int id, const QString &name)
{
    FilmRecord f;
    f.id = id;
    f.setChineseName(name);
    return f;
}

// Every id the reference holds is found with its name, and a spread of ids
// it does not hold (gaps, neighbours, the extremes) is not.
void checkAgainst(const FilmCatalogue &catalogue, const std::map<int, QString> &reference)
{
    QCOMPARE(catalogue.size(), reference.size());
    for (const auto &[id, name] : reference) {
        const FilmRecord *found = catalogue.find(id);
        QVERIFY2(found, qPrintable(QString::number(id)));
        QCOMPARE(found->id, id);
        QCOMPARE(found->chineseName(), name);
        QVERIFY(catalogue.contains(id));
    }
    for (int id : {0, -1, 1 << 30, INT_MIN, INT_MAX}) {
        QCOMPARE(catalogue.contains(id), reference.count(id) > 0);
        QCOMPARE(catalogue.find(id) != nullptr, reference.count(id) > 0);
    }
    for (int id = 0; id < 4000; ++id)
        QCOMPARE(catalogue.find(id) != nullptr, reference.count(id) > 0);
    // Iteration stays in id order and matches the reference.
    auto ref = reference.begin();
    for (const auto &[id, record] : catalogue) {
        QVERIFY(ref != reference.end());
        QCOMPARE(id, ref->first);
        QCOMPARE(record.chineseName(), ref->second);
        ++ref;
    }
}

} // namespace

class TestFilmCatalogue : public QObject {
    Q_OBJECT

private slots:
    void lookupFollowsInsertAndErase_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        // Dense ids, ids that share their low bits (which a table indexed by
        // the low bits alone would pile into a few slots) and scattered ids.
        QTest::newRow("consecutive") << 1 << 3000;
        QTest::newRow("multiples of 1024") << 1024 << 2000;
        QTest::newRow("uneven steps") << 7 << 500;
    }

    void lookupFollowsInsertAndErase()
    {
        QFETCH(int, step);
        QFETCH(int, count);
        QRandomGenerator random(step * 7919 + count);
        FilmCatalogue catalogue;
        std::map<int, QString> reference;
        checkAgainst(catalogue, reference);

        for (int i = 0; i < count; ++i) {
            const int id = i * step + int(random.bounded(step));
            const QString name = QStringLiteral("片%1").arg(i);
            const bool stored = catalogue.insert(film(id, name));
            QCOMPARE(stored, reference.emplace(id, name).second);
        }
        checkAgainst(catalogue, reference);

        // Erase about half, in random order, so entries of long probe runs
        // have to move back into the freed slots.
        std::vector<int> ids;
        for (const auto &entry : reference)
            ids.push_back(entry.first);
        for (std::size_t i = ids.size(); i > 1; --i)
            std::swap(ids[i - 1], ids[random.bounded(quint32(i))]);
        for (std::size_t i = 0; i < ids.size() / 2; ++i) {
            QVERIFY(catalogue.erase(ids[i]));
            reference.erase(ids[i]);
        }
        QVERIFY(!catalogue.erase(ids.front()));
        checkAgainst(catalogue, reference);

        // Ids erased before can be stored again.
        for (std::size_t i = 0; i < ids.size() / 4; ++i) {
            const QString name = QStringLiteral("新%1").arg(i);
            QVERIFY(catalogue.insert(film(ids[i], name)));
            reference[ids[i]] = name;
        }
        checkAgainst(catalogue, reference);
    }

    void firstRecordForAnIdStays()
    {
        FilmCatalogue catalogue;
        QVERIFY(catalogue.insert(film(5, QStringLiteral("先"))));
        FilmRecord later = film(5, QStringLiteral("后"));
        QVERIFY(!catalogue.insert(std::move(later)));
        QCOMPARE(later.chineseName(), QStringLiteral("后"));
        QCOMPARE(catalogue.find(5)->chineseName(), QStringLiteral("先"));
    }

    // A batch of records moves in whole where its ids are new (below, among
    // and above the ids held); the records whose id is held stay behind in
    // the batch, and every moved record is found through the index.
    void insertAllMovesNewIdsAndLeavesTheRest()
    {
        FilmCatalogue catalogue;
        std::map<int, QString> reference;
        for (int id = 100; id <= 3000; id += 10) {
            catalogue.insert(film(id, QStringLiteral("旧%1").arg(id)));
            reference[id] = QStringLiteral("旧%1").arg(id);
        }
        FilmCatalogue::Map batch;
        std::set<int> held;
        for (int id = 1; id <= 3500; id += 7) {
            batch.try_emplace(id, film(id, QStringLiteral("新%1").arg(id)));
            if (reference.count(id))
                held.insert(id);
            else
                reference[id] = QStringLiteral("新%1").arg(id);
        }
        const std::size_t offered = batch.size();

        QCOMPARE(catalogue.insertAll(batch), offered - held.size());

        checkAgainst(catalogue, reference);
        QCOMPARE(batch.size(), held.size());
        for (const auto &[id, record] : batch) {
            QVERIFY(held.count(id));
            QCOMPARE(record.chineseName(), QStringLiteral("新%1").arg(id));
        }
    }

    // The flat id-order array must be remade after every change to the set
    // of films, including changes that leave the catalogue empty, and must
    // point at the catalogue's own records (not a copy's or a moved-from's).
    void flatOrderFollowsEveryChange()
    {
        const auto check = [](FilmCatalogue &catalogue) {
            std::vector<const FilmRecord *> expected;
            for (const auto &[id, record] : catalogue.records())
                expected.push_back(&record);
            const std::vector<FilmRecord *> &order = catalogue.inIdOrder();
            return std::vector<const FilmRecord *>(order.begin(), order.end()) == expected;
        };
        FilmCatalogue a;
        QVERIFY(check(a));
        for (int id : {50, 10, 30, 20, 40})
            a.insert(film(id, QString::number(id)));
        QVERIFY(check(a));
        a.insert(film(5, QStringLiteral("first")));
        QVERIFY(check(a));
        QVERIFY(!a.insert(film(5, QStringLiteral("again")))); // a dropped record changes nothing
        QVERIFY(check(a));
        a.erase(30);
        QVERIFY(check(a));
        FilmCatalogue::Map batch;
        batch.try_emplace(25, film(25, QStringLiteral("25")));
        batch.try_emplace(60, film(60, QStringLiteral("60")));
        a.insertAll(batch);
        QVERIFY(check(a));

        FilmCatalogue copy(a);
        QVERIFY(check(copy));
        FilmCatalogue moved(std::move(copy));
        QVERIFY(check(moved));
        QVERIFY(check(copy));
        FilmCatalogue assigned;
        assigned.insert(film(1, QStringLiteral("1")));
        QVERIFY(check(assigned));
        assigned = a;
        QVERIFY(check(assigned));
        const FilmCatalogue empty;
        assigned = empty;
        QVERIFY(check(assigned));
        assigned = a;
        assigned = FilmCatalogue();
        QVERIFY(check(assigned));
        a = std::move(moved);
        QVERIFY(check(a));
        QVERIFY(check(moved));
        a.clear();
        QVERIFY(check(a));
    }

    void copiesAndMovesLookUpTheirOwnRecords()
    {
        FilmCatalogue original;
        std::map<int, QString> reference;
        for (int id = 1; id <= 300; id += 3) {
            original.insert(film(id, QString::number(id)));
            reference[id] = QString::number(id);
        }

        FilmCatalogue copy(original);
        checkAgainst(copy, reference);
        // A copy's lookups reach the copy's records, not the original's.
        copy.find(4)->setChineseName(QStringLiteral("copy"));
        QCOMPARE(original.find(4)->chineseName(), QStringLiteral("4"));
        original.erase(4);
        QVERIFY(copy.find(4));

        FilmCatalogue assigned;
        assigned.insert(film(9999, QStringLiteral("gone")));
        assigned = copy;
        QVERIFY(!assigned.find(9999));
        QCOMPARE(assigned.find(4)->chineseName(), QStringLiteral("copy"));
        assigned.find(4)->setChineseName(QStringLiteral("assigned"));
        QCOMPARE(copy.find(4)->chineseName(), QStringLiteral("copy"));

        FilmCatalogue moved(std::move(copy));
        QCOMPARE(moved.find(4)->chineseName(), QStringLiteral("copy"));
        QVERIFY(copy.empty());
        QVERIFY(!copy.find(4));

        FilmCatalogue target;
        target.insert(film(2, QStringLiteral("old")));
        target = std::move(moved);
        QVERIFY(!target.find(2));
        QCOMPARE(target.find(4)->chineseName(), QStringLiteral("copy"));
        QVERIFY(!moved.find(4));
        // The moved-from catalogue can be filled again.
        QVERIFY(moved.insert(film(2, QStringLiteral("again"))));
        QCOMPARE(moved.find(2)->chineseName(), QStringLiteral("again"));

        target.clear();
        QVERIFY(target.empty());
        QVERIFY(!target.find(4));
        QVERIFY(target.insert(film(4, QStringLiteral("after clear"))));
        QCOMPARE(target.find(4)->chineseName(), QStringLiteral("after clear"));
    }
};

CORVALA_TEST_CLASS(TestFilmCatalogue)

#include "test_film_catalogue.moc"
