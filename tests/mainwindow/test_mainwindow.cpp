// The main window's state headless: the start from the cache files, the
// routing of commands and timers, and a whole offline session.

#include "support/state_access.h"
#include "support/state_fixture.h"
#include "support/test_runner.h"

#include "core/common/text_rules.h"
#include "core/listviews/film_looks.h"
#include "core/listviews/related_films.h"
#include "core/mainwindow/window_title.h"
#include "core/member/digest_protection.h"
#include "core/selection/film_filter.h"
#include "core/selection/tick_rule.h"

#include <QSignalSpy>
#include <QtTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

// A start from the caches shows this caption. A start that finds no usable cache shows a similar
// one without the word for remote, and the tests tell the two apart by it.
const QString kOfflineCaption = QStringLiteral("【温馨提示】获取远程影片列表超时！");

// Opens the record anew on each call, so the result is what the file holds and not what the state
// remembers. A key that was not written reads as an empty string.
QString readPersonal(const StateFixture &fx, const QString &section, const QString &key)
{
    return SettingsFile(fx.personalPath()).readLongText(section, key);
}

// Base file: films 1..5; update file: films 4..40, film 4 with another title.
void writeCatalogue(StateFixture &fx)
{
    // Films 4 and 5 are in both files, so 5 and 37 records make a catalogue of 40. The other title
    // of film 4 shows which record wins.
    QList<FilmRecord> base, update;
    for (int id = 1; id <= 5; ++id)
        base << makeFilm({.id = id, .sizeGb = "04.00"});
    for (int id = 4; id <= 40; ++id) {
        // Ids from 20 on weigh 100 GB and can overflow a disk with a few ticks; the lower ones
        // weigh 4 GB. The month is the remainder of id by 12 plus one: 11 gives month 12, 12 gives
        // month 1.
        FilmSpec spec{.id = id,
                      .sizeGb = id >= 20 ? "100.00" : "04.00",
                      .updateDate = QStringLiteral("2022-%1-01").arg(id % 12 + 1, 2, 10, QLatin1Char('0'))};
        if (id == 4)
            spec.chineseName = QStringLiteral("新标题");
        update << makeFilm(spec);
    }
    writeCacheFile(fx.docFile(QStringLiteral("hdfilm.dat")), base, false);
    writeCacheFile(fx.docFile(QStringLiteral("hdfilmnew.dat")), update);
}

} // namespace

// Tests that need the window's state build it through StateFixture, whose first argument chooses
// an offline start. Cache files, settings and the personal record must be written before start()
// reads them. User input is imitated through the controller and the fake user interface, which
// also logs messages, pages and closing. Fields that the state only lets others read are set
// through arrange().
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void offlineStartFromCaches();
    void missingCacheFileEndsTheProgram_data();
    void missingCacheFileEndsTheProgram();
    void oldDataFilesMoveIntoDocuments();
    void enterAndEscape_data();
    void enterAndEscape();
    void timers();
    void showWatchedSwitch();
    void optionsButtonClearsKeyword();
    void helpButtonTwice();
    void collapseButton();
    void idleSelectionButtons_data();
    void idleSelectionButtons();
    void historyDoubleClickBrowsesOrder();
    void sidePages_data();
    void sidePages();
    void windowTitles_data();
    void windowTitles();
    void offlineSession();
    void memberArea_data();
    void memberArea();
    void cardGaugeNearTheLargestDisk_data();
    void cardGaugeNearTheLargestDisk();
    void storedDigestAtStart_data();
    void storedDigestAtStart();
    void relatedTickPaintsTheTickedLook();
    void relatedTickToggledInPlace_data();
    void relatedTickToggledInPlace();
    void blankTitlesAreNotSuggested();
    void flagsSignalOnlyChanges_data();
    void flagsSignalOnlyChanges();
    void loginAndLogoutMoveTogether_data();
    void loginAndLogoutMoveTogether();
    void orderBrowsingStartAndEnd_data();
    void orderBrowsingStartAndEnd();
};

void TestMainWindow::offlineStartFromCaches()
{
    StateFixture fx(true);
    writeCatalogue(fx);
    fx.writeSettings({QStringLiteral("500G"), QStringLiteral("1000G 硬盘")});
    fx.make();
    MainState &s = *fx.state;

    fx.start();

    // The catalogue of both files; a film in both keeps its base record.
    QCOMPARE(int(s.catalogue().size()), 40);
    QCOMPARE(s.catalogue().find(4)->chineseName(), QStringLiteral("影片4"));
    // The title that lost against the base record is still offered as a suggestion, so completion
    // draws on both files while the catalogue keeps one record.
    QVERIFY(s.completion().strings().contains(QStringLiteral("新标题")));
    QCOMPARE(s.controls().windowTitle(), QStringLiteral("Corvala（ 更新至【2026-12-01】）"));
    // The settings define no filters of their own here, so only the fixed entries are in the box.
    QCOMPARE(s.filterCombo().count(), kFixedFilterCount);
    QCOMPARE(s.filterCombo().currentIndex(), 0);
    QCOMPARE(s.filmList().GetItemCount(), 40);
    QCOMPARE(s.diskSizeCombo().items(), (QStringList{QStringLiteral("500G"), QStringLiteral("1000G 硬盘")}));
    QCOMPARE(s.diskCountCombo().count(), 99);
    QCOMPARE(s.diskCountCombo().currentIndex(), 0);
    // HD_TYPE missing: the last disk size.
    QCOMPARE(s.diskSizeCombo().currentIndex(), 1);
    // A disk counts with 0.93 of its printed size: 1000 gives 930, as 500 gives 465 in later
    // tests. The words behind the size in the settings entry do not disturb the number.
    QCOMPARE(s.selectionView().capacityText, QStringLiteral("930G"));
    QCOMPARE(s.selectionView().totalText, QStringLiteral("0.00G"));

    // The first filter ended the start-up display.
    QCOMPARE(s.status().mode(), 1);
    QCOMPARE(s.status().part(3), QStringLiteral("全部影片"));
    QCOMPARE(s.status().part(5), QStringLiteral("Corvala里的电影列表，是实时自动更新的"));
    // Start-up has ended, so its progress timer must be off, while the autosave timer has to run
    // from now on.
    QVERIFY(!s.controls().timerRunning(TIMER_PROGRESS));
    QVERIFY(s.controls().timerRunning(TIMER_AUTOSAVE));
    QVERIFY(!s.controls().control(ctl::LoginButton).enabled); // offline: no login
    QVERIFY(!s.controls().control(ctl::SubmitButton).enabled);

    // One message, the cache notice, and blank side pages.
    QCOMPARE(fx.ui.messages.size(), 1);
    QCOMPARE(fx.ui.messages.at(0).caption, kOfflineCaption);
    QVERIFY(fx.ui.messages.at(0).text.startsWith(QStringLiteral("现在工具显示得是本地缓存中的电影列表\n")));
    QVERIFY(fx.ui.messages.at(0).text.endsWith(QStringLiteral("您可以联系我，手工取得最新的电影列表")));
    // Both side pages are still navigated when offline, but to a blank page, so no remote address
    // is asked for.
    QCOMPARE(fx.ui.sidePages.size(), 2);
    QCOMPARE(fx.ui.sidePages.at(0).second, QStringLiteral("about:blank"));
    QCOMPARE(fx.ui.sidePages.at(1).second, QStringLiteral("about:blank"));
    // The message comes before the window shows its pages.
    const auto firstCall = [&](const QString &prefix) {
        for (int i = 0; i < fx.ui.calls.size(); ++i)
            if (fx.ui.calls.at(i).startsWith(prefix))
                return i;
        return -1;
    };
    const int messageAt = firstCall(QStringLiteral("messageBox|"));
    const int pageAt = firstCall(QStringLiteral("navigateSidePage|"));
    // The search gives -1 when no call matches. The first condition catches a missing message, and
    // a missing page fails the second because no index is below -1.
    QVERIFY(messageAt >= 0 && messageAt < pageAt);
    QVERIFY(fx.ui.closedWith.isEmpty());
    QVERIFY(!s.run().exitFlag);
}

