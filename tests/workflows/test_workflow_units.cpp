// The pure parts of the workflows: version list, request list, answer rows,
// the WEB_URL cut, the cache-size rule, and the worker host's hand-over.
#include "core/catalogue/film_line.h"
#include "core/catalogue/star_cache.h"
#include "core/catalogue/version_compare.h"
#include "core/catalogue/version_list.h"
#include "core/exchange/worker_host.h"
#include "core/workflows/catalogue_refresh.h"
#include "core/workflows/star_refresh.h"
#include "core/workflows/startup_handshake.h"
#include "core/workflows/workflow_context.h"
#include "support/test_runner.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace corvala;

// Feeds fixed inputs to the parsing, comparing and file-handling functions and to WorkerHost, and
// checks exact results. Qt Test calls each private slot; where a slot has a partner ending in
// _data, that one runs first and fills a table, and the slot then runs once per row, fetching the
// columns by name. The class has no fields, so every run builds its own folders, hosts and lists
// and no test depends on another's order. The last tests cover threading: which thread a step runs
// on, what closing does to a waiting worker, and how a synchronous host orders nested ones.
class TestWorkflowUnits : public QObject {
    Q_OBJECT
private slots:
    void versionList_data();
    void versionList();
    void requestListAscendingUnsigned_data();
    void requestListAscendingUnsigned();
    void versionComparison_data();
    void versionComparison();
    void catalogueRows();
    void starRows();
    void rowLineBreaksStayOnOneLine_data();
    void rowLineBreaksStayOnOneLine();
    void webUrlCut_data();
    void webUrlCut();
    void cacheUsableAboveThreshold_data();
    void cacheUsableAboveThreshold();
    void upgraderCopyNeverStartsAForeignFile();
    void stepsRunOnTheInterfaceThread();
    void cancelReleasesWaitingWorker();
    void synchronousHostQueuesNestedWorkers();
};

void TestWorkflowUnits::versionList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Expected ids must be written in ascending order, because the parsed ids come out of a sorted
    // set; versions follow the same order.
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("versions");
    QTest::newRow("crlf") << QByteArray("1|2\r\n5|1\r\n") << QList<int>{1, 5} << QList<int>{2, 1};
    QTest::newRow("first of an id wins") << QByteArray("7|3\n7|9\n") << QList<int>{7} << QList<int>{3};
    // Only the last line counts: "x" has no separator, "1|2|3" has a field too many and the third
    // line is empty, while blanks around 4 and 6 are accepted.
    QTest::newRow("bad lines skipped") << QByteArray("x\n1|2|3\n\n 4 | 6 \n") << QList<int>{4} << QList<int>{6};
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows; written in one piece, the "3" would become part of the last escape.
    QTest::newRow("bom and no final newline") << QByteArray("\xEF\xBB\xBF"
                                                            "3|4\n8|1")
                                              << QList<int>{3, 8} << QList<int>{4, 1};
    // A line longer than the read buffer arrives in pieces; none splits in two.
    QTest::newRow("over-long line") << (QByteArray("9|1|") + QByteArray(300, 'x') + "\n2|5\n") << QList<int>{2}
                                    << QList<int>{5};
}

void TestWorkflowUnits::versionList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, versions);
    const ServerVersionList list = parseVersionList(bytes);
    QCOMPARE(QList<int>(list.ids.begin(), list.ids.end()), ids);
    QList<int> got;
    for (int id : ids)
        got << list.versions.at(id);
    QCOMPARE(got, versions);
    // The loop looks up expected ids only, so a version kept for a rejected line would go unseen
    // without this size check.
    QCOMPARE(list.versions.size(), list.ids.size());
}

