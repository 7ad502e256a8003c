// The fill button in the window state: which rows a fill ticks, how the
// ticks land (as if ticked by hand), its undo and what ends the undo, its
// enabled state, and the disk plan of the ticked films.

#include "support/file_bytes.h"
#include "support/state_access.h"
#include "support/state_fixture.h"
#include "support/test_runner.h"

#include "core/common/text_rules.h"
#include "core/mainwindow/control_ids.h"
#include "core/member/capacity.h"
#include "core/selection/disk_fill_command.h"
#include "core/selection/film_filter.h"
#include "core/selection/tick_rule.h"

#include <QtTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

// "id:size[:flags]": w marked watched, o ordered, k in the category "动画".
// Films are listed newest first, so the list shows them by ascending id.
QList<FilmRecord> filmsOf(const QStringList &specs, WatchedSets &watched)
{
    QList<FilmRecord> films;
    for (const QString &spec : specs) {
        const QStringList p = spec.split(u':');
        const int id = p.at(0).toInt();
        const QString flags = p.value(2);
        FilmRecord f = makeFilm({.id = id,
                                 .category = flags.contains(u'k') ? QStringLiteral("动画") : QString(),
                                 .sizeGb = p.at(1),
                                 .updateDate = QStringLiteral("2020-01-%1").arg(60 - id, 2, 10, QChar(u'0'))});
        if (flags.contains(u'w'))
            watched.markedWatched.insert(id);
        if (flags.contains(u'o'))
            watched.byOrder.insert(id);
        f.watched = flags.contains(u'w') || flags.contains(u'o') ? 1 : 0;
        films << f;
    }
    return films;
}

// A started state with these films, all shown, the disks chosen.
void prepare(StateFixture &fx, const QStringList &films, int diskCount, const QString &diskSize, int showWatched = 1)
{
    fx.make();
    fx.start();
    MainState &s = *fx.state;
    WatchedSets watched;
    const QList<FilmRecord> records = filmsOf(films, watched);
    for (const FilmRecord &f : records)
        s.editCatalogue().insert(f);
    s.filterCombo().setItems(fixedFilterEntries());
    s.applyPersonalRecord(); // an empty record, read once: saving is allowed
    arrange(s).watched = watched;
    for (const FilmRecord &f : records)
        s.editCatalogue().find(f.id)->watched = f.watched;
    s.filterCombo().setCurrentIndex(kFilterAllFilms);
    s.diskSizeCombo().setItems({diskSize});
    s.diskSizeCombo().setCurrentIndex(0);
    s.diskCountCombo().setCurrentIndex(diskCount - 1);
    s.recomputeCapacity();
    s.setShowWatched(showWatched);
    applyFilter(s);
    fx.ui.takeMessages();
}

void tickByHand(MainState &s, int id)
{
    s.filmList().SetItemCheck(filmRowOf(s, id), 0, 1, TickNotify::User);
}

QList<int> selectedIds(const MainState &s)
{
    return QList<int>(s.draft().selected.begin(), s.draft().selected.end());
}

bool fillEnabled(StateFixture &fx)
{
    fx.controller->onIdle();
    return fx.state->controls().control(ctl::FillButton).enabled;
}

QString fillCaption(const MainState &s)
{
    const QString caption = s.controls().control(ctl::FillButton).caption;
    return caption.isEmpty() ? QStringLiteral("智能填满") : caption;
}

} // namespace

class TestFillCommand : public QObject {
    Q_OBJECT

private slots:
    void fills_data();
    void fills();
    void fillEqualsTickingTheSameRowsByHand();
    void knownSizesCountOnlyForTheirOwnFilm();
    void undoUnticksExactlyTheFillsFilms();
    void undoEnds_data();
    void undoEnds();
    void enabledFollowsWhatStillFits();
    void planFollowsTheFill();
};