void TestMainWindow::missingCacheFileEndsTheProgram_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("update file") << "hdfilmnew.dat";
    QTest::newRow("base file") << "hdfilm.dat";
}

// Each of the two cache files is required: with either one gone the start shows an error, sets the
// exit flag and closes the window.
void TestMainWindow::missingCacheFileEndsTheProgram()
{
    QFETCH(QString, missing);
    StateFixture fx(true);
    writeCatalogue(fx);
    QFile::remove(fx.docFile(missing));
    fx.writeSettings({QStringLiteral("500G")});
    // A selection stored earlier, to see whether the failed start and the closing after it leave
    // the record alone.
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET"), QStringLiteral("1,2"));
    fx.make();
    MainState &s = *fx.state;

    fx.start();

    QCOMPARE(fx.ui.messages.size(), 1);
    QCOMPARE(fx.ui.messages.at(0).caption, QStringLiteral("【温馨提示】获取影片列表超时！"));
    QCOMPARE(fx.ui.messages.at(0).text, QStringLiteral("请检查网络是否连通后，再重启Corvala！"));
    QVERIFY(s.run().exitFlag);
    // Comparing the whole list shows that the window was closed exactly once, with the cancel
    // code.
    QCOMPARE(fx.ui.closedWith, QList<int>{ctl::Cancel});
    // A failed start must not note an update time in the settings.
    QCOMPARE(SettingsFile(fx.docFile(QStringLiteral("hdconfig.ini"))).readText(u"BASE_CFG", u"LAST_UP"), QString());

    // Closing after the failure keeps the record as it was.
    s.teardown();
    // Saving the state at this point would replace the stored ids by whatever the unfinished start
    // holds.
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET")), QStringLiteral("1,2"));
}

void TestMainWindow::oldDataFilesMoveIntoDocuments()
{
    StateFixture fx(false);
    // QVERIFY returns from the lambda only: a file that cannot be opened is reported as a failure,
    // but the test function runs on.
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Three situations are prepared: files in the program folder that go to the documents folder,
    // a text catalogue whose target name is already taken, and a star file that only needs its new
    // ending within the documents folder.
    put(fx.program.filePath(QStringLiteral("hdconfig.ini")), "old settings");
    put(fx.program.filePath(QStringLiteral("hdfilm.txt")), "old text catalogue");
    put(fx.docFile(QStringLiteral("hdfilm.dat")), "current catalogue");
    put(fx.docFile(QStringLiteral("hdstar.txt")), "stars");
    fx.make();

    fx.state->moveOldDataFiles();

    // The marker text tells a file that does not exist from one that is merely empty.
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    QCOMPARE(read(fx.docFile(QStringLiteral("hdconfig.ini"))), QByteArray("old settings"));
    // The moved text catalogue takes the place of the file that was there under the new name.
    QCOMPARE(read(fx.docFile(QStringLiteral("hdfilm.dat"))), QByteArray("old text catalogue"));
    QCOMPARE(read(fx.docFile(QStringLiteral("hdstar.dat"))), QByteArray("stars"));
    // The old names must be gone, which tells a move from a copy.
    QVERIFY(!QFile::exists(fx.program.filePath(QStringLiteral("hdconfig.ini"))));
    QVERIFY(!QFile::exists(fx.program.filePath(QStringLiteral("hdfilm.txt"))));
    QVERIFY(!QFile::exists(fx.docFile(QStringLiteral("hdstar.txt"))));
}

void TestMainWindow::enterAndEscape_data()
{
    QTest::addColumn<int>("focus");
    QTest::addColumn<QString>("expected");
    QTest::newRow("keyword edit searches") << int(ctl::KeywordEdit) << "search";
    QTest::newRow("password edit logs in") << int(ctl::Password) << "login";
    QTest::newRow("OK button closes") << int(ctl::Ok) << "close 1";
    QTest::newRow("elsewhere nothing") << int(ctl::BuyerName) << "";
}

// Enter has one handler for the whole window, and what it does depends on the control that has the
// focus. Each outcome is reduced to a short text in one variable, so a single comparison also
// covers the case where nothing should happen.
void TestMainWindow::enterAndEscape()
{
    QFETCH(int, focus);
    QFETCH(QString, expected);
    StateFixture fx(false);
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    // This start loads no caches, so the catalogue is filled by hand. Only the first film contains
    // the keyword.
    s.editCatalogue().insert(makeFilm({.id = 1, .chineseName = "阿甘正传"}));
    s.editCatalogue().insert(makeFilm({.id = 2}));
    // Searching switches the filter box to its keyword entry, so the fixed entries must be there
    // first.
    s.filterCombo().setItems(fixedFilterEntries());
    QString happened;
    // The login starts its worker; recording the start is enough here.
    fx.context->startWorker = [&](const WorkflowContext::Worker &) { happened = QStringLiteral("login"); };
    // The keyword reaches the data only when the dialog fields are saved, as with a real edit
    // control. A search that did not save first would look for an empty text.
    fx.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = QStringLiteral("阿甘"); };

    fx.controller->onEnter(focus);

    // Both signs are needed: the filter entry alone would not prove that the list was filtered,
    // and one hit out of two films does.
    if (s.filterCombo().currentIndex() == kFilterKeywordSearch && s.filmList().GetItemCount() == 1)
        happened = QStringLiteral("search");
    if (!fx.ui.closedWith.isEmpty())
        happened = QStringLiteral("close %1").arg(fx.ui.closedWith.at(0));
    QCOMPARE(happened, expected);

    // Esc closes with exit code 2.
    fx.controller->onCommand(ctl::Cancel);
    // The OK case has already logged a closing, so only the last entry belongs to Esc.
    QCOMPARE(fx.ui.closedWith.last(), int(ctl::Cancel));
}

void TestMainWindow::timers()
{
    StateFixture fx(true);
    writeCatalogue(fx);
    fx.writeSettings({QStringLiteral("500G")});
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    s.controls().startTimer(TIMER_PROGRESS);
    // More ticks than the bar has steps: the position stops at 100 and does not start over.
    for (int i = 0; i < 150; ++i)
        fx.controller->onTimer(TIMER_PROGRESS);
    QCOMPARE(s.controls().progressPosition(), 100);

    // Autosave: the tip moves on; the record is written outside browsing only.
    const QString tipBefore = s.status().part(5);
    // Film 7 is put straight into the draft, so no tick handling takes part and only the timer can
    // write it to the record.
    testing::arrange(s).draft.selected.insert(7);
    // While an order is browsed the draft can hold that order's films. Saving then would overwrite
    // the selection the user was working on.
    s.setOrderBrowsing(true);
    fx.controller->onTimer(TIMER_AUTOSAVE);
    QVERIFY(s.status().part(5) != tipBefore);
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET")), QString());
    // Closing the window saves as well, so it must hold back in the same way while browsing is on.
    s.teardown();
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET")), QString());
    s.setOrderBrowsing(false);
    fx.controller->onTimer(TIMER_AUTOSAVE);
    // The same timer writes the selection as soon as browsing is off, which shows that the earlier
    // calls were held back and not broken.
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET")), QStringLiteral("7"));
}