void TestWorkflowUnits::versionComparison_data()
{
    using Pairs = QList<QPair<int, int>>;
    QTest::addColumn<Pairs>("local");  // (id, local version)
    QTest::addColumn<Pairs>("server"); // (id, server version)
    QTest::addColumn<QList<int>>("toFetch");
    QTest::addColumn<QList<int>>("stale");
    QTest::newRow("all current") << Pairs{{1, 2}, {5, 1}} << Pairs{{1, 2}, {5, 1}} << QList<int>{} << QList<int>{};
    QTest::newRow("newer locally stays") << Pairs{{1, 3}} << Pairs{{1, 2}} << QList<int>{} << QList<int>{};
    // Film 1 is at version 1 here and 2 on the server, so it lands in both lists: the local copy
    // is outdated and a new one is needed. Film 2 is equal and lands in neither.
    QTest::newRow("older locally") << Pairs{{1, 1}, {2, 4}} << Pairs{{1, 2}, {2, 4}} << QList<int>{1} << QList<int>{1};
    // An id the server no longer lists is stale but not fetched, since there is nothing to ask
    // for.
    QTest::newRow("withdrawn") << Pairs{{1, 1}, {9, 1}} << Pairs{{1, 1}} << QList<int>{} << QList<int>{9};
    QTest::newRow("new on the server") << Pairs{{1, 1}} << Pairs{{1, 1}, {3, 1}, {7, 2}} << QList<int>{3, 7}
                                       << QList<int>{};
    QTest::newRow("nothing local") << Pairs{} << Pairs{{4, 1}, {2, 1}} << QList<int>{2, 4} << QList<int>{};
    // An empty server list is taken literally: every local id counts as withdrawn. The comparison
    // itself does not ask why the list is empty.
    QTest::newRow("empty server list") << Pairs{{1, 1}, {2, 1}} << Pairs{} << QList<int>{} << QList<int>{1, 2};
    // A star text never fetched has version 0 (or -1 once dropped): older
    // than any version the server lists.
    QTest::newRow("no local version") << Pairs{{6, 0}, {8, -1}} << Pairs{{6, 1}, {8, 1}} << QList<int>{6, 8}
                                      << QList<int>{6, 8};
    // Traced by id: 1 is gone from the server, so only stale; 2 is older (2 against 3), so in both
    // lists; 3 is equal, so in neither; 4 exists only on the server, so only fetched.
    QTest::newRow("mixed") << Pairs{{1, 1}, {2, 2}, {3, 3}} << Pairs{{2, 3}, {3, 3}, {4, 1}} << QList<int>{2, 4}
                           << QList<int>{1, 2};
}

void TestWorkflowUnits::versionComparison()
{
    using Pairs = QList<QPair<int, int>>;
    // The alias is needed here: QFETCH is a macro, and the comma inside QPair<int, int> would
    // split its arguments.
    QFETCH(Pairs, local);
    QFETCH(Pairs, server);
    QFETCH(QList<int>, toFetch);
    QFETCH(QList<int>, stale);
    std::vector<std::pair<int, int>> localVersions;
    for (const auto &[id, version] : local)
        localVersions.emplace_back(id, version);
    std::map<int, int> serverVersions;
    for (const auto &[id, version] : server)
        serverVersions.emplace(id, version);
    const VersionComparison compared = compareVersions(localVersions, serverVersions);
    QCOMPARE(QList<int>(compared.toFetch.begin(), compared.toFetch.end()), toFetch);
    QCOMPARE(QList<int>(compared.stale.begin(), compared.stale.end()), stale);
}

void TestWorkflowUnits::requestListAscendingUnsigned_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("expected");
    // The order is numeric; sorted as text, 12 would come before 3.
    QTest::newRow("sorted") << QList<int>{7, 3, 12} << QStringLiteral("3,7,12");
    QTest::newRow("one") << QList<int>{42} << QStringLiteral("42");
    QTest::newRow("none") << QList<int>{} << QString();
    // The set sorts -1 as a signed number, so it comes first, and only the printing is unsigned:
    // -1 becomes 2^32 - 1 = 4294967295, ahead of 2.
    QTest::newRow("negative as unsigned") << QList<int>{-1, 2} << QStringLiteral("4294967295,2");
}

void TestWorkflowUnits::requestListAscendingUnsigned()
{
    QFETCH(QList<int>, ids);
    QFETCH(QString, expected);
    QCOMPARE(requestList(std::set<int>(ids.begin(), ids.end())), expected);
}