void TestFillCommand::fills_data()
{
    QTest::addColumn<QStringList>("films");
    QTest::addColumn<int>("disks");
    QTest::addColumn<QString>("diskSize");
    QTest::addColumn<int>("showWatched");
    QTest::addColumn<QString>("view");        // "", "keyword:<text>", "options:<ids>"
    QTest::addColumn<QList<int>>("byHand");   // ticked before the fill
    QTest::addColumn<QList<int>>("expected"); // ticked after it
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("message");

    // One disk of 100G holds 93G. The walk goes on past a film that does not
    // fit and stops once less than 0.5 % (0.465G) is left.
    QTest::newRow("exact fit, past a film too big")
        << QStringList{"1:50.00", "2:45.00", "3:42.80", "4:00.30"} << 1 << "100G" << 1 << "" << QList<int>{}
        << QList<int>{1, 3} << true << false;
    // 92.90G would leave 0.0999...: the tick rule would warn, so it is not taken.
    QTest::newRow("never within the warning margin") << QStringList{"1:50.00", "2:42.90", "3:42.00"} << 1 << "100G" << 1
                                                     << "" << QList<int>{} << QList<int>{1, 3} << true << false;
    QTest::newRow("nothing fits") << QStringList{"1:95.00", "2:100.00"} << 1 << "100G" << 1 << "" << QList<int>{}
                                  << QList<int>{} << false << false;
    QTest::newRow("everything fits") << QStringList{"1:01.00", "2:02.50", "3:03.25"} << 1 << "100G" << 1 << ""
                                     << QList<int>{} << QList<int>{1, 2, 3} << true << false;
    QTest::newRow("watched skipped while shown") << QStringList{"1:10.00:w", "2:10.00:o", "3:10.00"} << 1 << "100G" << 1
                                                 << "" << QList<int>{} << QList<int>{3} << true << false;
    QTest::newRow("watched skipped while hidden") << QStringList{"1:10.00:w", "2:10.00:o", "3:10.00"} << 1 << "100G"
                                                  << 0 << "" << QList<int>{} << QList<int>{3} << true << false;
    QTest::newRow("ticked films kept and counted")
        << QStringList{"1:60.00", "2:30.00", "3:20.00", "4:02.50"} << 1 << "100G" << 1 << "" << QList<int>{1}
        << QList<int>{1, 2, 4} << true << false;
    QTest::newRow("keyword results only") << QStringList{"1:10.00", "2:10.00:k", "3:10.00", "4:10.00:k"} << 1 << "100G"
                                          << 1 << "keyword:动画" << QList<int>{} << QList<int>{2, 4} << true << false;
    QTest::newRow("search option results only") << QStringList{"1:10.00", "2:10.00", "3:10.00"} << 1 << "100G" << 1
                                                << "options:1,3" << QList<int>{} << QList<int>{1, 3} << true << false;
    // Two disks of 93G each: 60 + 60 fits the total but not one disk, so the
    // third 60 is passed over and the smaller films fill the gaps.
    QTest::newRow("several disks, no film spans two")
        << QStringList{"1:60.00", "2:60.00", "3:60.00", "4:30.00", "5:05.00"} << 2 << "100G" << 1 << "" << QList<int>{}
        << QList<int>{1, 2, 4, 5} << true << false;
    // The films ticked by hand already need a third disk: nothing is ticked.
    QTest::newRow("hand selection that cannot be split")
        << QStringList{"1:60.00", "2:60.00", "3:60.00", "4:01.00"} << 2 << "100G" << 1 << "" << QList<int>{1, 2, 3}
        << QList<int>{1, 2, 3} << true << true;
    QTest::newRow("order browsing") << QStringList{"1:10.00", "2:10.00"} << 1 << "100G" << 1 << "browse:1"
                                    << QList<int>{} << QList<int>{1} << false << false;
}

