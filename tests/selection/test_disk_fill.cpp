// Filling the chosen disks from the film list and planning which disk each
// ticked film goes on: tables of small fills and plans, and random
// catalogues checked against a plain walk written out here.

#include "support/test_runner.h"

#include "core/member/capacity.h"
#include "core/selection/disk_fill.h"
#include "core/selection/disk_plan.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

using namespace corvala;

namespace {

// Films written as "id:size" separated by spaces; a row may end in 'w'
// (watched) or 't' (ticked): "7:4.5w".
std::vector<FillCandidate> rowsOf(const QString &text)
{
    std::vector<FillCandidate> rows;
    for (QString token : text.split(u' ', Qt::SkipEmptyParts)) {
        FillCandidate row;
        while (token.endsWith(u'w') || token.endsWith(u't')) {
            (token.endsWith(u'w') ? row.watched : row.ticked) = true;
            token.chop(1);
        }
        row.id = token.section(u':', 0, 0).toInt();
        row.sizeGb = token.section(u':', 1, 1).toDouble();
        rows.push_back(row);
    }
    return rows;
}

std::vector<FilmSize> filmsOf(const QString &text)
{
    std::vector<FilmSize> films;
    for (const FillCandidate &row : rowsOf(text))
        films.push_back(FilmSize{row.id, row.sizeGb});
    return films;
}

QString idsOf(const std::vector<FilmSize> &films)
{
    QStringList ids;
    for (const FilmSize &f : films)
        ids << QString::number(f.id);
    return ids.join(u' ');
}

// "id@disk" with disks counted from 1, in the order of the picks.
QString picksOf(const std::vector<FillPick> &picks)
{
    QStringList out;
    for (const FillPick &p : picks)
        out << QStringLiteral("%1@%2").arg(p.id).arg(p.disk + 1);
    return out.join(u' ');
}

// The total as the tick rule leaves it after each film, rounded to two
// decimals the C library's way and read back: a route of its own, so that a
// slip in the fill's rounding shows.
double roundedTotal(double gb)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", gb);
    return std::strtod(text, nullptr);
}

double totalOfTicked(const std::vector<FilmSize> &films)
{
    double total = 0.0;
    for (const FilmSize &f : films)
        total = roundedTotal(total + f.sizeGb);
    return total;
}

// The same choice as chooseDiskFill, written as plainly as it can be said.
struct ReferenceFill {
    std::vector<FillPick> picks;
    std::vector<FilmSize> unplaced;
    std::vector<double> used;
    double perDisk = 0.0;
    double total = 0.0;
    bool stopped = false; // the walk ended because little was left

    int place(double size)
    {
        for (std::size_t d = 0; d < used.size(); ++d) {
            if (used[d] + size <= perDisk + 1e-6) {
                used[d] += size;
                return int(d);
            }
        }
        return -1;
    }

    bool fitsSomeDisk(double size) const
    {
        for (double u : used)
            if (u + size <= perDisk + 1e-6)
                return true;
        return false;
    }

    ReferenceFill(const std::vector<FillCandidate> &rows, std::vector<FilmSize> ticked,
                  const std::vector<FilmSize> &filledBefore, int disks, double capacity, double startTotal)
    {
        if (disks > 0 && capacity > 0) {
            used.assign(std::size_t(disks), 0.0);
            perDisk = capacity / disks;
        }
        std::stable_sort(ticked.begin(), ticked.end(), [](const FilmSize &a, const FilmSize &b) {
            return a.sizeGb > b.sizeGb || (a.sizeGb == b.sizeGb && a.id < b.id);
        });
        for (const FilmSize &f : ticked)
            if (place(qMax(f.sizeGb, 0.0)) < 0)
                unplaced.push_back(f);
        for (const FilmSize &f : filledBefore)
            if (place(qMax(f.sizeGb, 0.0)) < 0)
                unplaced.push_back(f);
        total = startTotal;
        if (!unplaced.empty())
            return;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const FillCandidate &r = rows[i];
            if (r.ticked || r.watched || r.sizeGb <= 0)
                continue;
            if (capacity - total - r.sizeGb < capacity::kWarningMarginGb)
                continue;
            const double next = roundedTotal(total + r.sizeGb);
            if (capacity - next < capacity::kWarningMarginGb)
                continue;
            const int disk = place(r.sizeGb);
            if (disk < 0)
                continue;
            picks.push_back(FillPick{int(i), r.id, r.sizeGb, disk});
            total = next;
            if (capacity - total < 0.005 * capacity) {
                stopped = true;
                break;
            }
        }
    }
};

