// The list button's two commands driven through the controller with a
// recording UiPort: a list brought in shows exactly its films and ticks the
// chosen ones as select-all does, Cancel keeps the draft, the filter of the
// imported films ends with another filter, and the selection saved as a
// list comes back as the same films, also over the demo shop's catalogue.

#include "support/state_access.h"
#include "support/state_fixture.h"
#include "support/test_runner.h"
#include "support/workflow_fixture.h"

#include "core/member/capacity.h"
#include "core/selection/film_filter.h"
#include "core/selection/film_list_file.h"
#include "core/selection/list_import.h"
#include "core/selection/tick_rule.h"

#include <QtTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

// Ten films of 10 GB (ids 1..10) and one watched film (id 11); one disk of
// 100G gives 93G to fill.
void prepare(StateFixture &fx)
{
    fx.make();
    fx.start();
    MainState &s = *fx.state;
    for (int id = 1; id <= 10; ++id)
        s.editCatalogue().insert(makeFilm({.id = id, .sizeGb = "10.00"}));
    FilmRecord watched = makeFilm({.id = 11, .chineseName = "看过的片", .sizeGb = "02.50"});
    watched.watched = 1;
    s.editCatalogue().insert(watched);
    s.filterCombo().setItems(fixedFilterEntries());
    s.filterCombo().setCurrentIndex(0);
    s.diskSizeCombo().setItems({QStringLiteral("100G")});
    s.diskSizeCombo().setCurrentIndex(0);
    s.diskCountCombo().setCurrentIndex(0);
    s.recomputeCapacity();
    applyFilter(s); // also ends the start-up display
    fx.ui.takeMessages();
}

// What the dialog hands back when the customer presses OK on rows as they
// came: every row's proposed film shown, the sure ones ticked.
ListImportOutcome acceptAsProposed(const MainState &s, const ListReading &reading, const ListImportDraft &draft)
{
    ListImportOutcome out;
    out.accepted = true;
    out.draft = draft;
    const ListMatcher matcher(s.catalogue());
    for (const LineMatch &m : matcher.matchAll(reading.lines)) {
        if (!m.proposedFilm())
            continue;
        out.shownFilms.insert(m.proposedFilm());
        if (m.certainty == MatchCertainty::Sure)
            out.tickedFilms.insert(m.proposedFilm());
    }
    return out;
}

ListImportOutcome accepting(std::set<int> shown, std::set<int> ticked)
{
    ListImportOutcome out;
    out.accepted = true;
    out.draft.text = QStringLiteral("the list");
    out.shownFilms = std::move(shown);
    out.tickedFilms = std::move(ticked);
    return out;
}

QList<int> selectedIds(const MainState &s)
{
    return QList<int>(s.draft().selected.begin(), s.draft().selected.end());
}

// Unticks every ticked film through select-none over the selected films.
void untickAll(MainState &s, MainController &controller)
{
    s.filterCombo().setCurrentIndex(kFilterSelectedFilms);
    applyFilter(s);
    for (int row = 0; row < s.filmList().GetItemCount(); ++row)
        s.filmList().AddToSelection(row);
    s.idleUpdate();
    controller.onCommand(ctl::CheckButton);
}

} // namespace

class TestListCommands : public QObject {
    Q_OBJECT

private slots:
    void importTicksLikeSelectAll_data();
    void importTicksLikeSelectAll();
    void importedFilterLastsUntilAnotherIsPicked();
    void cancelKeepsDraftAndChangesNothing();
    void commandsWaitForStartAndBrowsing();
    void exportWritesChosenFile_data();
    void exportWritesChosenFile();
    void roundTripOverDemoShop();
};

void TestListCommands::importTicksLikeSelectAll_data()
{
    QTest::addColumn<QList<int>>("alreadyTicked");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("warning"); // empty: no message
    QTest::newRow("fits") << QList<int>{} << QList<int>{1, 2, 3, 11} << QList<int>{1, 2} << "20.00G"
                          << "";
    QTest::newRow("overflows once") << QList<int>{} << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                                    << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << "100.00G"
                                    << "已选电影容量超出硬盘容量7.00G";
    // A film ticked before counts once; a watched film is ticked like any.
    QTest::newRow("ticked before, watched") << QList<int>{1} << QList<int>{1, 2, 11} << QList<int>{1, 2, 11} << "22.50G"
                                            << "";
    QTest::newRow("nothing ticked") << QList<int>{} << QList<int>{4, 5} << QList<int>{} << "0.0G"
                                    << "";
}