void TestFillCommand::fills()
{
    QFETCH(QStringList, films);
    QFETCH(int, disks);
    QFETCH(QString, diskSize);
    QFETCH(int, showWatched);
    QFETCH(QString, view);
    QFETCH(QList<int>, byHand);
    QFETCH(QList<int>, expected);
    QFETCH(bool, enabled);
    QFETCH(bool, message);

    StateFixture fx(false);
    prepare(fx, films, disks, diskSize, showWatched);
    MainState &s = *fx.state;
    for (int id : byHand)
        tickByHand(s, id);
    fx.ui.takeMessages();
    if (view.startsWith(u"keyword:")) {
        const QString keyword = view.mid(8);
        fx.ui.onSaveDialogData = [keyword](DialogData &d) { d.keyword = keyword; };
        fx.controller->onCommand(ctl::SearchButton);
    } else if (view.startsWith(u"options:")) {
        std::set<int> ids;
        for (const QString &id : view.mid(8).split(u','))
            ids.insert(id.toInt());
        fx.controller->onSearchOptionsConfirmed();
        s.setSearchOptionSet(ids); // as if the window's choice had found these
        applySearchOptions(s);
    } else if (view.startsWith(u"browse:")) {
        browseOrderOf(s, {view.mid(7).toInt()});
    }
    const QString totalBefore = s.selectionView().totalText;

    QCOMPARE(fillEnabled(fx), enabled);
    fx.controller->onCommand(ctl::FillButton);

    QCOMPARE(selectedIds(s), expected);
    const QList<FakeUiPort::Message> messages = fx.ui.takeMessages();
    QCOMPARE(messages.size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(messages.at(0).caption, QStringLiteral("【温馨提示】"));
        QVERIFY(messages.at(0).text.contains(QStringLiteral("影片3")));
        QCOMPARE(s.selectionView().totalText, totalBefore);
    }
    if (view.startsWith(u"browse:")) {
        QCOMPARE(fillCaption(s), QStringLiteral("智能填满"));
        return;
    }
    // Every ticked row shows its tick, and the total is the films' sum.
    double sum = 0;
    for (int id : expected) {
        const int row = filmRowOf(s, id);
        if (row >= 0)
            QCOMPARE(s.filmList().GetItemText(row, 0), QStringLiteral("1"));
        sum = capacity::totalReadBack(sum + atofValue(s.catalogue().find(id)->sizeGb()));
    }
    QCOMPARE(capacity::readBackGb(s.selectionView().totalText), sum);
    // Never up to the warning margin.
    if (!message)
        QVERIFY(capacity::readBackGb(s.selectionView().capacityText) - sum >= capacity::kWarningMarginGb);
    const bool filled = !message && expected.size() > byHand.size();
    QCOMPARE(fillCaption(s), filled ? QStringLiteral("撤销填满") : QStringLiteral("智能填满"));
    if (filled)
        QVERIFY(s.status()
                    .part(StatusTips::kTipPart)
                    .startsWith(QStringLiteral("已自动选中 %1 部影片，剩余 ").arg(expected.size() - byHand.size())));
}

// Ticking the same rows one by one by hand, in list order, leaves the window
// and the personal record exactly as the fill does.
void TestFillCommand::fillEqualsTickingTheSameRowsByHand()
{
    const QStringList films = {"1:10.005", "2:33.335", "3:20.125", "4:70.00", "5:07.775", "6:00.335", "7:12.50"};
    StateFixture byFill(false), byHandFx(false);
    prepare(byFill, films, 1, "100G");
    prepare(byHandFx, films, 1, "100G");
    tickByHand(*byFill.state, 2);
    tickByHand(*byHandFx.state, 2);

    byFill.controller->onCommand(ctl::FillButton);
    QVERIFY(byFill.ui.takeMessages().isEmpty());
    MainState &a = *byFill.state;
    MainState &b = *byHandFx.state;
    QVERIFY(a.draft().selected.size() > 2);
    for (int row = 0; row < a.filmList().GetItemCount(); ++row) {
        quint32 id = 0;
        a.filmList().GetItemData(row, &id);
        if (a.draft().selected.count(int(id)) && !b.draft().selected.count(int(id)))
            tickByHand(b, int(id));
    }
    QVERIFY(byHandFx.ui.takeMessages().isEmpty()); // no warning either way

    QCOMPARE(a.selectionView().totalText, b.selectionView().totalText);
    QCOMPARE(a.draft().selected, b.draft().selected);
    QVERIFY(a.controls().gauge(ctl::CapacityGauge) == b.controls().gauge(ctl::CapacityGauge));
    QCOMPARE(a.controls().gauge(ctl::CapacityGauge).caption, b.selectionView().totalText);
    for (int row = 0; row < a.filmList().GetItemCount(); ++row)
        QCOMPARE(a.filmList().GetItemText(row, 0), b.filmList().GetItemText(row, 0));
    QVERIFY(a.savePersonalRecord());
    QVERIFY(b.savePersonalRecord());
    QCOMPARE(readBytes(a.personalFile().path()), readBytes(b.personalFile().path()));
}