namespace {
// Builds a row through formatFilmLine, the same function that writes cache lines, so the tests
// need no copy of the column order. The result has 15 fields separated by "|", and its final line
// feed is removed because a row is handed over without one.
QString filmRow(int id, const QString &name, int version)
{
    FilmRecord f;
    f.id = id;
    f.version = version;
    f.setCategory(QStringLiteral("剧情"));
    f.setEnglishName(QStringLiteral("Film %1").arg(id));
    f.setChineseName(name);
    f.setImdbScore(QStringLiteral("7.5"));
    f.setPopularity(QStringLiteral("10"));
    f.setReleaseDate(QStringLiteral("2010-07-16"));
    f.setSizeGb(QStringLiteral("08.50"));
    f.setFormat(QStringLiteral("MKV 1080P"));
    f.setSubtitles(QStringLiteral("中文"));
    f.setUpdateDate(QStringLiteral("2026-01-01"));
    QString line = formatFilmLine(f);
    line.chop(1); // the "\n"
    return line;
}
} // namespace

void TestWorkflowUnits::catalogueRows()
{
    const QString good = filmRow(12, QStringLiteral("肖申克的救赎"), 2);
    // Cutting at the last "|" drops the fifteenth field.
    QString fourteen = good.left(good.lastIndexOf(QLatin1Char('|')));
    // Overwrites the two characters of the id 12, so that this row, if wrongly accepted, would
    // show up as a third film and not hide behind the good row.
    fourteen.replace(0, 2, QStringLiteral("13"));
    const QStringList rows = {
        QStringLiteral("影片信息"),                                      // the header row
        filmRow(14, QStringLiteral("多一列"), 1) + QStringLiteral("|x"), // 16 fields
        fourteen,                                                        // the old 14-column form
        good,
        filmRow(12, QStringLiteral("重复"), 3), // the same id again
        filmRow(5, QStringLiteral("第二部"), 1),
    };
    const auto films = parseCatalogueRows(rows);
    // Of six rows only ids 12 and 5 remain. The cast is there because QCOMPARE wants the same type
    // on both sides.
    QCOMPARE(films.size(), std::size_t(2));
    QCOMPARE(films.at(12).chineseName(), QStringLiteral("肖申克的救赎"));
    // Version 2 and not 3 shows that the first row of an id is kept and a later one does not
    // replace it.
    QCOMPARE(films.at(12).version, 2);
    QCOMPARE(films.at(5).chineseName(), QStringLiteral("第二部"));
}

void TestWorkflowUnits::starRows()
{
    const QStringList rows = {
        QStringLiteral("演员信息"),
        QStringLiteral("3|2|蒂姆·罗宾斯饰演安迪<BR>《肖申克的救赎》"),
        QStringLiteral("4|1|a|b"), // a "|" inside the text: ignored
        QStringLiteral("3|9|second"),
    };
    const auto stars = parseStarRows(rows);
    QCOMPARE(stars.size(), std::size_t(1));
    QCOMPARE(stars.at(3).starVersion, 2);
    // The text is normalised on the way in: 饰演 leaves one space, the <BR> and the opening 《
    // together leave one, and the closing 》 leaves none.
    QCOMPARE(stars.at(3).starText, QStringLiteral("蒂姆·罗宾斯 安迪 肖申克的救赎"));
}

void TestWorkflowUnits::rowLineBreaksStayOnOneLine_data()
{
    // Zero-based position in the row split at "|"; position 0 is the id, which these rows leave
    // alone.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("held");
    // Row texts render a line break element as a line feed.
    QTest::newRow("title LF") << 3 << QStringLiteral("上集\n下集") << QStringLiteral("上集 下集");
    // Each break character becomes its own space, so CR LF gives two; they are not merged.
    QTest::newRow("english CR LF") << 2 << QStringLiteral("Part\r\nTwo") << QStringLiteral("Part  Two");
    QTest::newRow("format CR") << 8 << QStringLiteral("MKV\r1080P") << QStringLiteral("MKV 1080P");
    // A break at the end also stays as a space and is not trimmed away.
    QTest::newRow("reserved trailing LF") << 11 << QStringLiteral("x\n") << QStringLiteral("x ");
    QTest::newRow("subtitles only a break") << 9 << QStringLiteral("\n") << QStringLiteral(" ");
}