QString planDump(const DiskPlan &plan)
{
    QStringList parts;
    for (std::size_t d = 0; d < plan.disks.size(); ++d) {
        const PlannedDisk &disk = plan.disks[d];
        parts << QStringLiteral("%1[%2] %3/%4")
                     .arg(d + 1)
                     .arg(idsOf(disk.films))
                     .arg(QString::asprintf("%.2f", disk.usedGb), QString::asprintf("%.2f", disk.freeGb));
    }
    parts << QStringLiteral("none[%1]").arg(idsOf(plan.unplaced));
    return parts.join(QStringLiteral("; "));
}

} // namespace

class TestDiskFill : public QObject {
    Q_OBJECT

private slots:
    void fills_data();
    void fills();
    void wouldAct_data();
    void wouldAct();
    void plans_data();
    void plans();
    void randomCataloguesMatchPlainWalk();
};

void TestDiskFill::fills_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("filledBefore");
    QTest::addColumn<int>("disks");
    QTest::addColumn<double>("capacity");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("picks");
    QTest::addColumn<QString>("unplaced");

    const int filled = int(DiskFillOutcome::Filled);
    const int nothing = int(DiskFillOutcome::NothingFits);
    const int blocked = int(DiskFillOutcome::TickedFilmsDoNotFit);

    QTest::newRow("everything fits") << "1:10 2:20 3:30"
                                     << ""
                                     << "" << 1 << 100.0 << filled << "1@1 2@1 3@1"
                                     << "";
    QTest::newRow("nothing fits") << "1:20 2:15"
                                  << ""
                                  << "" << 1 << 10.0 << nothing << ""
                                  << "";
    QTest::newRow("no capacity") << "1:1 2:2"
                                 << ""
                                 << "" << 2 << 0.0 << nothing << ""
                                 << "";
    QTest::newRow("list order, passing over what does not fit") << "1:50 2:60 3:30 4:25 5:10"
                                                                << ""
                                                                << "" << 1 << 100.0 << filled << "1@1 3@1 5@1"
                                                                << "";
    // 100 - 60 - 39.89 leaves 0.11: no warning, green gauge.
    QTest::newRow("fits to the hundredth") << "1:60 2:39.89"
                                           << ""
                                           << "" << 1 << 100.0 << filled << "1@1 2@1"
                                           << "";
    // 100 - 60 - 39.9 leaves just above 0.1 for the tick rule, but the
    // rounded total 99.9 leaves just below it for the gauge, which would
    // turn red: passed over.
    QTest::newRow("margin exactly left turns the gauge red") << "1:60 2:39.9 3:39.5"
                                                             << ""
                                                             << "" << 1 << 100.0 << filled << "1@1 3@1"
                                                             << "";
    // The tick rule's own example: 1855.95 of 1860 ticked, a 4.00 film would
    // leave 0.05 and warn, a 3.00 film leaves 1.05.
    QTest::newRow("tick rule's warning never fires") << "1:4.00 2:3.00"
                                                     << "9:1855.95"
                                                     << "" << 1 << 1860.0 << filled << "2@1"
                                                     << "";
    QTest::newRow("watched films skipped, shown or not") << "1:5w 2:5 3:5w 4:5"
                                                         << ""
                                                         << "" << 1 << 100.0 << filled << "2@1 4@1"
                                                         << "";
    QTest::newRow("ticked films kept and counted") << "1:40t 2:50 3:30 4:9"
                                                   << "1:40"
                                                   << "" << 1 << 100.0 << filled << "2@1 4@1"
                                                   << "";
    QTest::newRow("ticked films not in the list count too") << "2:50 3:30"
                                                            << "8:40"
                                                            << "" << 1 << 100.0 << filled << "2@1"
                                                            << "";
    QTest::newRow("films without a size are no candidates") << "1:0 2:-5 3:3 4:abc"
                                                            << ""
                                                            << "" << 1 << 10.0 << filled << "3@1"
                                                            << "";
    // Two disks of 10: a greedy fill of the total 20 would take all three
    // 6s (18), but the third fits on neither disk; the 3 does.
    QTest::newRow("a film never spans two disks") << "1:6 2:6 3:6 4:3"
                                                  << ""
                                                  << "" << 2 << 20.0 << filled << "1@1 2@2 4@1"
                                                  << "";
    // 7 and 7 go on one disk each, leaving 3 on each: the 4 fits nowhere.
    QTest::newRow("hand selection that cannot be split") << "1:1 2:1"
                                                         << "3:7 4:4 5:7"
                                                         << "" << 2 << 20.0 << blocked << ""
                                                         << "4";
    // Largest first: 6 and 3 on disk 1, the other 3 on disk 2, which keeps 7
    // free for the 7. Placed as ticked (3, 3, 6) neither disk would have 7.
    QTest::newRow("hand films placed largest first") << "1:7"
                                                     << "2:3 3:3 4:6"
                                                     << "" << 2 << 20.0 << filled << "1@2"
                                                     << "";
    QTest::newRow("an earlier fill's films keep their places") << "1:7 5:4"
                                                               << ""
                                                               << "2:3 3:3 4:6" << 2 << 20.0 << filled << "5@1"
                                                               << "";
    // 0.3 + 9.15 + 0.55 is 10.000000000000002 in binary: still a full disk
    // of 10, not a reason to send the 0.55 to disk 2.
    QTest::newRow("a disk filled exactly") << "1:0.3 2:9.15 3:0.55 4:5"
                                           << ""
                                           << "" << 2 << 20.0 << filled << "1@1 2@1 3@1 4@2"
                                           << "";
    // 0.5 % of 1000 is 5: after the 996 only 4 are left, the walk ends and
    // the 2 further down stays unticked.
    QTest::newRow("stops once little is left") << "1:996 2:2"
                                               << ""
                                               << "" << 1 << 1000.0 << filled << "1@1"
                                               << "";
    QTest::newRow("goes on while enough is left") << "1:990 2:2 3:2"
                                                  << ""
                                                  << "" << 1 << 1000.0 << filled << "1@1 2@1 3@1"
                                                  << "";
    // Less than 0.5 % left already: a click still takes the first film that
    // fits, as the enabled button promises.
    QTest::newRow("a fill takes at least one film") << "1:2 2:1"
                                                    << "9:996"
                                                    << "" << 1 << 1000.0 << filled << "1@1"
                                                    << "";
}