// The fill hands the tick rule the sizes it read; a row that holds another
// film by the time it is ticked must count its own film's size, never the
// one handed in.
void TestFillCommand::knownSizesCountOnlyForTheirOwnFilm()
{
    StateFixture fx(false);
    prepare(fx, {"1:10.25", "2:20.50", "3:30.75"}, 1, "100G");
    MainState &s = *fx.state;
    const int row1 = filmRowOf(s, 1);
    const int row2 = filmRowOf(s, 2);
    const int row3 = filmRowOf(s, 3);
    setTicksQuietly(s,
                    std::vector<KnownRow>{{row1, 1, 10.25}, // as read: counted as handed in
                                          {row2, 3, 99.0},  // stale: the row holds film 2
                                          {row3, 3, 30.75}},
                    true);
    QCOMPARE(s.selectionView().totalText, QStringLiteral("61.50G"));
    QCOMPARE(selectedIds(s), (QList<int>{1, 2, 3}));
    setTicksQuietly(s, std::vector<KnownRow>{{row2, 1, 50.0}}, false);
    QCOMPARE(s.selectionView().totalText, QStringLiteral("41.00G"));
    QCOMPARE(selectedIds(s), (QList<int>{1, 3}));
}

void TestFillCommand::undoUnticksExactlyTheFillsFilms()
{
    StateFixture fx(false);
    prepare(fx, {"1:20.00", "2:20.00", "3:20.00", "4:20.00", "5:20.00"}, 1, "100G");
    MainState &s = *fx.state;
    tickByHand(s, 4);
    const QString totalBefore = s.selectionView().totalText;
    fx.controller->onCommand(ctl::FillButton);
    QCOMPARE(selectedIds(s), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(fillCaption(s), QStringLiteral("撤销填满"));
    QVERIFY(fillEnabled(fx));
    // Sorting the list moves the rows; the undo finds the films by id.
    s.filmList().SortItems(2);

    fx.controller->onCommand(ctl::FillButton);

    QCOMPARE(selectedIds(s), QList<int>{4});
    QCOMPARE(s.selectionView().totalText, totalBefore);
    QCOMPARE(fillCaption(s), QStringLiteral("智能填满"));
    for (int id : {1, 2, 3, 5})
        QCOMPARE(s.filmList().GetItemText(filmRowOf(s, id), 0), QStringLiteral("0"));
    QVERIFY(fx.ui.takeMessages().isEmpty());
    // The next click fills again.
    fx.controller->onCommand(ctl::FillButton);
    QCOMPARE(selectedIds(s), (QList<int>{1, 2, 3, 4}));
}

void TestFillCommand::undoEnds_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("a tick by hand") << "tick";
    QTest::newRow("an untick by hand") << "untick";
    QTest::newRow("select-all") << "selectAll";
    QTest::newRow("another filter") << "filter";
    QTest::newRow("a keyword search") << "keyword";
    QTest::newRow("other disks") << "disks";
    QTest::newRow("a login") << "login";
}

void TestFillCommand::undoEnds()
{
    QFETCH(QString, action);
    StateFixture fx(false);
    prepare(fx, {"1:40.00", "2:40.00", "3:40.00", "4:01.00", "5:01.00"}, 1, "100G");
    MainState &s = *fx.state;
    fx.controller->onCommand(ctl::FillButton);
    QCOMPARE(selectedIds(s), (QList<int>{1, 2, 4, 5}));
    QCOMPARE(fillCaption(s), QStringLiteral("撤销填满"));

    if (action == u"tick") {
        s.filmList().SetItemCheck(filmRowOf(s, 3), 0, 1, TickNotify::User);
    } else if (action == u"untick") {
        s.filmList().SetItemCheck(filmRowOf(s, 4), 0, 0, TickNotify::User);
    } else if (action == u"selectAll") {
        // The second highlighted row (film 3) is unticked: select-all.
        s.filmList().AddToSelection(filmRowOf(s, 1));
        s.filmList().AddToSelection(filmRowOf(s, 3));
        s.idleUpdate();
        fx.controller->onCommand(ctl::CheckButton);
    } else if (action == u"filter") {
        fx.controller->onComboSelChange(ctl::FilterCombo, kFilterSelectedFilms);
    } else if (action == u"keyword") {
        s.setKeyword(QStringLiteral("影片"));
        fx.controller->onCommand(ctl::SearchButton);
    } else if (action == u"disks") {
        s.diskSizeCombo().setItems({QStringLiteral("100G"), QStringLiteral("200G")});
        fx.controller->onComboSelChange(ctl::DiskSizeCombo, 1);
    } else if (action == u"login") {
        s.logIn(MemberData{});
    }
    fx.ui.takeMessages();

    QCOMPARE(fillCaption(s), QStringLiteral("智能填满"));
    QVERIFY(!s.diskFill().undoOffered);
    // The fill's films stay ticked; the button fills again.
    QVERIFY(s.draft().selected.count(1) && s.draft().selected.count(2));
    const std::set<int> before = s.draft().selected;
    fx.controller->onCommand(ctl::FillButton);
    for (int id : before)
        QVERIFY(s.draft().selected.count(id));
}