void TestMainWindow::showWatchedSwitch()
{
    StateFixture fx(true);
    writeCatalogue(fx);
    fx.writeSettings({QStringLiteral("500G")});
    fx.writePersonal(QStringLiteral("ALREADY_SET"), QStringLiteral("SYS_SET"), QStringLiteral("2,5"));
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    QCOMPARE(s.filmList().GetItemCount(), 40);
    // Watched films are in the list at first and marked by their background.
    QCOMPARE(s.filmList().GetCell(filmRowOf(s, 2), FilmColumn::Category)->background, FilmLook::WatchedBackground);

    // The check box value arrives with the saved dialog data, so the click handler has to fetch it
    // before it filters again.
    fx.ui.onSaveDialogData = [&](DialogData &d) { d.showWatched = 0; };
    fx.controller->onCheckBoxClicked(ctl::ShowWatched);

    QCOMPARE(s.filmList().GetItemCount(), 38);
    // filmRowOf gives -1 for a film that has no row at the moment; the films 2 and 5 account for
    // the drop from 40 to 38.
    QCOMPARE(filmRowOf(s, 2), -1);
    // The default for a missing key is 1, so reading 0 proves that the switch was written at the
    // click and did not wait for autosave.
    QCOMPARE(SettingsFile(fx.personalPath()).readInt(u"TEMP_ORDER", u"SHOW_ALREADY", 1), 0);

    // The watched filter shows exactly the watched films even now.
    s.filterCombo().setCurrentIndex(kFilterWatchedFilms);
    fx.controller->onComboSelChange(ctl::FilterCombo);
    QCOMPARE(shownFilmIds(s), (QList<int>{2, 5}));
}

void TestMainWindow::optionsButtonClearsKeyword()
{
    StateFixture fx(false);
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    // Drops the calls logged during the start, so that the first three entries below belong to the
    // first press.
    fx.ui.calls.clear();
    testing::arrange(s).data.keyword = QStringLiteral("abc");
    fx.controller->onCommand(ctl::OptionsButton);
    fx.controller->onCommand(ctl::OptionsButton);
    QVERIFY(s.data().keyword.isEmpty());
    QCOMPARE(fx.ui.searchDialogsOpened, 2);
    // The dialog fields are saved first and loaded back before the search dialog opens. The saving
    // brings in what the user typed, and the loading puts the emptied keyword on display.
    QCOMPARE(fx.ui.calls.mid(0, 3), (QStringList{QStringLiteral("saveDialogData"), QStringLiteral("loadDialogData"),
                                                 QStringLiteral("openSearchOptionsDialog")}));
}

void TestMainWindow::helpButtonTwice()
{
    StateFixture fx(false);
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    QList<int> layouts;
    // Records each layout the state asks for. The numbers are those of PanelState: 0 means
    // collapsed, 1 expanded, and -1 follows the stored switch, as the memberArea table shows.
    connect(&s, &MainState::panelLayoutRequested, [&](PanelState st) { layouts << int(st); });

    fx.controller->onCommand(ctl::HelpButton);
    QVERIFY(s.panel().detailOpen);
    QVERIFY(s.panel().helpShown);
    QCOMPARE(fx.ui.detailUrls, QStringList{QStringLiteral("https://shop.example/qubrahelp.htm")});
    // The help page needs the space, so opening it asks for the collapsed layout whatever the
    // stored switch says.
    QCOMPARE(layouts, QList<int>{0});
    // The caption follows the panel only at the next idle update, so it must not be compared
    // before this call.
    s.idleUpdate();
    QCOMPARE(s.controls().control(ctl::HelpButton).caption, QStringLiteral("隐藏帮助"));

    fx.controller->onCommand(ctl::HelpButton);
    QVERIFY(!s.panel().detailOpen);
    // Closing the help asks for -1 and not for 1, so a panel the user had collapsed before stays
    // collapsed.
    QCOMPARE(layouts, (QList<int>{0, -1}));
    s.idleUpdate();
    QCOMPARE(s.controls().control(ctl::HelpButton).caption, QStringLiteral("查看帮助"));
}

void TestMainWindow::collapseButton()
{
    StateFixture fx(true);
    writeCatalogue(fx);
    fx.writeSettings({QStringLiteral("500G"), QStringLiteral("1000G")});
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET"), QStringLiteral("3,9"));
    // HD_TYPE counts from one: 1 is the first disk size, 500G, which gives the 465G expected at
    // the end.
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("HD_TYPE"), QStringLiteral("1"));
    fx.make();
    MainState &s = *fx.state;
    fx.start();

    // Selecting: the panel collapses and the switch is stored.
    fx.controller->onCommand(ctl::CollapseButton);
    // One button has two meanings. While films are being selected it folds the panel, and while an
    // order is browsed it ends the browsing, as the second press shows.
    QCOMPARE(s.panel().showPane, 0);
    QCOMPARE(s.controls().control(ctl::CollapseButton).caption, QStringLiteral("↑展开面板"));
    QCOMPARE(SettingsFile(fx.personalPath()).readInt(u"TEMP_ORDER", u"SHOW_PANE", 1), 0);

    // Browsing an order of films 20 and 21 (as the order details leave it).
    s.chooseBrowsedOrder(QStringLiteral("A0001"), false);
    // The draft, the films' own flags, the total and the disk choice are all changed, because
    // ending the browsing has to put back each of them and not just the id set.
    testing::arrange(s).draft.selected = {20, 21};
    for (auto &[id, film] : s.editCatalogue())
        film.selected = s.draft().selected.count(id) ? 1 : 0;
    s.setTotalText(QStringLiteral("200G"));
    testing::arrange(s).draft.diskSizeChoice = 1;
    s.startOrderBrowsing();
    s.filterCombo().setCurrentIndex(kFilterSelectedFilms);
    applyFilter(s);
    testing::arrange(s).data.keyword = QStringLiteral("A0001");
    // During browsing the order number stands where the status bar otherwise names the filter.
    QCOMPARE(s.status().part(3), QStringLiteral("A0001"));
    QVERIFY(!s.controls().control(ctl::SearchButton).enabled);

    fx.controller->onCommand(ctl::CollapseButton);

    QVERIFY(!s.browsing().active);
    // The selection comes back from the personal record, which still holds 3 and 9 because
    // browsing does not write to it.
    QCOMPARE(s.draft().selected, (std::set<int>{3, 9}));
    QCOMPARE(s.catalogue().find(20)->selected, 0);
    // Films 3 and 9 weigh 4 GB each. Keeping the order's total would leave 200G here.
    QCOMPARE(s.selectionView().totalText, QStringLiteral("8.00G"));
    QCOMPARE(s.selectionView().capacityText, QStringLiteral("465G")); // the record's disk choice again
    QCOMPARE(s.filterCombo().currentIndex(), kFilterAllFilms);
    // The filter goes back to all films as well; otherwise the list would stay limited to the
    // selected ones.
    QCOMPARE(s.filmList().GetItemCount(), 40);
    QCOMPARE(s.status().mode(), 1);
    QCOMPARE(s.status().part(3), QStringLiteral("全部影片"));
    QVERIFY(s.data().keyword.isEmpty());
    QVERIFY(s.controls().control(ctl::SearchButton).enabled);
    QCOMPARE(s.panel().showPane, 0); // ending the browsing leaves the panel switch alone
}

void TestMainWindow::idleSelectionButtons_data()
{
    QTest::addColumn<QList<int>>("highlighted"); // film ids
    QTest::addColumn<QString>("watchedCaption");
    QTest::addColumn<bool>("watchedEnabled");
    QTest::addColumn<QString>("checkCaption");
    QTest::addColumn<bool>("checkEnabled");
    // Film 1 ticked; 2 ordered; 3 ordered but marked unwatched; 4 marked watched.
    QTest::newRow("nothing") << QList<int>{} << "" << false << "" << false;
    // A single highlighted row is not enough for the check button, since one film can be ticked
    // directly; it needs at least two rows.
    QTest::newRow("one unwatched") << QList<int>{1} << "★已看过" << true << "" << false;
    QTest::newRow("one ordered") << QList<int>{2} << "☆没看过" << true << "" << false;
    // A mark as unwatched outweighs an order: film 3 is offered for marking as watched although it
    // was ordered.
    QTest::newRow("ordered, marked unwatched") << QList<int>{3} << "★已看过" << true << "" << false;
    // With several rows the first one decides the watched button and the second one the check
    // button. Film 4 is watched, so the caption offers to unmark; film 1 is ticked, so the caption
    // offers to untick.
    QTest::newRow("second row ticked") << QList<int>{4, 1} << "☆没看过" << true << "Ⅹ不选中" << true;
    // The same rule with the states swapped: film 1 comes first and is unwatched, film 2 comes
    // second and has no tick.
    QTest::newRow("second row unticked") << QList<int>{1, 2} << "★已看过" << true << "√全选中" << true;
}