void TestDiskFill::fills()
{
    QFETCH(QString, rows);
    QFETCH(QString, ticked);
    QFETCH(QString, filledBefore);
    QFETCH(int, disks);
    QFETCH(double, capacity);
    QFETCH(int, outcome);
    QFETCH(QString, picks);
    QFETCH(QString, unplaced);

    const std::vector<FillCandidate> candidates = rowsOf(rows);
    const std::vector<FilmSize> hand = filmsOf(ticked);
    const std::vector<FilmSize> before = filmsOf(filledBefore);
    std::vector<FilmSize> all = hand;
    all.insert(all.end(), before.begin(), before.end());
    DiskFillInput input;
    // The window fetches rows ahead of the walk, so the walk must read them
    // in ascending order, each once.
    std::size_t nextRead = 0;
    bool readInOrder = true;
    input.rowCount = candidates.size();
    input.rowAt = [&](std::size_t row) {
        readInOrder = readInOrder && row == nextRead;
        nextRead = row + 1;
        return candidates.at(row);
    };
    input.ticked = hand;
    input.filledBefore = before;
    input.diskCount = disks;
    input.capacityGb = capacity;
    input.totalGb = totalOfTicked(all);

    const DiskFillResult result = chooseDiskFill(input);
    QVERIFY(readInOrder);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(picksOf(result.picks), picks);
    QCOMPARE(idsOf(result.unplaced), unplaced);

    // Rows point back into the input, and the totals follow the picks.
    double total = input.totalGb;
    for (const FillPick &p : result.picks) {
        QCOMPARE(candidates[std::size_t(p.row)].id, p.id);
        QCOMPARE(p.sizeGb, candidates[std::size_t(p.row)].sizeGb);
        total = roundedTotal(total + p.sizeGb);
    }
    QCOMPARE(result.totalGb, total);
    QCOMPARE(result.spaceLeftGb, capacity - total);

    // The enabled button and the click agree.
    QCOMPARE(diskFillWouldAct(input), outcome != int(DiskFillOutcome::NothingFits));
}

void TestDiskFill::wouldAct_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<double>("capacity");
    QTest::addColumn<bool>("acts");

    QTest::newRow("a film fits") << "1:5 2:3"
                                 << "" << 10.0 << true;
    QTest::newRow("only watched and ticked films fit") << "1:5w 2:3t"
                                                       << "2:3" << 10.0 << false;
    QTest::newRow("nothing left") << "1:5"
                                  << "9:9.95" << 10.0 << false;
    // The ticked films fit on no disk: the click explains that, so the
    // button stays enabled while a film would fit within the space left...
    QTest::newRow("blocked, a film within the space") << "1:1"
                                                      << "7:7 8:7 9:4" << 20.0 << true;
    // ...and not when nothing would.
    QTest::newRow("blocked, nothing within the space") << "1:2"
                                                       << "7:7 8:7 9:4" << 20.0 << false;
}