void TestListCommands::importTicksLikeSelectAll()
{
    QFETCH(QList<int>, alreadyTicked);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, ticked);
    QFETCH(QString, total);
    QFETCH(QString, warning);
    StateFixture fx(false);
    prepare(fx);
    MainState &s = *fx.state;
    for (int id : alreadyTicked)
        s.filmList().SetItemCheck(filmRowOf(s, id), 0, 1, TickNotify::Quiet);
    std::set<int> expected(alreadyTicked.begin(), alreadyTicked.end());
    expected.insert(ticked.begin(), ticked.end());
    const QString before = s.selectionView().totalText;
    if (expected.empty())
        QCOMPARE(before, total);
    QSignalSpy totals(&s, &MainState::totalTextChanged);
    fx.ui.onListImportDialog = [&](const ListImportDraft &) {
        return accepting({shown.begin(), shown.end()}, {ticked.begin(), ticked.end()});
    };

    fx.controller->onCommand(ctl::ImportListCommand);

    QCOMPARE(selectedIds(s), QList<int>(expected.begin(), expected.end()));
    QCOMPARE(s.selectionView().totalText, total);
    // One total update for the whole list, as select-all gives it.
    QCOMPARE(totals.size(), ticked.isEmpty() || expected.size() == std::size_t(alreadyTicked.size()) ? 0 : 1);
    for (int id : expected)
        QCOMPARE(s.catalogue().find(id)->selected, 1);
    const auto messages = fx.ui.takeMessages();
    QCOMPARE(messages.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) {
        QCOMPARE(messages.at(0).caption, capacity::overflowCaption());
        QCOMPARE(messages.at(0).text, warning);
        QCOMPARE(s.controls().gauge(ctl::CapacityGauge).end, capacity::kGaugeRed);
    }
    // The list shows exactly the list's films, watched ones too, every row
    // highlighted, under the imported list's entry.
    QCOMPARE(shownFilmIds(s), shown);
    QCOMPARE(int(s.filmList().GetSelectedItems().size()), int(shown.size()));
    QCOMPARE(s.filterCombo().currentText(), QString::fromUtf16(kImportedListFilter));
    QCOMPARE(s.status().part(StatusTips::kFilterPart), QString::fromUtf16(kImportedListFilter));
}