void TestWorkflowUnits::rowLineBreaksStayOnOneLine()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, held);
    QStringList fields = filmRow(21, QStringLiteral("片名"), 4).split(QLatin1Char('|'));
    fields[field] = text;
    const auto films = parseCatalogueRows({fields.join(QLatin1Char('|'))});
    QCOMPARE(films.size(), std::size_t(1));
    const FilmRecord &film = films.at(21);
    const QString line = formatFilmLine(film);
    // The one line feed is the terminator formatFilmLine adds. A second one would cut the record
    // in two when the cache is read line by line.
    QCOMPARE(line.count(QLatin1Char('\n')), 1);
    QVERIFY(!line.contains(QLatin1Char('\r')));
    // Splitting leaves the terminator on the last field; the table's positions all lie before it,
    // so the comparison is not disturbed.
    QCOMPARE(line.split(QLatin1Char('|')).at(field), held);
    // Read back from the cache line, the film is the same.
    const auto back = parseFilmLine(line, kFilmColumns);
    QVERIFY(back);
    QCOMPARE(formatFilmLine(*back), line);

    // Star rows likewise.
    const auto stars = parseStarRows({QStringLiteral("21|3|") + text + QStringLiteral("演员")});
    // The added 演员 puts even a trailing break in the middle of the star text. Only the line's
    // shape is checked, as star texts have a normalisation of their own.
    QCOMPARE(stars.size(), std::size_t(1));
    const QString starLine = formatStarLine(21, stars.at(21));
    QCOMPARE(starLine.count(QLatin1Char('\n')), 1);
    QVERIFY(!starLine.contains(QLatin1Char('\r')));
}

void TestWorkflowUnits::webUrlCut_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("cut") << QStringLiteral("星河影音▂Corvala授权代理") << QStringLiteral("星河影音");
    QTest::newRow("first mark") << QStringLiteral("a▂b▂c") << QStringLiteral("a");
    QTest::newRow("none") << QStringLiteral("南山数码") << QStringLiteral("南山数码");
    // A mark at the very start leaves nothing; QString() compares equal to any empty string.
    QTest::newRow("leading") << QStringLiteral("▂x") << QString();
}

void TestWorkflowUnits::webUrlCut()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(cutWebUrl(in), out);
}

void TestWorkflowUnits::cacheUsableAboveThreshold_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("usable");
    // -1 means that no file is created at all, which differs from an empty file.
    QTest::newRow("missing") << qint64(-1) << false;
    // The limit itself (300 × 1024 bytes) is still too small; the size must exceed it.
    QTest::newRow("exactly 307200") << qint64(307200) << false;
    QTest::newRow("one more") << qint64(307201) << true;
}

void TestWorkflowUnits::cacheUsableAboveThreshold()
{
    QFETCH(qint64, size);
    QFETCH(bool, usable);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hdfilmnew.dat"));
    if (size >= 0) {
        // The file lives in this inner block so that it is closed, and its bytes written out,
        // before the size is judged below.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    QCOMPARE(catalogueCacheUsable(path), usable);
}

void TestWorkflowUnits::upgraderCopyNeverStartsAForeignFile()
{
    // Something that cannot be removed already sits under the copy's name (a
    // folder here; in a shared temporary folder, another user's file): the
    // launcher gives up instead of starting whatever is there.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("corvala"));
    QFile f(program);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    // Closed first, so that the script is complete on disk when the launcher is asked to copy it.
    f.close();
    const QString copy = dir.filePath(QStringLiteral("upgrade"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("upgrade")));
    QDir(copy).mkdir(QStringLiteral("keep")); // not empty, so it stays
    QVERIFY(!launchUpgraderCopy(program, copy, {QStringLiteral("-AutoUpgrade-/x/")}));
    // The folder must survive the attempt: giving up also means leaving what was there in place.
    QVERIFY(QFileInfo(copy).isDir());
    // No program to copy: nothing started either.
    QVERIFY(!launchUpgraderCopy(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("u2")), {}));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("u2"))));
}