void TestDiskFill::wouldAct()
{
    QFETCH(QString, rows);
    QFETCH(QString, ticked);
    QFETCH(double, capacity);
    QFETCH(bool, acts);

    const std::vector<FillCandidate> candidates = rowsOf(rows);
    const std::vector<FilmSize> hand = filmsOf(ticked);
    DiskFillInput input;
    input.setRows(candidates);
    input.ticked = hand;
    input.diskCount = capacity > 10 ? 2 : 1;
    input.capacityGb = capacity;
    input.totalGb = totalOfTicked(hand);
    QCOMPARE(diskFillWouldAct(input), acts);
}

void TestDiskFill::plans_data()
{
    QTest::addColumn<QString>("largestFirst");
    QTest::addColumn<QString>("inOrder");
    QTest::addColumn<int>("disks");
    QTest::addColumn<double>("capacity");
    QTest::addColumn<QString>("plan");

    QTest::newRow("one disk: the list and the free space") << "1:4.5 2:10 3:2.25"
                                                           << "" << 1 << 100.0 << "1[2 1 3] 16.75/83.25; none[]";
    QTest::newRow("equal sizes by id") << "5:3 2:3 9:3"
                                       << "" << 1 << 10.0 << "1[2 5 9] 9.00/1.00; none[]";
    QTest::newRow("a film that fits on no disk") << "1:7 2:7 3:4"
                                                 << "" << 2 << 20.0 << "1[1] 7.00/3.00; 2[2] 7.00/3.00; none[3]";
    QTest::newRow("films of a fill after the hand-ticked ones, in order")
        << "1:2"
        << "4:5 3:6 5:3" << 2 << 20.0 << "1[1 4 5] 10.00/0.00; 2[3] 6.00/4.00; none[]";
    QTest::newRow("a full disk shows nothing free, not a crumb below 0")
        << ""
        << "1:0.3 2:9.15 3:0.55" << 2 << 20.0 << "1[1 2 3] 10.00/0.00; 2[] 0.00/10.00; none[]";
    QTest::newRow("a film without a size is listed and takes no room")
        << "1:0 2:-1 3:10"
        << "" << 1 << 10.0 << "1[3 1 2] 10.00/0.00; none[]";
    QTest::newRow("no disks") << "1:1"
                              << "2:2" << 0 << 0.0 << "none[1 2]";
    QTest::newRow("capacity shared equally") << "1:400"
                                             << "" << 3 << 1395.0
                                             << "1[1] 400.00/65.00; 2[] 0.00/465.00; "
                                                "3[] 0.00/465.00; none[]";
}

void TestDiskFill::plans()
{
    QFETCH(QString, largestFirst);
    QFETCH(QString, inOrder);
    QFETCH(int, disks);
    QFETCH(double, capacity);
    QFETCH(QString, plan);

    const std::vector<FilmSize> first = filmsOf(largestFirst);
    const std::vector<FilmSize> then = filmsOf(inOrder);
    const DiskPlan result = planDisks(first, then, disks, capacity);
    QCOMPARE(planDump(result), plan);
    for (const PlannedDisk &disk : result.disks)
        QCOMPARE(disk.usedGb + disk.freeGb, disk.capacityGb);
}