void TestMainWindow::idleSelectionButtons()
{
    QFETCH(QList<int>, highlighted);
    QFETCH(QString, watchedCaption);
    QFETCH(bool, watchedEnabled);
    QFETCH(QString, checkCaption);
    QFETCH(bool, checkEnabled);
    StateFixture fx(false);
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    // Update dates make the row order follow the ids given.
    for (int id = 1; id <= 4; ++id)
        s.editCatalogue().insert(makeFilm({.id = id, .updateDate = QString::number(9 - highlighted.indexOf(id))}));
    testing::arrange(s).watched.byOrder = {2, 3};
    testing::arrange(s).watched.markedUnwatched = {3};
    testing::arrange(s).watched.markedWatched = {4};
    // The list is rebuilt after the dates and the watched sets are in place, so the row order is
    // settled before ticks and highlights go by row number.
    rebuildFilmList(s, false);
    s.filmList().SetItemCheck(filmRowOf(s, 1), 0, 1, TickNotify::Quiet);
    for (int id : highlighted)
        s.filmList().AddToSelection(filmRowOf(s, id));

    s.idleUpdate();

    QCOMPARE(s.controls().control(ctl::WatchedButton).enabled, watchedEnabled);
    QCOMPARE(s.controls().control(ctl::CheckButton).enabled, checkEnabled);
    // An empty expected caption means that the text is not judged: the button is disabled then,
    // and its caption may be left from earlier.
    if (!watchedCaption.isEmpty()) {
        QCOMPARE(s.controls().control(ctl::WatchedButton).caption, watchedCaption);
        // This flag records what a press will do, so it has to agree with the caption. If they
        // differed, the button would do the opposite of what it says.
        QCOMPARE(s.selectionView().watchedButtonMarks, watchedCaption == QStringLiteral("★已看过"));
    }
    if (!checkCaption.isEmpty()) {
        QCOMPARE(s.controls().control(ctl::CheckButton).caption, checkCaption);
        QCOMPARE(s.selectionView().checkButtonChecks, checkCaption == QStringLiteral("√全选中"));
    }
}

void TestMainWindow::historyDoubleClickBrowsesOrder()
{
    StateFixture fx(false);
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    s.historyList().AddItem(QStringLiteral("A0001"));
    s.historyList().AddItem(QStringLiteral("A0002"));
    QStringList browsed;
    QObject::connect(&s.historyList(), &CListCtrlData::rowActivated,
                     [&](int row) { browsed << s.historyList().GetItemText(row, 0); });
    // A single selection must not open an order, so this notification may leave no trace in the
    // result.
    s.historyList().Notify(LN_SELCHANGED, 0, 0);
    s.historyList().Notify(LN_DBLCLK, 1, 0);
    // The space below the last row, and a row gone since, activate nothing.
    s.historyList().Notify(LN_DBLCLK, -1, 0);
    s.historyList().Notify(LN_DBLCLK, 2, 0);
    // Four notifications give one activation, with the double-clicked row and not the one selected
    // before.
    QCOMPARE(browsed, QStringList{QStringLiteral("A0002")});
}

void TestMainWindow::sidePages_data()
{
    QTest::addColumn<int>("proxyId");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("qrCode");
    // The main shop uses fixed pages without an id, while an agent's pages get its id in the
    // address, under a different parameter name on each page.
    QTest::newRow("main shop") << 800001 << "https://shop.example/tool/lxr.htm"
                               << "https://shop.example/tool/weixing.htm";
    QTest::newRow("agent") << 800123 << "https://shop.example/tool/lxr.php?pid=800123"
                           << "https://shop.example/tool/weixing.php?id=800123";
}

void TestMainWindow::sidePages()
{
    QFETCH(int, proxyId);
    QFETCH(QString, contact);
    QFETCH(QString, qrCode);
    StateFixture fx(false, proxyId);
    fx.make();
    bool handshakeStarted = false;
    // Replaces the online handshake by a flag, so the test needs no network and the state stays in
    // the middle of its start.
    fx.controller->onlineStart = [&] { handshakeStarted = true; };
    fx.start();
    QVERIFY(handshakeStarted);
    // The cache notice belongs to an offline start only.
    QVERIFY(fx.ui.messages.isEmpty());
    QCOMPARE(fx.ui.sidePages.size(), 2);
    QCOMPARE(fx.ui.sidePages.at(0), qMakePair(SidePage::Contact, contact));
    QCOMPARE(fx.ui.sidePages.at(1), qMakePair(SidePage::QrCode, qrCode));
    // Online and still starting: the status bar says so, login waits.
    QCOMPARE(fx.state->status().parts().join(u'|'), StatusTips::statusFormat(0));
    QVERIFY(!fx.state->controls().control(ctl::LoginButton).enabled);
}

void TestMainWindow::windowTitles_data()
{
    QTest::addColumn<int>("moment");
    QTest::addColumn<bool>("showShop");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("webText");
    QTest::addColumn<QString>("lastUpdate");
    // The texts are compared to the last blank. After loading there is a blank behind the opening
    // bracket and after logout there is none, and the arrow has a blank before it only at login.
    QTest::newRow("loaded, shop") << int(TitleMoment::Loaded) << true << "Corvala-> 影城（ 更新至【12-01】）"
                                  << "影城"
                                  << "12-01";
    QTest::newRow("loaded") << int(TitleMoment::Loaded) << false << "Corvala（ 更新至【12-01】）"
                            << "影城"
                            << "12-01";
    QTest::newRow("logout, shop") << int(TitleMoment::LoggedOut) << true << "Corvala-> 影城（更新至【12-01】）"
                                  << "影城"
                                  << "12-01";
    QTest::newRow("logout") << int(TitleMoment::LoggedOut) << false << "Corvala（更新至【12-01】）"
                            << "影城"
                            << "12-01";
    QTest::newRow("login, shop") << int(TitleMoment::LoggedIn) << true
                                 << "Corvala -> 影城 -> 欢迎您，尊敬的会员：李四！（更新至【12-01】）"
                                 << "影城"
                                 << "12-01";
    QTest::newRow("login") << int(TitleMoment::LoggedIn) << false
                           << "Corvala -> 欢迎您，尊敬的会员：李四！（更新至【12-01】）"
                           << "影城"
                           << "12-01";
    // After a catalogue load, with the shop's own texts.
    QTest::newRow("catalogue, shop shown")
        << int(TitleMoment::Loaded) << true << "Corvala-> www.shop.example（ 更新至【5月1日】）"
        << "www.shop.example"
        << "5月1日";
    QTest::newRow("catalogue, shop hidden") << int(TitleMoment::Loaded) << false << "Corvala（ 更新至【5月1日】）"
                                            << "www.shop.example"
                                            << "5月1日";
}

void TestMainWindow::windowTitles()
{
    QFETCH(int, moment);
    QFETCH(bool, showShop);
    QFETCH(QString, title);
    QFETCH(QString, webText);
    QFETCH(QString, lastUpdate);
    // The member name and the shop text are passed in each case, so the cases without them show
    // that the function leaves them out by itself.
    QCOMPARE(mainWindowTitle(TitleMoment(moment), showShop, webText, lastUpdate, QStringLiteral("李四")), title);
}