void TestWorkflowUnits::stepsRunOnTheInterfaceThread()
{
    QObject ui;
    WorkerHost host(&ui);
    // Atomic because the thread pointers are shared between the worker's code and the test's
    // thread.
    std::atomic<QThread *> stepThread{nullptr};
    std::atomic<QThread *> bodyThread{nullptr};
    QList<int> order; // touched only on the interface thread
    host.start(QStringLiteral("w"), [&] {
        bodyThread = QThread::currentThread();
        // The step captures i by reference, so this relies on onUi returning only once the step
        // has run or been refused. A refusal ends the worker with -1, which the result check below
        // would report.
        for (int i = 0; i < 3; ++i)
            if (!host.onUi([&] {
                    stepThread = QThread::currentThread();
                    order << i;
                }))
                return -1;
        return 0;
    });
    // -2 is a value the worker cannot return, so it stands for "not finished yet".
    int result = -2;
    // Connecting after the start loses nothing: the worker needs its steps run on this thread, and
    // no events are processed here until the wait below. A body without steps could finish
    // earlier.
    connect(&host, &WorkerHost::workerFinished, this, [&](const QString &, int r) { result = r; });
    // The wait runs the event loop, and that is what lets the handed-over steps execute.
    QTRY_COMPARE_WITH_TIMEOUT(result, 0, 20000);
    QCOMPARE(order, (QList<int>{0, 1, 2}));
    QCOMPARE(stepThread.load(), QThread::currentThread());
    QVERIFY(bodyThread.load() != QThread::currentThread());
    QCOMPARE(host.runningCount(), 0);
    QVERIFY(host.joinAll());
}

void TestWorkflowUnits::cancelReleasesWaitingWorker()
{
    // The interface thread never gets to run the step (no event loop runs):
    // closing must still release and join the worker, and the step must not run.
    QObject ui;
    WorkerHost host(&ui);
    std::atomic_bool waiting{false};
    std::atomic_bool stepRan{false};
    // -1 means onUi never returned, 0 that it gave the step up, 1 that the step ran.
    std::atomic<int> handedOver{-1};
    host.start(QStringLiteral("w"), [&] {
        waiting = true;
        handedOver = host.onUi([&] { stepRan = true; }) ? 1 : 0;
        return 0;
    });
    // Waits until the body has begun; otherwise closing could come first and handedOver might stay
    // at -1. Closing may still arrive just before or during onUi, and both must end in 0.
    while (!waiting)
        QThread::yieldCurrentThread();
    // The body holds references to this function's locals, so the worker has to be joined before
    // they go out of scope.
    QVERIFY(host.joinAll());
    QCOMPARE(handedOver.load(), 0);
    // Gives a step that was still queued the chance to run late, so the next check means
    // something.
    QCoreApplication::processEvents();
    QVERIFY(!stepRan);
    // Once joined, the host is closed for good and refuses new workers.
    QVERIFY(!host.start(QStringLiteral("late"), [] { return 0; }));
}

void TestWorkflowUnits::synchronousHostQueuesNestedWorkers()
{
    QObject ui;
    // With true as second argument the bodies run inside start, so the log can be compared right
    // after it without waiting.
    WorkerHost host(&ui, true);
    QStringList log;
    host.start(QStringLiteral("outer"), [&] {
        log << QStringLiteral("outer begins");
        // This body runs only after the outer one has returned, so it may refer to the test's
        // locals but not to any local of the outer body.
        host.start(QStringLiteral("inner"), [&] {
            log << QStringLiteral("inner");
            return 0;
        });
        log << QStringLiteral("outer ends");
        return 0;
    });
    // The inner worker is finished before the outer start call returns, yet never interrupts the
    // outer body.
    QCOMPARE(log, (QStringList{QStringLiteral("outer begins"), QStringLiteral("outer ends"), QStringLiteral("inner")}));
}

// There is no main here; main.cpp names this class, ahead of TestWorkflows, in the list it runs.
CORVALA_TEST_CLASS(TestWorkflowUnits)

#include "test_workflow_units.moc"