// The enabled state is worked out once and kept until what it depends on
// changes: a tick by hand that uses the last room disables the button.
void TestFillCommand::enabledFollowsWhatStillFits()
{
    StateFixture fx(false);
    prepare(fx, {"1:90.00", "2:02.00"}, 1, "100G");
    MainState &s = *fx.state;
    QVERIFY(fillEnabled(fx));
    tickByHand(s, 1);
    QVERIFY(fillEnabled(fx)); // 2.00G still fits in 3G
    tickByHand(s, 2);
    QVERIFY(!fillEnabled(fx));
    s.filmList().SetItemCheck(filmRowOf(s, 2), 0, 0, TickNotify::User);
    QVERIFY(fillEnabled(fx));
    // Other disks: nothing fits any more.
    s.diskSizeCombo().setItems({QStringLiteral("100G"), QStringLiteral("10G")});
    fx.controller->onComboSelChange(ctl::DiskSizeCombo, 1);
    QVERIFY(!fillEnabled(fx));
}

void TestFillCommand::planFollowsTheFill()
{
    StateFixture fx(false);
    prepare(fx, {"1:60.00", "2:60.00", "3:60.00", "4:30.00", "5:05.00"}, 2, "100G");
    MainState &s = *fx.state;
    fx.controller->onCommand(ctl::FillButton);
    // Showing the selected films rebuilds the list (its rows get their ticks
    // again); the fill's films keep the places the fill gave them.
    fx.controller->onComboSelChange(ctl::FilterCombo, kFilterSelectedFilms);
    QCOMPARE(shownFilmIds(s), (QList<int>{1, 2, 4, 5}));
    DiskPlan plan = currentDiskPlan(s);
    QCOMPARE(plan.disks.size(), std::size_t(2));
    QCOMPARE(plan.disks[0].films, (std::vector<FilmSize>{{1, 60.0}, {4, 30.0}}));
    QCOMPARE(plan.disks[1].films, (std::vector<FilmSize>{{2, 60.0}, {5, 5.0}}));
    QVERIFY(plan.unplaced.empty());
    QCOMPARE(diskPlanText(plan, s.catalogue()),
             QStringLiteral("硬盘 1：2 部影片，已用 90.00G，剩余 3.00G\n影片1\t60.00G\n影片4\t30.00G\n\n"
                            "硬盘 2：2 部影片，已用 65.00G，剩余 28.00G\n影片2\t60.00G\n影片5\t5.00G\n"));

    // A third 60G film ticked by hand fits on no disk: the plan lists it
    // last, and the films ticked by hand go first, largest first.
    fx.controller->onComboSelChange(ctl::FilterCombo, kFilterAllFilms);
    tickByHand(s, 3);
    plan = currentDiskPlan(s);
    QCOMPARE(plan.disks[0].films, (std::vector<FilmSize>{{3, 60.0}, {4, 30.0}}));
    QCOMPARE(plan.disks[1].films, (std::vector<FilmSize>{{1, 60.0}, {5, 5.0}}));
    QCOMPARE(plan.unplaced, (std::vector<FilmSize>{{2, 60.0}}));
    QVERIFY(diskPlanText(plan, s.catalogue()).endsWith(QStringLiteral("放不下的影片：1 部\n影片2\t60.00G\n")));
}

CORVALA_TEST_CLASS(TestFillCommand)
CORVALA_TEST_GUILESS_MAIN(TestFillCommand)
#include "test_fill_command.moc"