// Load the caches, apply the record, filter, search, tick films until the
// disks overflow, mark films watched, choose related films, save the record.
void TestMainWindow::offlineSession()
{
    StateFixture fx(true);
    writeCatalogue(fx);
    // Two filters from the settings follow the fixed entries of the box. Listing film 7 in the
    // first one also puts the recommendation mark before its title.
    fx.writeSettings(
        {QStringLiteral("500G"), QStringLiteral("1000G")},
        {FilterDef{QStringLiteral("本站推荐影片"), {7}}, FilterDef{QStringLiteral("奥斯卡最佳影片"), {1, 2, 8}}});
    // The list is read leniently: the blank before 9 is skipped and the entry that is no number is
    // dropped, which gives 3 and 9.
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET"), QStringLiteral("3, 9,x"));
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("NAME"), QStringLiteral("张三"));
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("TEL"), QStringLiteral("\"13800000000\""));
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("HD_COUNT"), QStringLiteral("1"));
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("HD_TYPE"), QStringLiteral("1"));
    // Three lists decide what is watched: the ids of the first and third count as watched unless
    // the second takes them back. Here 2 and 6 are watched and 5 is not.
    fx.writePersonal(QStringLiteral("ALREADY_SET"), QStringLiteral("SYS_SET"), QStringLiteral("2,5"));
    fx.writePersonal(QStringLiteral("ALREADY_SET"), QStringLiteral("UUN_SET"), QStringLiteral("5"));
    fx.writePersonal(QStringLiteral("ALREADY_SET"), QStringLiteral("USE_SET"), QStringLiteral("6"));
    fx.make();
    MainState &s = *fx.state;

    // 1. Start from the caches with the record applied.
    fx.start();
    // Takes the cache notice out of the log. The tick loop further down stops at the first message
    // it finds, so none may be left over.
    QCOMPARE(fx.ui.takeMessages().size(), 1);
    QCOMPARE(s.draft().selected, (std::set<int>{3, 9}));
    QCOMPARE(s.catalogue().find(2)->watched, 1);
    QCOMPARE(s.catalogue().find(5)->watched, 0);
    QCOMPARE(s.catalogue().find(6)->watched, 1);
    QCOMPARE(s.catalogue().find(7)->chineseName(), QStringLiteral("【推荐】影片7"));
    QCOMPARE(s.data().buyerName, QStringLiteral("张三"));
    QCOMPARE(s.data().buyerTel, QStringLiteral("13800000000"));
    QCOMPARE(s.selectionView().totalText, QStringLiteral("8.00G"));
    QCOMPARE(s.selectionView().capacityText, QStringLiteral("465G"));
    QCOMPARE(s.filmList().GetItemText(filmRowOf(s, 3), 0), QStringLiteral("1"));
    QCOMPARE(s.filmList().GetCell(filmRowOf(s, 3), FilmColumn::Format)->background, FilmLook::TickedBackground);

    // 2. A server filter, highlighted.
    s.filterCombo().setCurrentIndex(5);
    fx.controller->onComboSelChange(ctl::FilterCombo);
    QCOMPARE(shownFilmIds(s), (QList<int>{1, 2, 8}));
    // Choosing such a filter also highlights its films, so they can be handled together at once.
    QCOMPARE(int(s.filmList().GetSelectedItems().size()), 3);
    QCOMPARE(s.status().part(3), QStringLiteral("奥斯卡最佳影片"));

    // 3. Search the big films (ids 20 to 40 weigh 100 GB each).
    fx.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = QStringLiteral("影片2"); };
    fx.controller->onCommand(ctl::SearchButton);
    // The keyword is matched as part of the title, so it finds film 2 and films 20 to 29 but not
    // 12, where another digit stands in between.
    QCOMPARE(shownFilmIds(s), (QList<int>{2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    // Later commands may save the dialog fields again and must not bring the keyword back.
    fx.ui.onSaveDialogData = nullptr;

    // 4. Tick big films one by one until the disks overflow: 8 + 4 x 100 fits
    //    into 465, the fifth leaves -43.
    int clicks = 0;
    for (int id = 20; id <= 24; ++id) {
        s.filmList().ClickCell(filmRowOf(s, id), 0);
        // Counted before the check for messages, so the click that causes the overflow is
        // included.
        ++clicks;
        if (!fx.ui.messages.isEmpty())
            break;
    }
    QCOMPARE(clicks, 5);
    QCOMPARE(s.selectionView().totalText, QStringLiteral("508.00G"));
    const auto warnings = fx.ui.takeMessages();
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.at(0).caption, QStringLiteral("【温馨提示】请去掉适量的电影"));
    // The message gives the excess, 508 less 465, as a positive amount with two decimals.
    QCOMPARE(warnings.at(0).text, QStringLiteral("已选电影容量超出硬盘容量43.00G"));
    QCOMPARE(s.controls().gauge(ctl::CapacityGauge).end, Rgb(255, 0, 0));

    // 5. Mark a ticked film watched: it leaves the order, the total shrinks.
    s.filmList().SelectRow(filmRowOf(s, 24), 1, false, false);
    // The idle update decides whether the watched button marks or unmarks. Pressing it without
    // this step would act on the state of an earlier highlight.
    s.idleUpdate();
    QCOMPARE(s.controls().control(ctl::WatchedButton).caption, QStringLiteral("★已看过"));
    fx.controller->onCommand(ctl::WatchedButton);
    QCOMPARE(s.catalogue().find(24)->watched, 1);
    QVERIFY(s.watched().markedWatched.count(24));
    // A watched film is not bought again: marking it takes it out of the order, and its 100 GB
    // leave the total.
    QVERIFY(!s.draft().selected.count(24));
    QCOMPARE(s.selectionView().totalText, QStringLiteral("408.00G"));
    QCOMPARE(s.filmList().GetCell(filmRowOf(s, 24), FilmColumn::Category)->background, FilmLook::WatchedBackground);
    QCOMPARE(s.controls().gauge(ctl::CapacityGauge).caption, QStringLiteral("408.00G"));

    // 6. Related films for an unticked film of the list.
    // The click on film 25's tick column reaches the window through the
    // list's own notification.
    testing::arrange(s).data.showRelated = 1;
    QVERIFY(s.filmList().SelectRow(filmRowOf(s, 25), 0, false, false));
    QVERIFY(s.panel().relatedShown);
    const int related = s.relatedList().GetItemCount();
    // How many films are offered depends on the catalogue, so only the limits are checked here,
    // and the loop then checks the rules for each film.
    QVERIFY(related > 0 && related <= 6);
    for (int row = 0; row < related; ++row) {
        quint32 id = 0;
        QVERIFY(s.relatedList().GetItemData(row, &id));
        QVERIFY(int(id) != 25);
        QVERIFY(!s.draft().selected.count(int(id)));
        QVERIFY(!s.watched().markedWatched.count(int(id)));
    }

    // 7. Save: the sets and the draft go back into the record.
    fx.controller->onTimer(TIMER_AUTOSAVE);
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET")),
             formatIdList(s.draft().selected));
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET")),
             QStringLiteral("3,9,20,21,22,23"));
    // The mark on film 24 joins the user's own watched list, while the list in SYS_SET stays
    // exactly as it was read.
    QCOMPARE(readPersonal(fx, QStringLiteral("ALREADY_SET"), QStringLiteral("USE_SET")), QStringLiteral("6,24"));
    QCOMPARE(readPersonal(fx, QStringLiteral("ALREADY_SET"), QStringLiteral("SYS_SET")), QStringLiteral("2,5"));
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("HD_COUNT")), QStringLiteral("1"));
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("HD_TYPE")), QStringLiteral("1"));
    QCOMPARE(readPersonal(fx, QStringLiteral("TEMP_ORDER"), QStringLiteral("TEL")), QStringLiteral("13800000000"));
    QFile raw(fx.personalPath());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The record is saved as UTF-16 with the low byte first, and these two bytes are its byte
    // order mark.
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    const QString telLine = QStringLiteral("TEL=\"13800000000\"\r\n");
    // The phone number is stored in quotes, although reading it back gives it without them, so the
    // raw bytes are searched. Each UTF-16 unit takes two bytes, hence the doubled length.
    QVERIFY(bytes.contains(QByteArray(reinterpret_cast<const char *>(telLine.utf16()), telLine.size() * 2)));
}