void TestListCommands::importedFilterLastsUntilAnotherIsPicked()
{
    StateFixture fx(false);
    prepare(fx);
    MainState &s = *fx.state;
    const int entries = s.filterCombo().count();
    fx.ui.onListImportDialog = [&](const ListImportDraft &) { return accepting({2, 4, 11}, {2}); };
    fx.controller->onCommand(ctl::ImportListCommand);
    QCOMPARE(s.filterCombo().count(), entries + 1);

    // Hiding watched films elsewhere re-applies the filter: still the list's
    // films, the watched one included.
    fx.ui.onSaveDialogData = [](DialogData &d) { d.showWatched = 0; };
    fx.controller->onCheckBoxClicked(ctl::ShowWatched);
    QCOMPARE(shownFilmIds(s), (QList<int>{2, 4, 11}));
    QCOMPARE(s.filterCombo().currentText(), QString::fromUtf16(kImportedListFilter));

    // A second import replaces the films, under the one entry.
    fx.ui.onListImportDialog = [&](const ListImportDraft &) { return accepting({5}, {}); };
    fx.controller->onCommand(ctl::ImportListCommand);
    QCOMPARE(shownFilmIds(s), (QList<int>{5}));
    QCOMPARE(s.filterCombo().count(), entries + 1);

    // Another entry ends it: the entry goes, the chosen filter shows.
    fx.controller->onComboSelChange(ctl::FilterCombo, kFilterAllFilms);
    QCOMPARE(s.filterCombo().count(), entries);
    QCOMPARE(s.filterCombo().currentIndex(), kFilterAllFilms);
    QCOMPARE(shownFilmIds(s), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(selectedIds(s), QList<int>{2});

    // So does a keyword search.
    fx.controller->onCommand(ctl::ImportListCommand);
    QCOMPARE(s.filterCombo().count(), entries + 1);
    fx.ui.onSaveDialogData = [](DialogData &d) {
        d.showWatched = 0;
        d.keyword = QStringLiteral("影片3");
    };
    fx.controller->onCommand(ctl::SearchButton);
    QCOMPARE(s.filterCombo().count(), entries);
    QCOMPARE(s.filterCombo().currentIndex(), kFilterKeywordSearch);
    QCOMPARE(shownFilmIds(s), QList<int>{3});
}

void TestListCommands::cancelKeepsDraftAndChangesNothing()
{
    StateFixture fx(false);
    prepare(fx);
    MainState &s = *fx.state;
    s.filmList().SetItemCheck(filmRowOf(s, 3), 0, 1, TickNotify::Quiet);
    const QString total = s.selectionView().totalText;
    const QList<int> shownBefore = shownFilmIds(s);
    const QStringList entries = s.filterCombo().items();

    ListImportDraft typed;
    typed.text = QStringLiteral("影片1\n影片2\n盗梦空间 (2010)");
    typed.matchedText = typed.text;
    typed.choices = {{1, true}, {2, false}, {0, false}};
    fx.ui.onListImportDialog = [&](const ListImportDraft &) {
        ListImportOutcome out;
        out.draft = typed;
        out.shownFilms = {1, 2}; // what the rows named; not accepted, so nothing happens
        out.tickedFilms = {1};
        return out;
    };
    fx.controller->onCommand(ctl::ImportListCommand);

    QCOMPARE(selectedIds(s), QList<int>{3});
    QCOMPARE(s.selectionView().totalText, total);
    QCOMPARE(shownFilmIds(s), shownBefore);
    QCOMPARE(s.filterCombo().items(), entries);
    QVERIFY(fx.ui.takeMessages().isEmpty());

    // Opened again: the dialog gets what the customer left.
    fx.ui.onListImportDialog = {};
    fx.controller->onCommand(ctl::ImportListCommand);
    QCOMPARE(fx.ui.listDialogDrafts.size(), 2);
    QCOMPARE(fx.ui.listDialogDrafts.at(0), ListImportDraft{});
    QCOMPARE(fx.ui.listDialogDrafts.at(1), typed);
    QCOMPARE(s.listImport().draft, typed);
}

void TestListCommands::commandsWaitForStartAndBrowsing()
{
    StateFixture fx(false);
    fx.make();
    fx.start(); // online without a handshake: still initialising
    MainState &s = *fx.state;
    QVERIFY(s.initialising());
    QVERIFY(!s.controls().control(ctl::ListButton).enabled);
    fx.ui.savePathAnswer = fx.docFile(QStringLiteral("list.csv"));
    fx.controller->onCommand(ctl::ImportListCommand);
    fx.controller->onCommand(ctl::ExportListCommand);
    QVERIFY(fx.ui.listDialogDrafts.isEmpty());
    QVERIFY(fx.ui.proposedSavePaths.isEmpty());

    for (int id = 1; id <= 3; ++id)
        s.editCatalogue().insert(makeFilm({.id = id}));
    s.filterCombo().setItems(fixedFilterEntries());
    s.filterCombo().setCurrentIndex(0);
    applyFilter(s);
    QVERIFY(!s.initialising());
    QVERIFY(s.controls().control(ctl::ListButton).enabled);
    QVERIFY(s.controls().control(ctl::ImportListCommand).enabled);

    // A browsed order's films are the selected set: no list ticks into it,
    // but it can be saved.
    s.setModeControls(true);
    browseOrderOf(s, {2});
    QVERIFY(!s.controls().control(ctl::ImportListCommand).enabled);
    fx.controller->onCommand(ctl::ImportListCommand);
    QVERIFY(fx.ui.listDialogDrafts.isEmpty());
    fx.controller->onCommand(ctl::ExportListCommand);
    QCOMPARE(fx.ui.proposedSavePaths.size(), 1);
    QVERIFY(QFile::exists(fx.docFile(QStringLiteral("list.csv"))));
}

void TestListCommands::exportWritesChosenFile_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("answer");  // relative to the documents folder; empty: cancelled
    QTest::addColumn<QString>("caption"); // of the message; empty: none
    QTest::addColumn<QByteArray>("starts");
    QTest::newRow("csv") << QList<int>{2, 1} << "a.csv"
                         << "" << QByteArray("\xEF\xBB\xBFid,");
    QTest::newRow("text") << QList<int>{1} << "a.txt"
                          << "" << QByteArray("\xEF\xBB\xBF影片1 (2010)\r\n");
    QTest::newRow("cancelled") << QList<int>{1} << ""
                               << "" << QByteArray();
    QTest::newRow("folder missing") << QList<int>{1} << "no/such/folder/a.csv"
                                    << "【错误】片单没有导出" << QByteArray();
    QTest::newRow("nothing ticked") << QList<int>{} << "a.csv"
                                    << "【温馨提示】还没有选中影片" << QByteArray();
}