void TestDiskFill::randomCataloguesMatchPlainWalk()
{
    QRandomGenerator random(1108);
    // Sizes with one to three decimals, so that rounding the total to its
    // text matters, and sizes close to a disk's share.
    const auto size = [&] {
        switch (random.bounded(4)) {
        case 0:
            return double(random.bounded(1, 60));
        case 1:
            return random.bounded(1, 6000) / 100.0;
        case 2:
            return random.bounded(1, 60000) / 1000.0;
        default:
            return double(random.bounded(80, 180));
        }
    };
    const double diskSizes[] = {100, 150, 200, 500};
    int fills = 0;
    int blocked = 0;
    int stopped = 0;
    for (int round = 0; round < 3000; ++round) {
        const int disks = random.bounded(1, 4);
        const double diskSize = diskSizes[random.bounded(4)];
        const double capacity =
            capacity::readBackGb(capacity::formatCapacity(capacity::usableCapacity(disks, diskSize)));

        std::vector<FillCandidate> rows;
        std::vector<FilmSize> hand;
        std::vector<FilmSize> filledBefore; // ticked by an earlier fill
        const int films = random.bounded(0, 40);
        for (int i = 0; i < films; ++i) {
            FillCandidate row;
            row.id = 1000 + i;
            row.sizeGb = size();
            row.watched = random.bounded(6) == 0;
            row.ticked = random.bounded(8) == 0;
            if (row.ticked)
                (random.bounded(3) == 0 ? filledBefore : hand).push_back(FilmSize{row.id, row.sizeGb});
            rows.push_back(row);
        }
        // Ticked films the list does not show (another filter).
        for (int i = random.bounded(3); i > 0; --i)
            hand.push_back(FilmSize{5000 + i, size()});
        std::vector<FilmSize> allTicked = hand;
        allTicked.insert(allTicked.end(), filledBefore.begin(), filledBefore.end());
        const double startTotal = totalOfTicked(allTicked);

        DiskFillInput input;
        input.setRows(rows);
        input.ticked = hand;
        input.filledBefore = filledBefore;
        input.diskCount = disks;
        input.capacityGb = capacity;
        input.totalGb = startTotal;
        const DiskFillResult result = chooseDiskFill(input);
        const ReferenceFill reference(rows, hand, filledBefore, disks, capacity, startTotal);

        const QByteArray where = QStringLiteral("round %1, %2 disk(s) of %3, capacity %4")
                                     .arg(round)
                                     .arg(disks)
                                     .arg(diskSize)
                                     .arg(capacity)
                                     .toUtf8();
        QVERIFY2(result.unplaced == reference.unplaced, where.constData());
        QVERIFY2(result.picks == reference.picks, where.constData());
        QVERIFY2(result.totalGb == reference.total, where.constData());
        if (!reference.unplaced.empty()) {
            QVERIFY2(result.outcome == DiskFillOutcome::TickedFilmsDoNotFit && result.picks.empty(), where.constData());
            ++blocked;
            continue;
        }
        fills += result.picks.empty() ? 0 : 1;
        stopped += reference.stopped ? 1 : 0;

        // Never a watched or ticked film, always in the list's order.
        for (std::size_t i = 0; i < result.picks.size(); ++i) {
            const FillCandidate &row = rows[std::size_t(result.picks[i].row)];
            QVERIFY2(!row.watched && !row.ticked, where.constData());
            if (i > 0)
                QVERIFY2(result.picks[i].row > result.picks[i - 1].row, where.constData());
        }
        // Never over the space: no warning, a green gauge (no disk overfull:
        // below, with the plan).
        if (!result.picks.empty())
            QVERIFY2(capacity - result.totalGb >= capacity::kWarningMarginGb, where.constData());
        // Nothing left unticked that would still fit, unless the walk ended
        // because little was left.
        if (!reference.stopped) {
            for (const FillCandidate &row : rows) {
                const bool picked = std::any_of(result.picks.begin(), result.picks.end(),
                                                [&](const FillPick &p) { return p.id == row.id; });
                if (picked || row.watched || row.ticked)
                    continue;
                const bool fitsSpace =
                    capacity - result.totalGb - row.sizeGb >= capacity::kWarningMarginGb &&
                    capacity - roundedTotal(result.totalGb + row.sizeGb) >= capacity::kWarningMarginGb;
                QVERIFY2(!(fitsSpace && reference.fitsSomeDisk(row.sizeGb)), where.constData());
            }
        }
        // The plan of the selection afterwards puts every film where the fill
        // put it, and no disk holds more than its share.
        std::vector<FilmSize> filled = filledBefore;
        for (const FillPick &p : result.picks)
            filled.push_back(FilmSize{p.id, p.sizeGb});
        const DiskPlan plan = planDisks(hand, filled, disks, capacity);
        QVERIFY2(plan.unplaced.empty(), where.constData());
        for (const PlannedDisk &disk : plan.disks) {
            double sum = 0.0;
            for (const FilmSize &f : disk.films)
                sum += qMax(f.sizeGb, 0.0);
            QVERIFY2(sum <= capacity / disks + 1e-6, where.constData());
        }
        for (const FillPick &p : result.picks) {
            const std::vector<FilmSize> &onDisk = plan.disks[std::size_t(p.disk)].films;
            QVERIFY2(std::find(onDisk.begin(), onDisk.end(), FilmSize{p.id, p.sizeGb}) != onDisk.end(),
                     where.constData());
        }
    }
    // The random catalogues reach every kind of outcome.
    QVERIFY(fills > 1000);
    QVERIFY(blocked > 50);
    QVERIFY(stopped > 50);
}

CORVALA_TEST_CLASS(TestDiskFill)
CORVALA_TEST_GUILESS_MAIN(TestDiskFill)
#include "test_disk_fill.moc"