void TestMainWindow::memberArea_data()
{
    QTest::addColumn<int>("proxyId");
    QTest::addColumn<int>("subCard");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("showPane");
    QTest::addColumn<bool>("loggedIn");
    // Visibility afterwards of the login button, the member link, the
    // automatic-login switch and the watched button; before the
    // call they read false, true, false, true.
    QTest::addColumn<QList<bool>>("visible");
    // A call that leaves the controls alone must keep this exact mix. Because it is neither all
    // shown nor all hidden, any change to one of the four would be noticed.
    const QList<bool> untouched{false, true, false, true};
    const QList<bool> hidden{false, false, false, false};
    QTest::newRow("main shop, stored expanded")
        << 800001 << 0 << false << -1 << 1 << false << QList<bool>{true, true, false, true};
    // An explicitly expanded panel outweighs a stored switch of 0, and being logged in adds the
    // automatic-login switch.
    QTest::newRow("main shop, logged in")
        << 800001 << 0 << false << 1 << 0 << true << QList<bool>{true, true, true, true};
    // A collapsed area changes nothing here, even for a logged-in member and with the stored
    // switch at 1.
    QTest::newRow("main shop, collapsed") << 800001 << 0 << false << 0 << 1 << true << untouched;
    QTest::newRow("main shop, stored collapsed") << 800001 << 0 << false << -1 << 0 << false << untouched;
    // At initialisation the shop details are not known yet: only a sub-card
    // flag shows the area, and then without the member link.
    QTest::newRow("forced, no sub-cards") << 800001 << 0 << true << -1 << 1 << false << hidden;
    QTest::newRow("agent with cards") << 800123 << 1 << true << -1 << 1 << true << QList<bool>{true, false, true, true};
    QTest::newRow("agent with cards, collapsed") << 800123 << 1 << true << 0 << 1 << true << untouched;
    // Without sub-cards the forced call hides all four controls, whatever the panel and the login
    // say.
    QTest::newRow("agent without cards") << 800123 << 0 << true << 1 << 1 << true << hidden;
}

void TestMainWindow::memberArea()
{
    QFETCH(int, proxyId);
    QFETCH(int, subCard);
    QFETCH(bool, forced);
    QFETCH(int, panel);
    QFETCH(int, showPane);
    QFETCH(bool, loggedIn);
    QFETCH(QList<bool>, visible);
    StateFixture fx(false, proxyId);
    fx.make();
    MainState &s = *fx.state;
    testing::arrange(s).shop.subCard = subCard;
    s.setShowPane(showPane);
    if (loggedIn)
        s.logIn(MemberData{});
    const int ids[] = {ctl::LoginButton, ctl::MemberLink, ctl::AutoLogin, ctl::WatchedButton};
    // Logging in changes the visibility of some of these controls itself, so the starting mix is
    // set after it and directly before the call under test.
    s.controls().setVisible(ids[0], false);
    s.controls().setVisible(ids[1], true);
    s.controls().setVisible(ids[2], false);
    s.controls().setVisible(ids[3], true);

    s.memberArea(forced, PanelState(panel));

    QList<bool> after;
    for (int id : ids)
        after << s.controls().control(id).visible;
    QCOMPARE(after, visible);
}

// The window's card gauge and the login's draw the same fill: near the
// largest disk it is the plain fraction, above it 0.98.
void TestMainWindow::cardGaugeNearTheLargestDisk_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<double>("remainder");
    // The remainder is the unfilled part of the gauge: 1990 of 2000 is 0.995 filled and leaves
    // 0.005.
    QTest::newRow("99.5 %") << "1990.00G" << 0.005;
    QTest::newRow("all of it") << "2000.00G" << 0.0;
    // Only a card larger than the largest disk is drawn at 0.98; an exact match fills the gauge
    // completely.
    QTest::newRow("above") << "2100.00G" << 0.02;
    // Small amounts are drawn larger than they are: 150 of 2000 is 0.075, but the gauge fills 0.2
    // so that something can be seen.
    QTest::newRow("below a tenth") << "150.00G" << 0.8;
}

void TestMainWindow::cardGaugeNearTheLargestDisk()
{
    QFETCH(QString, card);
    QFETCH(double, remainder);
    StateFixture fx(false);
    fx.make();
    MainState &s = *fx.state;
    // The gauge is measured against the largest size in this box, so the sizes have to be set
    // before it is updated.
    s.diskSizeCombo().setItems({QStringLiteral("500G"), QStringLiteral("2000G")});
    s.setCardCapacity(card);
    s.updateCardGauge();
    const GaugeState g = s.controls().gauge(ctl::CardGauge);
    // The fractions have no exact binary form, so a tiny difference is allowed, and the message
    // shows the real value on failure.
    QVERIFY2(qAbs(g.remainder - remainder) < 1e-9, qPrintable(QString::number(g.remainder)));
    QCOMPARE(g.caption, card);
}

void TestMainWindow::storedDigestAtStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withDataFolder");
    QTest::addColumn<bool>("readsDigest");
    // A sealed digest can be read only with the data folder it was sealed with. One stored as
    // plain text is accepted as it is.
    QTest::newRow("sealed") << "sealed" << true << true;
    QTest::newRow("sealed, no data folder") << "sealed" << false << false;
    QTest::newRow("plain, older version") << "plain" << true << true;
    QTest::newRow("sealed on another computer") << "foreign" << true << false;
}

void TestMainWindow::storedDigestAtStart()
{
    QFETCH(QString, kind);
    QFETCH(bool, withDataFolder);
    QFETCH(bool, readsDigest);
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Two separate folders play two computers: what is sealed with one cannot be opened with the
    // other.
    QTemporaryDir dataFolder, otherFolder;
    StateFixture fx(true);
    writeCatalogue(fx);
    fx.writeSettings({QStringLiteral("500G")});
    QString stored = digest;
    if (kind == u"sealed")
        stored = DigestProtector(dataFolder.path()).protect(digest);
    else if (kind == u"foreign")
        stored = DigestProtector(otherFolder.path()).protect(digest);
    // A failed sealing gives an empty text, and the cases that expect no digest would then pass
    // for the wrong reason.
    QVERIFY(!stored.isEmpty());
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("VIP_LOGIN"), QStringLiteral("1"));
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("VIP_CARD"), QStringLiteral("13900000001"));
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("VIP_PWD"), stored);
    // The folder belongs to the configuration and is set before the state is made; without it the
    // state has nothing to open the digest with.
    if (withDataFolder)
        fx.config.dataFolder = dataFolder.path();
    fx.make();

    fx.start();

    QCOMPARE(fx.state->login().member.cardNumber, QStringLiteral("13900000001"));
    // A digest that cannot be read becomes empty, while the card number beside it is kept, so only
    // the password is missing.
    QCOMPARE(fx.state->login().member.passwordDigest, readsDigest ? digest : QString());
}

void TestMainWindow::relatedTickPaintsTheTickedLook()
{
    StateFixture fx(true);
    writeCatalogue(fx);
    fx.writeSettings({QStringLiteral("500G")});
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    fx.ui.takeMessages();
    // The row is added directly, without a choice of related films, so the test does not depend on
    // which films would be offered.
    const int related = addRelatedRow(s.relatedList(), *s.catalogue().find(2));
    QCOMPARE(s.relatedList().GetCell(related, FilmColumn::Format)->background == FilmLook::TickedBackground, false);

    // Ticking in the related list ticks the film-list row once and paints both.
    s.relatedList().Notify(LN_SELCHANGED, related, FilmColumn::Tick);

    QCOMPARE(s.draft().selected, std::set<int>{2});
    // One film of 4 GB. A total of 8 would mean that the tick in each list had been counted.
    QCOMPARE(s.selectionView().totalText, QStringLiteral("4.00G"));
    QCOMPARE(s.relatedList().GetItemText(related, FilmColumn::Tick), QStringLiteral("1"));
    for (const CListCtrlData *list : {&s.relatedList(), &s.filmList()}) {
        // The same film has different row numbers in the two lists, so each list needs its own
        // lookup.
        const int row = list == &s.relatedList() ? related : filmRowOf(s, 2);
        QCOMPARE(list->GetCell(row, FilmColumn::Format)->background, FilmLook::TickedBackground);
        QCOMPARE(list->GetCell(row, FilmColumn::Format)->textColour, FilmLook::TickedText);
    }
}