void TestListCommands::exportWritesChosenFile()
{
    QFETCH(QList<int>, ticked);
    QFETCH(QString, answer);
    QFETCH(QString, caption);
    QFETCH(QByteArray, starts);
    StateFixture fx(false);
    prepare(fx);
    MainState &s = *fx.state;
    for (int id : ticked)
        s.filmList().SetItemCheck(filmRowOf(s, id), 0, 1, TickNotify::Quiet);
    fx.ui.savePathAnswer = answer.isEmpty() ? QString() : fx.docFile(answer);

    fx.controller->onCommand(ctl::ExportListCommand);

    const auto messages = fx.ui.takeMessages();
    QCOMPARE(messages.size(), caption.isEmpty() ? 0 : 1);
    if (!caption.isEmpty())
        QCOMPARE(messages.at(0).caption, caption);
    if (!ticked.isEmpty()) {
        QCOMPARE(fx.ui.proposedSavePaths,
                 QStringList{fx.docFile(proposedListFileName(QDate::currentDate(), ListFileKind::Csv))});
    } else {
        QVERIFY(fx.ui.proposedSavePaths.isEmpty());
    }
    QFile file(fx.ui.savePathAnswer);
    QCOMPARE(file.exists(), !starts.isEmpty());
    if (!starts.isEmpty()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes.startsWith(starts), bytes.constData());
        // Exactly the ticked films, one a line after the CSV's headings.
        const int lines = int(bytes.count('\n'));
        QCOMPARE(lines, int(ticked.size()) + (answer.endsWith(QLatin1String(".csv")) ? 1 : 0));
    }
}

void TestListCommands::roundTripOverDemoShop()
{
    ShopdRunner shop;
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    OnlineStart run(shop.baseUrl());
    run.startFromEmptyCatalogue();
    MainState &s = *run.state;
    QCOMPARE(run.results.value(QStringLiteral("handshake"), -2), 0);
    QVERIFY(s.catalogue().size() >= 3000);
    QVERIFY(!s.initialising());

    // Every 37th film of the demo shop, same titles in other formats and
    // years included wherever they fall.
    std::set<int> chosen;
    int n = 0;
    for (const auto &[id, film] : s.catalogue())
        if (n++ % 37 == 0)
            chosen.insert(id);
    s.filterCombo().setCurrentIndex(kFilterAllFilms);
    applyFilter(s);
    tickFilms(s, chosen);
    run.ui.takeMessages();
    const std::set<int> ticked = s.draft().selected;
    QCOMPARE(ticked, chosen);
    const double total = capacity::readBackGb(s.selectionView().totalText);
    QVERIFY(total > 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("我的片单.csv"));
    run.ui.savePathAnswer = path;
    run.controller->onCommand(ctl::ExportListCommand);
    QVERIFY(QFile::exists(path));

    // Everything unticked, then the saved list brought back.
    untickAll(s, *run.controller);
    QVERIFY(s.draft().selected.empty());
    run.ui.onListImportDialog = [&](const ListImportDraft &draft) {
        const ListReading reading = readListFile(path);
        return acceptAsProposed(s, reading, draft);
    };
    run.controller->onCommand(ctl::ImportListCommand);

    QCOMPARE(s.draft().selected, ticked);
    QCOMPARE(capacity::readBackGb(s.selectionView().totalText), total);
    QCOMPARE(int(s.filmList().GetItemCount()), int(ticked.size()));
}

CORVALA_TEST_CLASS(TestListCommands)
CORVALA_TEST_MAIN(TestListCommands)
#include "test_list_commands.moc"