// A related row that is already the only highlighted one gets no selection
// notification when its tick is clicked again, and Space toggles it without
// one too: the toggle itself must still put the film in the order (or undo
// itself), never show a tick the order does not have.
void TestMainWindow::relatedTickToggledInPlace_data()
{
    QTest::addColumn<bool>("useSpace");
    QTest::addColumn<bool>("alreadyInOrder");
    QTest::addColumn<bool>("filmListShowsIt");
    QTest::addColumn<bool>("inOrderAfter");

    QTest::newRow("second click ticks the film in the film list") << false << false << true << true;
    QTest::newRow("space ticks the film in the film list") << true << false << true << true;
    // Films are taken out of the order through the film list. An untick in the related list must
    // therefore bounce back to ticked.
    QTest::newRow("untick of an ordered film is undone") << false << true << true << true;
    QTest::newRow("space cannot untick an ordered film") << true << true << true << true;
    // The order is reached through the film's row in the film list. Without such a row the tick
    // has no effect to show, so it is taken back.
    QTest::newRow("film the film list does not show stays unticked") << true << false << false << false;
}

void TestMainWindow::relatedTickToggledInPlace()
{
    QFETCH(bool, useSpace);
    QFETCH(bool, alreadyInOrder);
    QFETCH(bool, filmListShowsIt);
    QFETCH(bool, inOrderAfter);

    StateFixture fx(true);
    writeCatalogue(fx);
    fx.writeSettings({QStringLiteral("500G")});
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    fx.ui.takeMessages();
    // The tick goes out as a user's action, so the order and the total follow it and do not have
    // to be arranged separately.
    if (alreadyInOrder)
        s.filmList().SetItemCheck(filmRowOf(s, 2), FilmColumn::Tick, 1, TickNotify::User);
    if (!filmListShowsIt)
        QVERIFY(s.filmList().DeleteItem(filmRowOf(s, 2)));
    // Read after the preparation, so that a film ordered beforehand is already part of it.
    const QString totalBefore = s.selectionView().totalText;
    const int related = addRelatedRow(s.relatedList(), *s.catalogue().find(2));
    // The row becomes the only highlighted one by a click on its title.
    s.relatedList().SelectRow(related, FilmColumn::ChineseName, false, false);
    // A click on the title highlights the row without ticking it. The cast gives both sides the
    // type that count() returns, which QCOMPARE needs.
    QCOMPARE(s.draft().selected.count(2), size_t(alreadyInOrder));

    // Both ways report a toggle even when the result is undone at once, so success here says
    // nothing about the tick; that is checked below.
    if (useSpace)
        QVERIFY(s.relatedList().ToggleFocusCell());
    else
        QCOMPARE(s.relatedList().ClickCell(related, FilmColumn::Tick), CListCtrlData::ClickResult::Toggled);

    QCOMPARE(s.draft().selected.count(2), size_t(inOrderAfter));
    QCOMPARE(s.relatedList().GetItemText(related, FilmColumn::Tick),
             inOrderAfter ? QStringLiteral("1") : QStringLiteral("0"));
    const bool readOnly = s.relatedList().EffectiveFlags(related, FilmColumn::Tick) & CellFlag::ReadOnly;
    // The related tick is locked exactly when the film is in the order. A tick that was taken back
    // must stay clickable for another try.
    QCOMPARE(readOnly, inOrderAfter);
    if (inOrderAfter && !alreadyInOrder) {
        QCOMPARE(s.selectionView().totalText, QStringLiteral("4.00G"));
        QCOMPARE(s.filmList().GetItemText(filmRowOf(s, 2), FilmColumn::Tick), QStringLiteral("1"));
        QCOMPARE(s.relatedList().GetCell(related, FilmColumn::Format)->background, FilmLook::TickedBackground);
    } else {
        // Covers both undone cases: neither a refused untick nor a refused tick may leave a change
        // in the total.
        QCOMPARE(s.selectionView().totalText, totalBefore);
    }
    // Once in the order, further clicks on the related tick change nothing.
    if (inOrderAfter) {
        QCOMPARE(s.relatedList().ClickCell(related, FilmColumn::Tick), CListCtrlData::ClickResult::ReadOnly);
        QCOMPARE(s.draft().selected.count(2), size_t(1));
    }
}

void TestMainWindow::blankTitlesAreNotSuggested()
{
    StateFixture fx(true);
    writeCatalogue(fx);
    QList<FilmRecord> update;
    update << makeFilm({.id = 41, .englishName = QStringLiteral(" ")});
    // Overwrites the update file made by writeCatalogue, so the catalogue here is films 1 to 5 and
    // film 41.
    writeCacheFile(fx.docFile(QStringLiteral("hdfilmnew.dat")), update);
    fx.writeSettings({QStringLiteral("500G")});
    fx.make();
    fx.start();
    // The blank title stays in the catalogue as it was read; blanks are sorted out only for the
    // suggestions.
    QCOMPARE(fx.state->catalogue().find(41)->englishName(), QStringLiteral(" "));
    const QStringList offered = fx.state->completion().strings();
    // The film's other title is still offered, so one blank name does not drop the whole film.
    QVERIFY(offered.contains(QStringLiteral("影片41")));
    for (const QString &title : offered)
        QVERIFY2(!title.trimmed().isEmpty(), qPrintable(QStringLiteral("blank suggestion offered")));
}

// The flags the workers write tell the window when they change, and only then.
void TestMainWindow::flagsSignalOnlyChanges_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QList<bool>>("writes");
    QTest::addColumn<QList<bool>>("signalled");
    QTest::newRow("offline once") << "offline" << QList<bool>{true} << QList<bool>{true};
    // Four writes give two signals: the second true and the second false repeat what is already
    // set.
    QTest::newRow("offline repeated") << "offline" << QList<bool>{true, true, false, false} << QList<bool>{true, false};
    QTest::newRow("offline unchanged") << "offline" << QList<bool>{false} << QList<bool>{};
    QTest::newRow("browsing on and off") << "browsing" << QList<bool>{true, true, false} << QList<bool>{true, false};
    QTest::newRow("browsing unchanged") << "browsing" << QList<bool>{false, false} << QList<bool>{};
    QTest::newRow("upgrade exit") << "upgrade" << QList<bool>{true, true} << QList<bool>{true};
}

void TestMainWindow::flagsSignalOnlyChanges()
{
    QFETCH(QString, flag);
    QFETCH(QList<bool>, writes);
    QFETCH(QList<bool>, signalled);
    StateFixture fx(false);
    fx.make();
    MainState &s = *fx.state;
    // Each flag has its own signal, setter and getter. Choosing the three here lets one loop test
    // all flags in the same way.
    std::unique_ptr<QSignalSpy> spy;
    std::function<void(bool)> write;
    std::function<bool()> read;
    if (flag == u"offline") {
        spy = std::make_unique<QSignalSpy>(&s, &MainState::offlineChanged);
        write = [&s](bool v) { s.setOffline(v); };
        read = [&s] { return s.run().offline; };
    } else if (flag == u"browsing") {
        spy = std::make_unique<QSignalSpy>(&s, &MainState::orderBrowsingChanged);
        write = [&s](bool v) { s.setOrderBrowsing(v); };
        read = [&s] { return s.browsing().active; };
    } else {
        spy = std::make_unique<QSignalSpy>(&s, &MainState::exitingForUpgradeChanged);
        write = [&s](bool v) { s.setExitingForUpgrade(v); };
        read = [&s] { return s.run().exitingForUpgrade; };
    }
    // The flags start as false. The cases that write false first and expect no signal depend on
    // that.
    QVERIFY(!read());
    for (bool v : writes) {
        write(v);
        // The value has to be right after each write, also when it was a repeat that sends no
        // signal.
        QCOMPARE(read(), v);
    }
    QList<bool> seen;
    // Going through a const reference keeps the loop from detaching the list inside the spy.
    for (const QList<QVariant> &args : std::as_const(*spy))
        seen << args.at(0).toBool();
    QCOMPARE(seen, signalled);
}

// Logging in sets the member's data, the flag and the login controls in one
// step; logging out undoes all three, whatever the mode and the panel.
void TestMainWindow::loginAndLogoutMoveTogether_data()
{
    QTest::addColumn<bool>("browsing");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<int>("showPane");
    // The pay button needs three things at once: a member who is logged in, an order being
    // browsed, and that order still unpaid.
    QTest::addColumn<bool>("payButton");
    QTest::newRow("selecting") << false << false << 1 << false;
    QTest::newRow("selecting, panel collapsed") << false << false << 0 << false;
    QTest::newRow("browsing an unpaid order") << true << false << 1 << true;
    QTest::newRow("browsing a paid order") << true << true << 1 << false;
}

void TestMainWindow::loginAndLogoutMoveTogether()
{
    QFETCH(bool, browsing);
    QFETCH(bool, paid);
    QFETCH(int, showPane);
    QFETCH(bool, payButton);
    StateFixture fx(false);
    fx.make();
    MainState &s = *fx.state;
    s.diskSizeCombo().setItems({QStringLiteral("500G"), QStringLiteral("1000G")});
    s.setShowPane(showPane);
    // An order is chosen in all cases, so the cases without browsing show that a chosen unpaid
    // order alone does not bring up the pay button.
    s.chooseBrowsedOrder(QStringLiteral("0801100003"), paid);
    s.setOrderBrowsing(browsing);
    testing::arrange(s).data.cardNumber = QStringLiteral("13900000001");
    testing::arrange(s).data.password = QStringLiteral("secret");
    QSignalSpy spy(&s, &MainState::loginChanged);
    // Returns a copy of the control's state, so each check calls it again; a result kept from
    // before the logout would show old values.
    const auto control = [&s](int id) { return s.controls().control(id); };

    MemberData member;
    member.cardNumber = QStringLiteral("13900000001");
    member.passwordDigest = QStringLiteral("0123456789abcdef");
    member.name = QStringLiteral("张伟");
    member.cardCapacity = QStringLiteral("1200.00G");
    s.logIn(member);

    QVERIFY(s.login().loggedIn);
    QCOMPARE(s.login().member.cardNumber, member.cardNumber);
    QCOMPARE(s.login().member.passwordDigest, member.passwordDigest);
    QCOMPARE(s.login().member.name, member.name);
    QCOMPARE(s.login().member.cardCapacity, member.cardCapacity);
    QCOMPARE(control(ctl::LoginButton).caption, QStringLiteral("退出登录"));
    QVERIFY(!control(ctl::CardNumber).enabled);
    QVERIFY(!control(ctl::Password).enabled);
    QVERIFY(control(ctl::CardGauge).visible);
    QVERIFY(control(ctl::PasswordButton).visible);
    // A collapsed panel has no room for the automatic-login switch, so the login leaves it hidden
    // there, while the card gauge and the password button appear in both layouts.
    QCOMPARE(control(ctl::AutoLogin).visible, showPane != 0);
    // Marking films as watched belongs to selecting, so logging in while an order is browsed does
    // not enable the button.
    QCOMPARE(control(ctl::WatchedButton).enabled, !browsing);
    QCOMPARE(control(ctl::PayButton).visible, payButton);
    // One signal for the whole login. Listeners are told once, although data, flag and controls
    // all change.
    QCOMPARE(spy.count(), 1);

    s.logOut();

    QVERIFY(!s.login().loggedIn);
    QVERIFY(s.login().member.cardNumber.isEmpty());
    QVERIFY(s.login().member.passwordDigest.isEmpty());
    // The capacity goes back to a readable zero and not to an empty text like the other member
    // fields.
    QCOMPARE(s.login().member.cardCapacity, QStringLiteral("0.0G"));
    // The typed card number and password are cleared too, so nothing of the last member stays in
    // the entry fields.
    QVERIFY(s.data().cardNumber.isEmpty());
    QVERIFY(s.data().password.isEmpty());
    QCOMPARE(control(ctl::LoginButton).caption, QStringLiteral("会员登录"));
    QVERIFY(control(ctl::CardNumber).enabled);
    QVERIFY(control(ctl::Password).enabled);
    QVERIFY(!control(ctl::CardGauge).visible);
    QVERIFY(!control(ctl::PasswordButton).visible);
    QVERIFY(!control(ctl::AutoLogin).visible);
    QVERIFY(!control(ctl::PayButton).visible);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    // The browsing mode is the login's business no more than before.
    QCOMPARE(s.browsing().active, browsing);
}

// Browsing an order sets the mode and its controls together; paying hides
// the pay button; ending it gives the selection controls back.
void TestMainWindow::orderBrowsingStartAndEnd_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<bool>("payButton");
    // A guest browsing an unpaid order sees no pay button, since paying needs a login.
    QTest::newRow("guest") << false << false << false;
    QTest::newRow("member, unpaid order") << true << false << true;
    QTest::newRow("member, paid order") << true << true << false;
}

void TestMainWindow::orderBrowsingStartAndEnd()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, paid);
    QFETCH(bool, payButton);
    StateFixture fx(true);
    writeCatalogue(fx);
    fx.writeSettings({QStringLiteral("500G"), QStringLiteral("1000G")});
    fx.writePersonal(QStringLiteral("TEMP_ORDER"), QStringLiteral("YP_SET"), QStringLiteral("3,9"));
    fx.make();
    MainState &s = *fx.state;
    fx.start();
    // The state is logged in directly and not through the login button, which an offline start
    // keeps disabled.
    if (loggedIn) {
        MemberData member;
        member.cardNumber = QStringLiteral("13900000001");
        member.cardCapacity = QStringLiteral("1200.00G");
        s.logIn(member);
    }
    QSignalSpy spy(&s, &MainState::orderBrowsingChanged);
    const auto control = [&s](int id) { return s.controls().control(id); };

    s.chooseBrowsedOrder(QStringLiteral("A0001"), paid);
    QVERIFY(!s.browsing().active); // choosing the order alone changes no mode
    QVERIFY(spy.isEmpty());
    s.startOrderBrowsing();

    QVERIFY(s.browsing().active);
    QCOMPARE(s.browsing().order, QStringLiteral("A0001"));
    QCOMPARE(s.browsing().paid, paid);
    // The failure text carries the control's id, because inside the loop the line alone would not
    // tell which control failed.
    for (int id : {ctl::SearchButton, ctl::CheckButton, ctl::FilterCombo, ctl::SubmitButton, ctl::OptionsButton})
        QVERIFY2(!control(id).enabled, qPrintable(QString::number(id)));
    // While browsing, the panel button leads back to selecting films, and its caption says so.
    QCOMPARE(control(ctl::CollapseButton).caption, QStringLiteral("开始选片"));
    QCOMPARE(control(ctl::PayButton).visible, payButton);

    // Paying changes only the order's state: the pay button goes, but the user keeps looking at
    // the same order.
    s.markBrowsedOrderPaid();
    QVERIFY(s.browsing().paid);
    QVERIFY(s.browsing().active);
    QVERIFY(!control(ctl::PayButton).visible);

    s.endOrderBrowsing();

    QVERIFY(!s.browsing().active);
    // The submit button is missing from this list because it also depends on being online, and it
    // is checked separately.
    for (int id : {ctl::SearchButton, ctl::CheckButton, ctl::FilterCombo, ctl::OptionsButton})
        QVERIFY2(control(id).enabled, qPrintable(QString::number(id)));
    QVERIFY(!control(ctl::SubmitButton).enabled); // offline: nothing to submit to
    QVERIFY(!control(ctl::PayButton).visible);
    QCOMPARE(control(ctl::CollapseButton).caption, QStringLiteral("↓折叠面板"));
    QCOMPARE(s.draft().selected, (std::set<int>{3, 9})); // the record's selection again
    // Two signals, one for the start and one for the end; choosing the order and marking it as
    // paid sent none.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

CORVALA_TEST_CLASS(TestMainWindow)
CORVALA_TEST_GUILESS_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
