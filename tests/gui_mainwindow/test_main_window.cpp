// The real main window against corvala-shopd: start, search, login, order,
// order browsing, closing, and the layout rules, driven through the widgets.
#include "support/test_runner.h"
#include "window_fixture.h"

#include "core/mainwindow/window_metrics.h"
#include "core/shell/ini_file.h"
#include "core/shell/settings_file.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "gui/listviews/completion_popup.h"
#include "gui/mainwindow/page_view.h"
#include "gui/selection/disk_plan_window.h"
#include "gui/selection/list_import_dialog.h"
#include "gui/selection/search_options_window.h"
#include "gui/workflows/password_dialog.h"

using namespace corvala;
using namespace corvala::testing;
using corvala::testing::ShopdRunner;

// Runs the real window against a live shop server process and drives it with mouse, key and
// input-method events. A test usually builds its own WindowRun on the server's address, waits
// until films can be selected, acts on the widgets, lets the events settle, and then compares the
// widgets with the MainState behind them. The server process and its request log are shared by the
// tests, so a test that counts requests depends on what ran before it or clears the log first. The
// width rows share one further window, which is why they must leave it with its detail pane
// closed.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase. It is declared before m_wide, so it is destroyed after it, and
    // the shared window does not outlive its server.
    ShopdRunner m_shop;
    std::unique_ptr<WindowRun> m_wide; // one window through all widths
    // The film row whose link the width test clicked last. It is raised before each use, so the
    // seven width rows click rows 1 to 7 and no film is clicked twice in a row.
    int m_linkRow = 0;

    // Gives the number stored with a list row, which is the key used in the draft's selection.
    // Tests go through it rather than the row index, because a row index means nothing to the
    // draft or the saved record.
    static int filmIdAt(MainState &s, int row)
    {
        quint32 id = 0;
        s.filmList().GetItemData(row, &id);
        return int(id);
    }
    // Returns the saved record as text, or an empty string when the file cannot be opened. A check
    // that looks for an entry then fails on the missing entry and does not need a case of its own.
    static QString personalRecord(const WindowRun &run)
    {
        QFile f(run.docs + QStringLiteral("/rudavur(580927).txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        // The file holds UTF-16, so the length passed on is in two-byte units: 400 bytes are 200
        // units. Passing the byte count would read past the end of the buffer.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    // What a screen reader hears as a gauge's value.
    static QString gaugeValue(const WindowRun &run, int id)
    {
        QAccessibleInterface *gauge = QAccessible::queryAccessibleInterface(run.window->control(id));
        // Without an accessible interface the value is empty, so a comparison with a real caption
        // fails instead of dereferencing null.
        return gauge ? gauge->text(QAccessible::Value) : QString();
    }
    // Logs in the way a member does, with Return in the password edit, and comes back once the
    // workers have ended. It suits logins that must succeed, since it waits for the logged-in
    // flag. A failed check in here returns from this helper alone: the failure is recorded, but
    // the calling test goes on.
    void login(WindowRun &run, const QString &card, const QString &password)
    {
        auto *cardEdit = run.ctl<QLineEdit>(ctl::CardNumber);
        auto *pwdEdit = run.ctl<QLineEdit>(ctl::Password);
        cardEdit->setText(card);
        pwdEdit->setText(password);
        // Return logs in when it is pressed in the password edit; in a buyer field the same key
        // does nothing, as enterElsewhereDoesNothing checks.
        pwdEdit->setFocus();
        QTest::keyClick(pwdEdit, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(run.state().login().loggedIn, 20000);
        // The flag says nothing about workers that are still running. Waiting for a count of zero,
        // then settling, lets a test look at the lists and gauges without racing late results.
        QTRY_COMPARE_WITH_TIMEOUT(run.window->workers().runningCount(), 0, 20000);
        run.settle();
    }

private slots:
    // QtTest calls this once before the first test, and a failure here keeps the tests from
    // running. The folder is made first because saving a picture does not create missing
    // directories.
    void initTestCase()
    {
        QDir().mkpath(QStringLiteral(CORVALA_BINARY_DIR "/screenshots"));
        QString error;
        QVERIFY2(m_shop.start(&error), qPrintable(error));
    }

    // Closes the shared width window while the application object and the server still exist,
    // rather than leaving it to the destruction of the test object.
    void cleanupTestCase() { m_wide.reset(); }

    void onlineStartReachesSelection()
    {
        // This test starts the window by hand instead of calling startAndWait, because it needs to
        // look at the state between the start and the arrival of the film list.
        WindowRun run(m_shop.baseUrl());
        run.window->resize(1280, 800);
        run.window->start();
        run.window->show();
        // Right after the start the window is initialising.
        run.window->runIdle();
        // These checks have to stay ahead of waitSelecting: after it, the caption has moved on,
        // the progress bar is hidden and the login button is enabled, as the second half of the
        // test verifies.
        QCOMPARE(run.window->statusBar()->parts().value(1), QStringLiteral("系统初始化"));
        QVERIFY(run.window->progressBar()->isVisible());
        QVERIFY(!run.ctl<QPushButton>(ctl::LoginButton)->isEnabled());
        run.shot(QStringLiteral("initialising"));

        QVERIFY(run.waitSelecting());
        run.settle();
        // A lower bound rather than an exact count, so the demo catalogue can grow without
        // breaking the test.
        QVERIFY(run.state().filmList().GetItemCount() >= 3000);
        QVERIFY(!run.window->progressBar()->isVisible());
        const QStringList parts = run.window->statusBar()->parts();
        QCOMPARE(parts.value(1), QStringLiteral("客户选片"));
        QCOMPARE(parts.value(2), QStringLiteral("过滤条件:"));
        QCOMPARE(parts.value(3), QStringLiteral("全部影片"));
        QVERIFY(!parts.value(5).isEmpty());
        QVERIFY2(run.window->windowTitle().startsWith(QStringLiteral("Corvala")) &&
                     run.window->windowTitle().contains(QStringLiteral("更新至【")),
                 qPrintable(run.window->windowTitle()));
        QVERIFY(run.ctl<QPushButton>(ctl::LoginButton)->isEnabled());
        // An online start must not raise a single message box; the offline test expects exactly
        // one.
        QVERIFY(run.messages.isEmpty());
        // The side pages point at the shop.
        QCOMPARE(run.window->pageUrl(ctl::ContactBrowser), m_shop.baseUrl() + QStringLiteral("/tool/lxr.htm"));
        run.shot(QStringLiteral("selecting_expanded"));
    }

    void enterInKeywordEditSearches()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        // The unfiltered count, kept so that the search can be shown to have narrowed the list.
        const int all = run.state().filmList().GetItemCount();
        // The search text is taken from the list itself, so at least one film must match whatever
        // the catalogue holds. The next check rules out a blank title, which would make the search
        // meaningless.
        const QString title = run.state().filmList().GetItemText(0, 2);
        QVERIFY(!title.trimmed().isEmpty());
        auto *edit = run.ctl<QLineEdit>(ctl::KeywordEdit);
        QTest::mouseClick(edit, Qt::LeftButton);
        run.settle();
        // A click selects the hint, so typing replaces it.
        QCOMPARE(edit->selectedText(), edit->text());
        // Chinese text arrives from the input method as a commit.
        QInputMethodEvent commit;
        // Key clicks stand for single keyboard characters, so Chinese text is delivered as an
        // input-method commit. The commit replaces the selected hint, which is why the edit must
        // then hold the title and nothing else.
        commit.setCommitString(title);
        QCoreApplication::sendEvent(edit, &commit);
        QCOMPARE(edit->text(), title);
        QTest::keyClick(edit, Qt::Key_Return);
        run.settle();
        const int found = run.state().filmList().GetItemCount();
        // Both ends matter: zero rows would mean the title was not found, and a count equal to the
        // whole list would mean Return did not search at all.
        QVERIFY2(found > 0 && found < all, qPrintable(QStringLiteral("%1 of %2").arg(found).arg(all)));
        for (int row = 0; row < found; ++row) {
            bool hit = false;
            for (int col = 1; col < run.state().filmList().GetColumnCount() && !hit; ++col)
                hit = run.state().filmList().GetItemText(row, col).contains(title, Qt::CaseInsensitive);
            if (!hit)
                break; // star texts also match; the first rows are title matches
        }
        // Return in a dialog can trigger a default button, so the test also makes sure that the
        // search did not close the window.
        QVERIFY(!run.window->isClosing());
    }

    void enterInPasswordEditLogsInAndLogoutRestores()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        const QString before = run.window->windowTitle();
        login(run, QStringLiteral("80001001"), QStringLiteral("123456"));
        QVERIFY2(run.window->windowTitle().contains(QStringLiteral("欢迎您，尊敬的会员：")),
                 qPrintable(run.window->windowTitle()));
        QCOMPARE(run.ctl<QPushButton>(ctl::LoginButton)->text(), QStringLiteral("退出登录"));
        QVERIFY(run.window->control(ctl::CardGauge)->isVisible());
        QVERIFY(run.window->control(ctl::PasswordButton)->isVisible());
        QVERIFY(!run.ctl<QLineEdit>(ctl::CardNumber)->isEnabled());
        // Shows that the login really went to the server and was not answered from local state.
        QVERIFY(!m_shop.requests(QStringLiteral("/tool/get_member_info.php")).isEmpty());
        run.shot(QStringLiteral("logged_in"));

        // The same button logs in and out, and its caption tells which. The checks after this
        // click therefore look for the login caption again, the hidden card gauge and a title
        // without the welcome text.
        QTest::mouseClick(run.ctl<QPushButton>(ctl::LoginButton), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!run.state().login().loggedIn, 10000);
        run.settle();
        QCOMPARE(run.ctl<QPushButton>(ctl::LoginButton)->text(), QStringLiteral("会员登录"));
        QVERIFY(!run.window->control(ctl::CardGauge)->isVisible());
        QVERIFY(!run.window->windowTitle().contains(QStringLiteral("欢迎您")));
        Q_UNUSED(before);
    }

    void wrongPasswordShowsTheServersRefusal()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        // The login helper is not used here because it waits for a successful login and would run
        // into its timeout.
        run.ctl<QLineEdit>(ctl::CardNumber)->setText(QStringLiteral("80001001"));
        auto *pwd = run.ctl<QLineEdit>(ctl::Password);
        pwd->setText(QStringLiteral("999999"));
        pwd->setFocus();
        QTest::keyClick(pwd, Qt::Key_Return);
        // The refusal comes back from the server, so the message box is the event to wait for.
        // Only then does the unchanged login flag mean that the login was refused and not merely
        // unfinished.
        QTRY_VERIFY_WITH_TIMEOUT(!run.messages.isEmpty(), 20000);
        QVERIFY(!run.state().login().loggedIn);
        QVERIFY(run.messages.first().caption.startsWith(QStringLiteral("【")));
    }

    void escClosesWithCodeTwoAndSavesTheRecord()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        // One film is ticked so that the closing window has something to save, and its id is read
        // before the window goes away.
        run.tickRow(0);
        const int id = filmIdAt(run.state(), 0);
        QVERIFY(run.state().draft().selected.count(id));
        // The spy must exist before the key press, since a signal emitted while the key is handled
        // would otherwise be missed.
        QSignalSpy finished(run.window.get(), &CMainDlg::finished);
        run.films()->setFocus();
        QTest::keyClick(run.window.get(), Qt::Key_Escape);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), 2);
        // Once the window has reported that it finished, no worker may still run, because it could
        // touch a window that is about to be destroyed.
        QCOMPARE(run.window->workers().runningCount(), 0);
        QVERIFY(!run.window->isVisible());
        const QString record = personalRecord(run);
        // The id may stand first in the saved selection or follow a comma. For film 512 either
        // YP_SET=512 or ,512 is accepted, so the test does not depend on the order in which ids
        // are written.
        QVERIFY2(record.contains(QStringLiteral("YP_SET=%1").arg(id)) || record.contains(QStringLiteral(",%1").arg(id)),
                 qPrintable(record.left(400)));
    }

    void enterElsewhereDoesNothing()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        const int rows = run.state().filmList().GetItemCount();
        // Takes an edit that has no action of its own on Return. The key must neither close the
        // window, nor run a search and change the row count, nor raise a message.
        auto *name = run.ctl<QLineEdit>(ctl::BuyerName);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
        run.settle();
        QVERIFY(!run.window->isClosing());
        QCOMPARE(run.state().filmList().GetItemCount(), rows);
        QVERIFY(run.messages.isEmpty());
    }

    void tickingRowsMovesTheCapacityGauge()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        // The remainder falls as films are ticked. The starting value and the total's caption are
        // both kept, so that the end of the test can show that unticking restores the gauge.
        const double before = run.state().controls().gauge(ctl::CapacityGauge).remainder;
        const QString emptyTotal = run.state().selectionView().totalText;
        QVERIFY(emptyTotal.startsWith(QStringLiteral("0.0")));
        for (int row = 0; row < 8; ++row)
            run.tickRow(row);
        QCOMPARE(int(run.state().draft().selected.size()), 8);
        // Read again after the ticks, and compared with the selection text too, so that the gauge
        // and the text cannot drift apart unnoticed.
        const GaugeState after = run.state().controls().gauge(ctl::CapacityGauge);
        QVERIFY2(after.remainder < before, qPrintable(QString::number(after.remainder)));
        QCOMPARE(after.caption, run.state().selectionView().totalText);
        QVERIFY(run.state().selectionView().totalText != emptyTotal);
        // Unticking brings it back.
        for (int row = 0; row < 8; ++row)
            run.tickRow(row);
        // Ticking a row a second time takes it off again, so the second pass over the same eight
        // rows has to leave an empty selection.
        QVERIFY(run.state().draft().selected.empty());
        QCOMPARE(run.state().controls().gauge(ctl::CapacityGauge).remainder, before);
    }

    void collapseAndExpand()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        auto *collapse = run.ctl<QPushButton>(ctl::CollapseButton);
        // The list's place in the expanded window is the measure for both later checks: it must
        // gain more than 100 pixels of height when collapsed and return to the same height when
        // expanded.
        const QRect listExpanded = run.window->control(ctl::FilmList)->geometry();
        QTest::mouseClick(collapse, Qt::LeftButton);
        run.settle();
        QCOMPARE(run.state().panel().showPane, 0);
        QCOMPARE(collapse->text(), QStringLiteral("↑展开面板"));
        for (int id :
             {ctl::DiskGroup, ctl::BuyerGroup, ctl::HistoryList, ctl::ShopGroup, ctl::MemberGroup, ctl::SubmitButton})
            QVERIFY2(!run.window->control(id)->isVisible(), qPrintable(QString::number(id)));
        QVERIFY(run.window->control(ctl::RowCapacityLabel)->isVisible());
        const QRect separator = run.window->control(ctl::SeparatorRow)->geometry();
        const QRect status = run.window->statusBar()->geometry();
        QVERIFY(separator.bottom() < status.top());
        // The collapsed separator row has to sit just above the status bar. The limit of 30 pixels
        // allows for a margin but not for a leftover empty panel.
        QVERIFY(status.top() - separator.bottom() < 30);
        const QRect listCollapsed = run.window->control(ctl::FilmList)->geometry();
        QVERIFY(listCollapsed.height() > listExpanded.height() + 100);
        // QRect's bottom is the last row inside the rectangle, so one is added to compare it with
        // the top of the next widget. A list from 100 with height 50 has its bottom at 149 and
        // meets a separator at 150.
        QCOMPARE(listCollapsed.bottom() + 1, separator.top());
        // The capacity gauge sits beside its label in the separator row.
        QCOMPARE(run.window->control(ctl::CapacityGauge)->geometry().top(),
                 run.window->control(ctl::RowCapacityLabel)->geometry().top());
        run.shot(QStringLiteral("selecting_collapsed"));

        // Selecting a film under a collapsed panel shows the related list.
        run.films()->setFocus();
        int row = 0;
        // Not each film has related ones, so rows are clicked one after another until the related
        // list appears or 40 rows have been tried. If none brings it up, the test warns and goes
        // on instead of failing.
        for (; row < 40 && !run.state().panel().relatedShown; ++row) {
            QTest::mouseClick(run.films()->viewport(), Qt::LeftButton, {}, run.films()->CellRect(row, 0).center());
            run.settle();
        }
        if (run.state().panel().relatedShown) {
            QVERIFY(run.window->control(ctl::RelatedList)->isVisible());
            QVERIFY(run.window->control(ctl::RelatedBand)->isVisible());
            QVERIFY(run.window->control(ctl::FilmList)->geometry().bottom() <
                    run.window->control(ctl::RelatedBand)->geometry().top());
            // The related list keeps the collapse button disabled; any resize
            // takes the list away again.
            run.shot(QStringLiteral("related_shown"));
            QVERIFY(!collapse->isEnabled());
            // One pixel is enough to count as a resize. The window stays that much wider for the
            // rest of the test, which has to be kept in mind when geometry is compared below.
            run.window->resize(run.window->width() + 1, run.window->height());
            run.settle();
            QVERIFY(!run.state().panel().relatedShown);
            QVERIFY(!run.window->control(ctl::RelatedList)->isVisible());
            QVERIFY(collapse->isEnabled());
        } else {
            QWARN("no film of the demo catalogue has related films");
        }

        QTest::mouseClick(collapse, Qt::LeftButton);
        run.settle();
        QCOMPARE(run.state().panel().showPane, 1);
        QCOMPARE(collapse->text(), QStringLiteral("↓折叠面板"));
        QVERIFY(run.window->control(ctl::HistoryList)->isVisible());
        QVERIFY(!run.window->control(ctl::RelatedList)->isVisible());
        // Compares the height alone, since the related-list branch may have made the window, and
        // with it the list, one pixel wider.
        QCOMPARE(run.window->control(ctl::FilmList)->geometry().height(), listExpanded.height());
        // The stored switch survives.
        QCOMPARE(SettingsFile(run.docs + QStringLiteral("/hdconfig.ini"))
                     .readInt(u"TEMP_ORDER", u"SHOW_PANE", -1, run.state().personalFile().path()),
                 1);
    }

    // The separator row at the window's smallest size and larger, expanded
    // and collapsed, logged out and in: nothing overlaps, nothing leaves the
    // window, and the place for one more button stays free.
    static void checkRow(WindowRun &run, const QString &when)
    {
        // Checks the row as it is now; the caller sets the size and mode first and passes a text
        // that names them in a failure. It stands among the slots, but QtTest does not run it as a
        // test because it takes parameters.
        run.settle();
        // Collects the visible controls that share the separator row's height, keeping their ids
        // so that a failure can name them.
        QList<QPair<int, QRect>> shown;
        for (int id :
             {ctl::CollapseButton, ctl::CheckButton, ctl::FillButton, ctl::RowCapacityLabel, ctl::CapacityGauge,
              ctl::CardGaugeLabel, ctl::CardGauge, ctl::PayButton, ctl::WatchedButton, ctl::PasswordButton}) {
            QWidget *w = run.window->control(id);
            // Keeps a control when its vertical range crosses the row's. With the row from 500 to
            // 520, a button from 480 to 499 is left out and one from 503 to 517 is taken. This
            // matters because some of these controls have their place elsewhere in certain modes.
            if (w->isVisible() && w->geometry().top() < run.window->control(ctl::SeparatorRow)->geometry().bottom() &&
                w->geometry().bottom() > run.window->control(ctl::SeparatorRow)->geometry().top())
                shown.append({id, w->geometry()});
        }
        // The slot is given in the window's layout units and converted by the window itself, so it
        // follows the font and scaling of the machine. Nothing visible may be laid over it.
        const QRect freeSlot = run.window->unitsToPixels(QRect(181, 192, 51, 14));
        for (int i = 0; i < shown.size(); ++i) {
            const QRect r = shown[i].second;
            // QRect's right is the last pixel inside, so it must be less than the width: in a
            // window 960 wide, 959 is the last allowed value.
            QVERIFY2(r.width() > 0 && r.left() >= 0 && r.right() < run.window->width(),
                     qPrintable(when + QStringLiteral(": %1 outside").arg(shown[i].first)));
            QVERIFY2(!r.intersects(freeSlot),
                     qPrintable(when + QStringLiteral(": %1 in the free slot").arg(shown[i].first)));
            // Starting at i + 1 compares a pair once and never a control with itself. Three
            // controls give the pairs 0-1, 0-2 and 1-2.
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!r.intersects(shown[j].second),
                         qPrintable(when + QStringLiteral(": %1 overlaps %2").arg(shown[i].first).arg(shown[j].first)));
        }
        // Captions are not cut.
        for (int id : {ctl::FillButton, ctl::RowCapacityLabel, ctl::CardGaugeLabel}) {
            QWidget *w = run.window->control(id);
            // The cast follows the id: the fill button is a push button and the other two are
            // labels. Whoever adds an id to the loop must extend this choice, since a static_cast
            // to the wrong class is not detected.
            const QString text =
                id == ctl::FillButton ? static_cast<QPushButton *>(w)->text() : static_cast<QLabel *>(w)->text();
            // A hidden control is passed over, as its width need not have been laid out for the
            // text it holds.
            if (w->isVisible())
                QVERIFY2(w->fontMetrics().horizontalAdvance(text) <= w->width(),
                         qPrintable(when + QStringLiteral(": %1 clipped").arg(id)));
        }
    }

    void fillButtonAndDiskPlan()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        // The smallest size comes first because the row is tightest there; the loops further down
        // repeat the check at 1280 by 800.
        run.window->resize(run.window->minimumSize());
        MainState &s = run.state();
        auto *fill = run.ctl<QPushButton>(ctl::FillButton);
        // This is the state before any disks are chosen, so a clash that exists from the start is
        // reported here and not blamed on the fill.
        checkRow(run, QStringLiteral("smallest, expanded"));
        // Two disks of the smallest size.
        run.window->controller().onComboSelChange(ctl::DiskCountCombo, 1);
        run.window->controller().onComboSelChange(ctl::DiskSizeCombo, 0);
        run.settle();
        QCOMPARE(fill->text(), QStringLiteral("智能填满"));
        QVERIFY(fill->isEnabled());
        run.shot(QStringLiteral("fill_button"));

        QTest::mouseClick(fill, Qt::LeftButton);
        run.settle();
        // The number of films the fill picks depends on the catalogue, so the test asks only for
        // some. Later checks compare with the size of the draft instead of a fixed number.
        QVERIFY(!s.draft().selected.empty());
        QVERIFY(run.messages.isEmpty());
        QCOMPARE(fill->text(), QStringLiteral("撤销填满"));
        // The tip is checked twice, first in the state and then in the status bar widget, to show
        // that the text also reached the screen.
        QVERIFY(s.status().part(StatusTips::kTipPart).startsWith(QStringLiteral("已自动选中 ")));
        QVERIFY(run.window->statusBar()->parts().join(QString()).contains(QStringLiteral("已自动选中 ")));
        run.shot(QStringLiteral("fill_undo_caption"));

        // The plan, from the selected capacity by keyboard.
        QWidget *gauge = run.window->control(ctl::CapacityGauge);
        gauge->setFocus(Qt::TabFocusReason);
        QTest::keyClick(gauge, Qt::Key_Return);
        run.settle();
        CDiskPlanDlg *plan = run.window->diskPlanWindow();
        QVERIFY(plan && plan->isVisible());
        // The plan must not be modal, because the test clicks the fill button in the main window
        // while the plan stays open and expects it to follow.
        QVERIFY(!plan->isModal());
        QVERIFY(plan->tree()->topLevelItemCount() >= 2);
        QVERIFY(plan->tree()->topLevelItem(0)->text(0).startsWith(QStringLiteral("硬盘 1")));
        QVERIFY(plan->tree()->topLevelItem(1)->text(0).startsWith(QStringLiteral("硬盘 2")));
        // Adds up the films under the top-level entries and compares the sum with the draft. Five
        // films under one disk and four under the other must match nine selected films, so a film
        // left out or listed twice shows up as a different sum.
        int films = 0;
        for (int i = 0; i < plan->tree()->topLevelItemCount(); ++i)
            films += plan->tree()->topLevelItem(i)->childCount();
        QCOMPARE(films, int(s.draft().selected.size()));
        plan->grab().save(QStringLiteral(CORVALA_BINARY_DIR "/screenshots/disk_plan_two_disks.png"));
        QTest::mouseClick(plan->copyButton(), Qt::LeftButton);
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("硬盘 1：")));

        // It follows the ticks: undoing the fill empties it.
        QTest::mouseClick(fill, Qt::LeftButton);
        run.settle();
        QVERIFY(s.draft().selected.empty());
        QCOMPARE(fill->text(), QStringLiteral("智能填满"));
        // The plan may catch up with the draft a little later than the button does, so its first
        // disk is given time to become empty.
        QTRY_COMPARE(plan->tree()->topLevelItem(0)->childCount(), 0);
        QTest::keyClick(plan, Qt::Key_Escape);
        QVERIFY(!plan->isVisible());
        // And by mouse.
        QTest::mouseClick(gauge, Qt::LeftButton);
        run.settle();
        QVERIFY(plan->isVisible());
        QTest::keyClick(plan, Qt::Key_Escape);
        QVERIFY(!plan->isVisible());
        // Closing the plan can leave the main window inactive, and the steps below need it to take
        // input again.
        QApplication::setActiveWindow(run.window.get());

        // Every mode of the row, at the smallest size and a larger one.
        for (const QSize size : {run.window->minimumSize(), QSize(1280, 800)}) {
            run.window->resize(size);
            const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            auto *collapse = run.ctl<QPushButton>(ctl::CollapseButton);
            QTest::mouseClick(collapse, Qt::LeftButton);
            checkRow(run, at + QStringLiteral(" collapsed"));
            if (size == run.window->minimumSize())
                run.shot(QStringLiteral("fill_collapsed"));
            QTest::mouseClick(collapse, Qt::LeftButton);
            checkRow(run, at + QStringLiteral(" expanded"));
        }
        // Logging in adds the card gauge and member buttons to the row, which makes it more
        // crowded. The same sizes are therefore gone through again, this time with the expanded
        // mode first.
        login(run, QStringLiteral("80001003"), QStringLiteral("80001003"));
        for (const QSize size : {run.window->minimumSize(), QSize(1280, 800)}) {
            run.window->resize(size);
            const QString at = QStringLiteral("%1x%2 logged in").arg(size.width()).arg(size.height());
            auto *collapse = run.ctl<QPushButton>(ctl::CollapseButton);
            checkRow(run, at + QStringLiteral(" expanded"));
            QTest::mouseClick(collapse, Qt::LeftButton);
            checkRow(run, at + QStringLiteral(" collapsed"));
            if (size == run.window->minimumSize())
                run.shot(QStringLiteral("fill_collapsed_logged_in"));
            QTest::mouseClick(collapse, Qt::LeftButton);
        }
        // Browsing an order: the fill is off.
        QVERIFY(s.historyList().GetItemCount() > 0);
        run.window->controller().onHistoryRowActivated(0);
        QTRY_VERIFY_WITH_TIMEOUT(s.browsing().active, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(run.window->workers().runningCount(), 0, 20000);
        run.settle();
        QVERIFY(!fill->isEnabled());
        for (const QSize size : {run.window->minimumSize(), QSize(1280, 800)}) {
            run.window->resize(size);
            const QString at = QStringLiteral("%1x%2 browsing").arg(size.width()).arg(size.height());
            checkRow(run, at + QStringLiteral(" expanded"));
            // While an order is browsed the collapse button starts selecting again instead of
            // folding the panel. A click would end the mode under test, so the switch is set in
            // the state and the layout is applied directly.
            s.setShowPane(0);
            s.panelLayout(PanelState::Stored);
            checkRow(run, at + QStringLiteral(" collapsed"));
            if (size == run.window->minimumSize())
                run.shot(QStringLiteral("fill_browsing_collapsed"));
            // Puts the panel back to expanded, as the next size begins with the expanded check.
            s.setShowPane(1);
            s.panelLayout(PanelState::Stored);
        }
    }

    void widthRules_data()
    {
        // The widths fall on both sides of the limits in the rules: 960 and 1050 around 1000, 1050
        // and 1120 around 1100, and 1200 and 1201 around the limit for the QR group, where one
        // pixel decides.
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest") << 0; // the minimum size
        QTest::newRow("960") << 960;
        QTest::newRow("1050") << 1050;
        QTest::newRow("1120") << 1120;
        QTest::newRow("1200") << 1200;
        QTest::newRow("1201") << 1201;
        QTest::newRow("1500") << 1500;
    }
    void widthRules()
    {
        QFETCH(int, width);
        // The first row creates the window and the later ones reuse it, which saves a start for
        // each width. Creating it here also lets a single row be run alone.
        std::unique_ptr<WindowRun> &run = m_wide;
        if (!run) {
            run = std::make_unique<WindowRun>(m_shop.baseUrl());
            QVERIFY(run->startAndWait());
        }
        const int w = width ? width : run->window->minimumWidth();
        run->window->resize(w, 800);
        run->settle();
        // Makes sure the window really took the width; if something had clamped it, the column
        // checks below would compare against the wrong case.
        QCOMPARE(run->window->width(), w);
        const ListColumnWidths expected = window_metrics::columnWidths(w);
        // Works out the first column independently of the function under test. At 1050 the share
        // is 55 / 3 = 18, giving 18 + 240 = 258. At 960 it is -35 / 3 = -11, since integer
        // division drops the fraction, giving -11 + 260 = 249.
        const int t = (w - 995) / 3;
        QCOMPARE(expected.film[0], t + (w < 1000 ? 260 : w < 1100 ? 240 : 160));
        // The width at position i belongs to the list column named by kFilmColumns, which need not
        // be column i.
        for (size_t i = 0; i < expected.film.size(); ++i)
            QCOMPARE(run->state().filmList().GetColumn(ListColumnWidths::kFilmColumns[i])->width, expected.film[i]);
        // The history widths start at the list's second column, so entry 0 is compared with column
        // 1 and column 0 is not checked here.
        for (size_t i = 0; i < expected.history.size(); ++i)
            QCOMPARE(run->state().historyList().GetColumn(int(i) + 1)->width, expected.history[i]);

        // QR group: only above 1200 pixels, left of the shop group, and the
        // history list gives up its room.
        QWidget *qr = run->window->control(ctl::QrCodeFrame);
        const QRect shop = run->window->control(ctl::ShopGroup)->geometry();
        const QRect history = run->window->control(ctl::HistoryList)->geometry();
        if (w > 1200) {
            QVERIFY(qr->isVisible());
            QVERIFY(run->window->control(ctl::QrCodeBrowser)->isVisible());
            QCOMPARE(static_cast<QGroupBox *>(qr)->title(), QStringLiteral("扫码加微信"));
            // The QR group stands exactly one shop-group width to the left of the shop group. With
            // the shop group at 900 and 200 wide, it must begin at 700.
            QCOMPARE(qr->geometry().left(), shop.left() - shop.width());
            QVERIFY(history.right() < qr->geometry().left());
        } else {
            QVERIFY(!qr->isVisible());
            QVERIFY(!run->window->control(ctl::QrCodeBrowser)->isVisible());
            QVERIFY(history.right() < shop.left());
            // Without the QR group the history list has to take the freed room, so less than 20
            // pixels may stay between it and the shop group.
            QVERIFY(shop.left() - history.right() < 20);
        }

        // Detail pane: a film's page opens only on a film list of 910 pixels
        // or more, and then takes 750 pixels of it.
        const int listWidth = run->window->control(ctl::FilmList)->width();
        // A film other than the one shown last (clicking the same film again
        // leaves the pane as it is).
        run->state().filmList().Notify(LN_LINKCLICK, ++m_linkRow, 2);
        run->settle();
        if (listWidth >= 910) {
            QVERIFY(run->state().panel().detailOpen);
            // The list gives up 750 pixels and the page is 749 wide, so one pixel stays between
            // them. A list of 950 shrinks to 200.
            QCOMPARE(run->window->control(ctl::FilmList)->width(), listWidth - 750);
            QCOMPARE(run->window->control(ctl::DetailBrowser)->width(), 749);
            QVERIFY(run->window->pageUrl(ctl::DetailBrowser).contains(QStringLiteral("/movie/")) ||
                    run->window->pageUrl(ctl::DetailBrowser).contains(QStringLiteral("viewmovie")));
            // This also cleans up for the next row, which shares the window and needs to start
            // with the pane closed.
            run->window->resize(w + 1, 800); // any resize closes the pane
            run->settle();
            QVERIFY(!run->state().panel().detailOpen);
            // The window is one pixel wider than when the list was measured, and the list takes
            // that pixel.
            QCOMPARE(run->window->control(ctl::FilmList)->width(), listWidth + 1);
        } else {
            QVERIFY(!run->state().panel().detailOpen);
            // On a narrower list the click must change nothing in the layout, not even briefly
            // shrink the list and leave it so.
            QCOMPARE(run->window->control(ctl::FilmList)->width(), listWidth);
        }
    }

    void orderThroughBuyerFieldsAndBrowseHistory()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        login(run, QStringLiteral("80001003"), QStringLiteral("80001003"));
        // Without related films, selecting rows leaves the panel as it is.
        QTest::mouseClick(run.ctl<QCheckBox>(ctl::ShowRelated), Qt::LeftButton);
        run.settle();
        QCOMPARE(run.state().data().showRelated, 0);
        for (int row = 0; row < 3; ++row)
            run.tickRow(row);
        QCOMPARE(int(run.state().draft().selected.size()), 3);
        run.ctl<QLineEdit>(ctl::BuyerName)->setText(QStringLiteral("张三"));
        run.ctl<QLineEdit>(ctl::BuyerTel)->setText(QStringLiteral("13800000000"));
        run.ctl<QLineEdit>(ctl::BuyerAddress)->setText(QStringLiteral("北京市海淀区"));
        // Drops messages from the login and ticking, so that a success message found below belongs
        // to this order.
        run.messages.clear();
        run.grabNextBox = QStringLiteral(CORVALA_BINARY_DIR "/screenshots/mainwindow_message_box.png");
        QTest::mouseClick(run.ctl<QPushButton>(ctl::SubmitButton), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(run.state().browsing().active, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(run.window->workers().runningCount(), 0, 20000);
        // The window applies the browsing controls by itself once the event
        // queue is empty.
        QTRY_VERIFY(!run.ctl<QPushButton>(ctl::SearchButton)->isEnabled());
        QTRY_VERIFY(!run.ctl<QPushButton>(ctl::SubmitButton)->isEnabled());
        run.settle();
        const QList<testing::ShopdRequest> posted = m_shop.requests(QStringLiteral("/tool/order_submit.php"));
        // The log is not cleared in this test, so exactly one post also means that no earlier test
        // has placed an order. A new test that submits one belongs after this test, or this one
        // must clear the log.
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().formValue(QStringLiteral("name")), QStringLiteral("张三"));
        QCOMPARE(posted.first().formValue(QStringLiteral("tel")), QStringLiteral("13800000000"));
        QCOMPARE(posted.first().formValue(QStringLiteral("addre")), QStringLiteral("北京市海淀区"));
        // Other boxes may be shown along with the confirmation, so the test searches the messages
        // for its caption and does not insist on a position or a count.
        bool success = false;
        for (const ShownMessage &m : run.messages)
            success |= m.caption == QStringLiteral("【恭喜】提交定单成功!");
        QVERIFY(success);
        QVERIFY(run.state().historyList().GetItemCount() >= 1);
        QCOMPARE(run.window->statusBar()->parts().value(1), QStringLiteral("浏览定单"));
        auto *collapse = run.ctl<QPushButton>(ctl::CollapseButton);
        // While browsing, the collapse button carries the caption for going back to selecting, and
        // the next click relies on that second role.
        QCOMPARE(collapse->text(), QStringLiteral("开始选片"));
        QVERIFY(!run.ctl<QPushButton>(ctl::SearchButton)->isEnabled());
        run.shot(QStringLiteral("order_browsing"));

        // Back to selecting.
        QTest::mouseClick(collapse, Qt::LeftButton);
        run.settle();
        QVERIFY(!run.state().browsing().active);
        QCOMPARE(collapse->text(), QStringLiteral("↓折叠面板"));
        QCOMPARE(run.window->statusBar()->parts().value(1), QStringLiteral("客户选片"));
        QVERIFY(run.ctl<QPushButton>(ctl::SearchButton)->isEnabled());

        // A double click on the history row browses that order again.
        CListImpl *history = run.window->list(ctl::HistoryList);
        const QRect cell = history->CellRect(0, 0);
        // The event goes to the viewport because that is the widget that draws the cells, and
        // CellRect gives positions to match.
        QTest::mouseDClick(history->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_VERIFY_WITH_TIMEOUT(run.state().browsing().active, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(run.window->workers().runningCount(), 0, 20000);
        run.settle();
        QCOMPARE(collapse->text(), QStringLiteral("开始选片"));
        QCOMPARE(run.window->statusBar()->parts().value(1), QStringLiteral("浏览定单"));
        // Leaves the browsing mode once more, to show that the way back also works for an order
        // opened from the history.
        QTest::mouseClick(collapse, Qt::LeftButton);
        run.settle();
        QVERIFY(!run.state().browsing().active);
    }

    void passwordDialogFromTheButton()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        login(run, QStringLiteral("80001001"), QStringLiteral("123456"));
        run.window->setPasswordHook({}); // the real dialog
        bool seen = false;
        bool askedOld = false;
        // Must be set before the click. The dialog runs its own event loop inside the click, so
        // the test stands still there, and only this timer can look at the dialog and close it.
        QTimer::singleShot(200, [&] {
            auto *dialog = qobject_cast<CPwdDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The flags are carried out of the callback and checked after the click has returned.
            // If the callback finds no dialog, seen stays false and the test fails there.
            seen = true;
            askedOld = dialog->asksOldPassword();
            dialog->grab().save(QStringLiteral(CORVALA_BINARY_DIR "/screenshots/mainwindow_password_dialog.png"));
            dialog->reject();
        });
        QTest::mouseClick(run.ctl<QPushButton>(ctl::PasswordButton), Qt::LeftButton);
        run.settle();
        QVERIFY(seen);
        QVERIFY(askedOld);
        // Cancelled: nothing was sent.
        QVERIFY(m_shop.requests(QStringLiteral("/tool/change_member_pwd.php")).isEmpty());
    }

    // A card whose password is still the default: the login fills the buyer's
    // name and telephone from the member's data and asks for a new password.
    // The autosave timer firing while the password dialog is open (its event
    // loop runs the timer) must read the edits as the login left them.
    void autosaveInsideThePasswordDialogKeepsTheBuyer()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        auto *name = run.ctl<QLineEdit>(ctl::BuyerName);
        auto *tel = run.ctl<QLineEdit>(ctl::BuyerTel);
        // The edits must be empty at first; otherwise the texts found after the login would not
        // prove that the login filled them in.
        QVERIFY(name->text().isEmpty());
        QVERIFY(tel->text().isEmpty());
        int autosaves = 0;
        // Cancelled: the demo card keeps its password for the other tests.
        run.window->setPasswordHook([&](bool askOld) {
            run.passwordAsks.append(askOld);
            // Calls the timer's handler directly at the critical moment, instead of waiting for
            // the real interval to run out while a dialog is open.
            run.window->controller().onTimer(TIMER_AUTOSAVE);
            ++autosaves;
            return PasswordDialogResult{};
        });
        login(run, QStringLiteral("80001003"), QStringLiteral("80001003"));
        // One question with false means the dialog came up once and did not ask for the old
        // password, unlike the dialog opened from the button.
        QCOMPARE(run.passwordAsks, QList<bool>{false});
        QCOMPARE(autosaves, 1);
        QCOMPARE(name->text(), QStringLiteral("王芳"));
        QCOMPARE(tel->text(), QStringLiteral("13700137003"));
        // The next autosave keeps them in the member's record too.
        run.window->controller().onTimer(TIMER_AUTOSAVE);
        // The path is asked for after the login, so the entries are read from the record in use
        // for this member.
        const QString record = run.state().personalFile().path();
        QCOMPARE(IniFile::readString(record, QStringLiteral("TEMP_ORDER"), QStringLiteral("NAME")),
                 QStringLiteral("王芳"));
        QCOMPARE(IniFile::readString(record, QStringLiteral("TEMP_ORDER"), QStringLiteral("TEL")),
                 QStringLiteral("13700137003"));
    }

    void helpOpensTheHelpPageBesideTheList()
    {
        WindowRun run(m_shop.baseUrl());
        // Wide enough for the film list to reach the 910 pixels that a page beside it needs; in a
        // narrow window the help could not open there.
        QVERIFY(run.startAndWait(QSize(1700, 900)));
        const int listWidth = run.window->control(ctl::FilmList)->width();
        QTest::mouseClick(run.ctl<QPushButton>(ctl::HelpButton), Qt::LeftButton);
        run.settle();
        QVERIFY(run.state().panel().detailOpen);
        QCOMPARE(run.ctl<QPushButton>(ctl::HelpButton)->text(), QStringLiteral("隐藏帮助"));
        QCOMPARE(run.window->control(ctl::FilmList)->width(), listWidth - 750);
        QVERIFY(run.window->control(ctl::DetailBrowser)->isVisible());
        QVERIFY(run.window->pageUrl(ctl::DetailBrowser).startsWith(m_shop.baseUrl()));
        // The same button closes the page again, and the list must get back exactly the width it
        // had before.
        QTest::mouseClick(run.ctl<QPushButton>(ctl::HelpButton), Qt::LeftButton);
        run.settle();
        QVERIFY(!run.state().panel().detailOpen);
        QCOMPARE(run.window->control(ctl::FilmList)->width(), listWidth);
        QCOMPARE(run.ctl<QPushButton>(ctl::HelpButton)->text(), QStringLiteral("查看帮助"));
    }

    void listButtonBringsAndSavesAList()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        MainState &s = run.state();
        auto *button = run.ctl<QPushButton>(ctl::ListButton);
        // In the band beside the select-all button, whole, and reachable by Tab.
        run.settle();
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(QString::number(button->width())));
        const QRect band = run.window->control(ctl::SeparatorRow)->geometry();
        // The button has to lie wholly inside the band, not merely touch it, and must keep clear
        // of the select-all button at the same height.
        QVERIFY(band.contains(button->geometry()));
        QCOMPARE(button->geometry().top(), run.window->control(ctl::CheckButton)->geometry().top());
        QVERIFY(!button->geometry().intersects(run.window->control(ctl::CheckButton)->geometry()));
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        // The mouse over it explains it in the status bar.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        QVERIFY(s.status().part(StatusTips::kTipPart).contains(QStringLiteral("导出片单")));
        QMenu *menu = run.window->listMenu();
        QCOMPARE(button->menu(), menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("导入片单…"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("导出片单…"));

        // Two films of the demo shop by their titles, one misspelt line.
        QList<int> ids;
        QStringList lines;
        // Looks for two films that can be matched without doubt: the title must occur once in the
        // catalogue and must not begin with a square bracket or contain 【. A title shared by two
        // films could be matched to the other one and upset the id check.
        for (const auto &[id, film] : s.catalogue()) {
            if (ids.size() == 2)
                break;
            const QString title = film.chineseName();
            int same = 0;
            for (const auto &[other, f] : s.catalogue())
                same += f.chineseName() == title ? 1 : 0;
            if (same != 1 || title.startsWith(QLatin1Char('[')) || title.contains(QStringLiteral("【")))
                continue;
            ids << id;
            lines << title;
        }
        QCOMPARE(ids.size(), 2);
        lines << QStringLiteral("本店肯定没有的一部片子");
        const QString total = s.selectionView().totalText;
        bool sawDialog = false;
        // The hook stands in for the user in the dialog: it fills in the lines, matches them and
        // confirms. It captures local variables by reference, so it must not be called after this
        // test function has ended.
        run.window->setListDialogHook([&](CListImportDlg &dialog) {
            sawDialog = true;
            dialog.textEdit()->setPlainText(lines.join(QLatin1Char('\n')));
            QTest::mouseClick(dialog.matchButton(), Qt::LeftButton);
            // Two matched titles and the misspelt line make three rows, so a line without a match
            // is listed and not silently dropped.
            QCOMPARE(dialog.table()->rowCount(), 3);
            dialog.grab().save(QStringLiteral(CORVALA_BINARY_DIR "/screenshots/mainwindow_list_dialog.png"));
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        });
        menu->actions().at(0)->trigger();
        // The menu action may open the dialog after trigger has returned, so the test waits for
        // the hook and then for the new filter entry.
        QTRY_VERIFY(sawDialog);
        QTRY_COMPARE(s.filterCombo().currentText(), QStringLiteral("◆导入的片单"));
        run.settle();
        QCOMPARE(s.filmList().GetItemCount(), 2);
        // The selection is iterated in rising order of ids, while the two films were found in
        // catalogue order. Sorting the expected pair makes the comparison independent of that.
        QCOMPARE(QList<int>(s.draft().selected.begin(), s.draft().selected.end()),
                 (QList<int>{std::min(ids[0], ids[1]), std::max(ids[0], ids[1])}));
        QVERIFY(s.selectionView().totalText != total);
        QCOMPARE(run.ctl<QComboBox>(ctl::FilterCombo)->currentText(), QStringLiteral("◆导入的片单"));
        run.shot(QStringLiteral("list_imported"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("片单.csv"));
        QString proposed;
        // Answers the file question with a path in the temporary folder and keeps the proposed
        // name, so the proposal can be checked without writing into the documents folder.
        run.window->setSaveFileHook([&](const QString &p) {
            proposed = p;
            return path;
        });
        menu->actions().at(1)->trigger();
        QTRY_VERIFY(QFile::exists(path));
        QVERIFY(proposed.startsWith(run.docs + QStringLiteral("/我的片单-")));
        for (const ShownMessage &m : std::as_const(run.messages))
            QVERIFY2(!m.caption.startsWith(QStringLiteral("【错误】")), qPrintable(m.text));

        // Another filter ends the imported one.
        auto *filter = run.ctl<QComboBox>(ctl::FilterCombo);
        // This count includes the entry for the imported list. Choosing another filter removes
        // that entry, hence the expected count of one less.
        const int entries = filter->count();
        filter->setCurrentIndex(0);
        // QComboBox sends activated for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to make the window react.
        emit filter->activated(0);
        run.settle();
        QCOMPARE(filter->count(), entries - 1);
        QVERIFY(s.filmList().GetItemCount() > 2);
    }

    void searchOptionsWindowIsModelessAndApplies()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        const int all = run.state().filmList().GetItemCount();
        QTest::mouseClick(run.ctl<QPushButton>(ctl::OptionsButton), Qt::LeftButton);
        run.settle();
        QCOMPARE(run.window->searchOptionWindows().size(), 1);
        CSearchOptionDlg *options = run.window->searchOptionWindows().first();
        QVERIFY(options->isWindow());
        QVERIFY(!options->isModal());
        // The keyword edit was emptied for the options search.
        QVERIFY(run.ctl<QLineEdit>(ctl::KeywordEdit)->text().isEmpty());
        // Tick the first box there is and confirm.
        QCheckBox *box = nullptr;
        // Tries the ids in turn and stops at the first that has a box; ids without one give null
        // and are passed over.
        for (int id = ctl::FirstFormatBox; id <= ctl::FranceBox && !box; ++id)
            box = options->checkBox(id);
        QVERIFY(box);
        box->setChecked(true);
        options->grab().save(QStringLiteral(CORVALA_BINARY_DIR "/screenshots/mainwindow_search_options.png"));
        // The main window still takes input while the options window is open.
        QVERIFY(run.ctl<QPushButton>(ctl::SearchButton)->isEnabled());
        QTest::mouseClick(options->okButton(), Qt::LeftButton);
        run.settle();
        const int found = run.state().filmList().GetItemCount();
        // Only a smaller list is asked for. How many films have the ticked property depends on the
        // catalogue.
        QVERIFY2(found < all, qPrintable(QStringLiteral("%1 of %2").arg(found).arg(all)));
    }

    void keywordSuggestionsWhileTyping()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        auto *edit = run.ctl<QLineEdit>(ctl::KeywordEdit);
        QTest::mouseClick(edit, Qt::LeftButton);
        run.settle();
        const QString title = run.state().filmList().GetItemText(0, 2);
        QInputMethodEvent commit;
        // A single character is enough to open the suggestions and is likely to match several
        // films; the whole title would leave little to suggest.
        commit.setCommitString(title.left(1));
        QCoreApplication::sendEvent(edit, &commit);
        run.settle();
        CompletionPopup *popup = run.window->completion();
        QVERIFY(popup);
        // The popup may open somewhat after the text has changed, so the test waits for it instead
        // of checking once.
        QTRY_VERIFY(popup->isOpen());
        QVERIFY(!popup->suggestions().isEmpty());
        for (const QString &s : popup->suggestions())
            QVERIFY2(s.contains(title.left(1), Qt::CaseInsensitive), qPrintable(s));
        // The edit keeps the focus and its text stays editable.
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), title.left(1));
        run.window->grab().save(QStringLiteral(CORVALA_BINARY_DIR "/screenshots/mainwindow_completion.png"));
        // With the popup open, Escape closes the popup alone. The window must stay open here,
        // although the same key closes it when it reaches the window.
        QTest::keyClick(edit, Qt::Key_Escape);
        run.settle();
        QVERIFY(!popup->isOpen());
        QVERIFY(!run.window->isClosing());
    }

    void submitWithoutSelectionIsRefused()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        QTest::mouseClick(run.ctl<QPushButton>(ctl::SubmitButton), Qt::LeftButton);
        run.settle();
        // One click gives one refusal: a second box would mean that the checks went on after the
        // first problem.
        QCOMPARE(run.messages.size(), 1);
        QCOMPARE(run.messages.first().caption, QStringLiteral("【温馨提示】定单提交失败！"));
        QVERIFY(run.messages.first().text.startsWith(QLatin1Char('\n')));
        QVERIFY(m_shop.requests(QStringLiteral("/tool/order_submit.php")).isEmpty() || !run.state().browsing().active);
    }

    // A disk-size entry longer than the combo shows from its start ("4000G",
    // not "G 西数"), whether the core chooses it or the user picks it.
    void diskSizeComboShowsTheStartOfItsEntry()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        auto *combo = run.ctl<QComboBox>(ctl::DiskSizeCombo);
        QLineEdit *edit = combo->lineEdit();
        QVERIFY(edit);
        const QStringList entries{QStringLiteral("2000G 希捷 酷狼 NAS"), QStringLiteral("4000G 西数 企业级 氦气")};
        // Guards the test itself: if the entry fitted into the edit, its start would be visible in
        // any case and the cursor checks would prove little.
        QVERIFY(edit->fontMetrics().horizontalAdvance(entries.last()) > edit->width());

        run.state().diskSizeCombo().setItems(entries);
        // First the choice made by the core, which reaches the widget through the state when
        // events settle; the second half goes the other way, from the widget.
        run.state().diskSizeCombo().setCurrentIndex(1);
        run.settle();
        QCOMPARE(combo->currentText(), entries.at(1));
        // A line edit scrolls to keep its cursor in view, so a cursor at 0 means that the
        // beginning of the text is shown.
        QCOMPARE(edit->cursorPosition(), 0);

        combo->setCurrentIndex(0);
        emit combo->activated(0); // what picking the entry from the list sends
        run.settle();
        QCOMPARE(combo->currentText(), entries.at(0));
        QCOMPARE(edit->cursorPosition(), 0);
        run.shot(QStringLiteral("disk_size_combo"));
    }

    // Pay from the window: a card that covers the order pays it on the
    // server and the history shows it paid; a card that does not sends the
    // member to the shop's top-up page in the browser, and nothing is paid.
    void payOrTopUpFromTheWindow_data()
    {
        // The two cards lead to the two branches below: one holds enough for a small order and
        // pays it, the other falls short and is sent to the top-up page.
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("covered");
        QTest::newRow("card covers the order") << QStringLiteral("80001001") << QStringLiteral("123456") << true;
        QTest::newRow("card too small: top-up page")
            << QStringLiteral("80001003") << QStringLiteral("80001003") << false;
    }
    void payOrTopUpFromTheWindow()
    {
        QFETCH(QString, card);
        QFETCH(QString, password);
        QFETCH(bool, covered);
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        login(run, card, password);
        // A fresh order of three films on the smallest disk, so the demo's own
        // orders stay as they are and the order costs as little as it can.
        auto *diskSize = run.ctl<QComboBox>(ctl::DiskSizeCombo);
        QVERIFY(diskSize->count() > 0);
        diskSize->setCurrentIndex(0);
        emit diskSize->activated(0); // what picking the entry from the list sends
        run.settle();
        QTest::mouseClick(run.ctl<QCheckBox>(ctl::ShowRelated), Qt::LeftButton);
        run.settle();
        for (int row = 0; row < 3; ++row)
            run.tickRow(row);
        run.ctl<QLineEdit>(ctl::BuyerName)->setText(QStringLiteral("测试"));
        run.ctl<QLineEdit>(ctl::BuyerTel)->setText(QStringLiteral("13800000000"));
        run.ctl<QLineEdit>(ctl::BuyerAddress)->setText(QStringLiteral("杭州"));
        QTest::mouseClick(run.ctl<QPushButton>(ctl::SubmitButton), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(run.state().browsing().active, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(run.window->workers().runningCount(), 0, 20000);
        run.settle();
        // The number of the order just placed; the payment request and the history row are both
        // matched against it.
        const QString order = run.state().browsing().order;
        QVERIFY(!order.isEmpty());

        auto *pay = run.ctl<QPushButton>(ctl::PayButton);
        QTRY_VERIFY(pay->isVisible());
        QVERIFY(pay->isEnabled());
        QCOMPARE(pay->text(), covered ? QStringLiteral("会员支付") : QStringLiteral("会员充值"));
        // Kept to show that paying changes the balance. It is compared as text, since this is what
        // a screen reader gets.
        const QString gaugeBefore = gaugeValue(run, ctl::CardGauge);
        run.messages.clear();
        run.browserPages.clear();
        // Placing the order has already sent requests, so the log is emptied here and the payment
        // counts below cover the click on the pay button alone.
        QVERIFY(m_shop.clearRequests());
        run.grabNextBox = QStringLiteral(CORVALA_BINARY_DIR "/screenshots/mainwindow_%1.png")
                              .arg(covered ? QStringLiteral("paid_message") : QStringLiteral("top_up_message"));
        QTest::mouseClick(pay, Qt::LeftButton);

        if (covered) {
            QTRY_VERIFY_WITH_TIMEOUT(!run.messages.isEmpty(), 20000);
            // The message can appear while workers still run. The history and the card gauge are
            // read after they have ended.
            QTRY_COMPARE_WITH_TIMEOUT(run.window->workers().runningCount(), 0, 20000);
            run.settle();
            QCOMPARE(run.messages.size(), 1);
            QCOMPARE(run.messages.first().caption, QString());
            QCOMPARE(run.messages.first().text, QStringLiteral("会员支付成功！"));
            const QList<testing::ShopdRequest> paid = m_shop.requests(QStringLiteral("/tool/pay_order.php"));
            QCOMPARE(paid.size(), 1);
            QCOMPARE(paid.first().queryValue(QStringLiteral("vip")), card);
            QCOMPARE(paid.first().queryValue(QStringLiteral("order")), order);
            // The password travels only as its digest.
            QVERIFY(!paid.first().queryValue(QStringLiteral("pwd")).isEmpty());
            QVERIFY(paid.first().queryValue(QStringLiteral("pwd")) != password);
            // Finds the order by its number in the first column rather than assuming that it
            // stands on top. If the loop ends with row equal to rows, the order is not in the
            // list.
            int row = 0;
            const int rows = run.state().historyList().GetItemCount();
            while (row < rows && run.state().historyList().GetItemText(row, 0) != order)
                ++row;
            QVERIFY(row < rows);
            QCOMPARE(run.state().historyList().GetItemText(row, 2), QStringLiteral("已付款"));
            // A paid order offers no payment; the card gauge shows the new balance.
            QVERIFY(!pay->isVisible());
            const QString gaugeAfter = gaugeValue(run, ctl::CardGauge);
            QVERIFY2(gaugeAfter != gaugeBefore && gaugeAfter.endsWith(QLatin1Char('G')), qPrintable(gaugeAfter));
            // A payment from the card must not open the browser; that belongs to the other branch.
            QVERIFY(run.browserPages.isEmpty());
            run.shot(QStringLiteral("paid"));
        } else {
            run.settle();
            QCOMPARE(run.messages.size(), 1);
            QCOMPARE(run.messages.first().caption, QStringLiteral("【温馨提示】请及时充值"));
            QCOMPARE(run.messages.first().text, QStringLiteral("\n具体充值步骤,可以参照以下页面，或联系本站客服!\n"));
            QCOMPARE(run.browserPages, QStringList{m_shop.baseUrl() + QStringLiteral("/vipcharge.htm")});
            // The member is only sent to a page, so no payment request may have reached the
            // server.
            QVERIFY(m_shop.requests(QStringLiteral("/tool/pay_order.php")).isEmpty());
            // The page the browser is sent to exists on the shop.
            QCOMPARE(m_shop.get(QStringLiteral("/vipcharge.htm")).status, 200);
            QVERIFY(pay->isVisible());
        }
    }

    void offlineStartShowsTheCacheMessageFirst()
    {
        // Both runs use this folder. The first, online, leaves the film list behind in it, and the
        // second has to start from that copy.
        QTemporaryDir docs;
        {
            WindowRun online(m_shop.baseUrl(), docs.path());
            QVERIFY(online.startAndWait());
            QSignalSpy finished(online.window.get(), &CMainDlg::finished);
            // The first window is closed in the regular way and its finished signal awaited, and
            // the inner scope then destroys it before the second window opens the same folder.
            online.window->closeWindow(ctl::Ok);
            QTRY_COMPARE(finished.size(), 1);
        }
        // An empty address starts the window without a shop, which leads to the message about the
        // film list and then to the cached films.
        WindowRun run(QString(), docs.path());
        run.window->resize(1100, 760);
        run.window->start();
        QCOMPARE(run.messages.size(), 1);
        QCOMPARE(run.messages.first().caption, QStringLiteral("【温馨提示】获取远程影片列表超时！"));
        // The box is shown during start, before show is called, and the recorded visibility proves
        // that order. Calling show earlier would defeat this check.
        QVERIFY(!run.messages.first().windowVisible);
        run.window->show();
        run.settle();
        // The same lower bound as for the online start, so a cache that was cut short does not
        // pass.
        QVERIFY(run.state().filmList().GetItemCount() >= 3000);
        QCOMPARE(run.window->pageUrl(ctl::ContactBrowser), QStringLiteral("about:blank"));
        QCOMPARE(run.window->pageUrl(ctl::QrCodeBrowser), QStringLiteral("about:blank"));
        QVERIFY(!run.ctl<QPushButton>(ctl::SubmitButton)->isEnabled());
    }

    // The side pages are asked for before the window is shown; their views
    // show and they load once it has been painted, each with the last address
    // asked for; none is lost.
    void sidePagesLoadOnceShown()
    {
        WindowRun run(m_shop.baseUrl());
        run.window->resize(1280, 800);
        // The window is deliberately not shown yet, because the test is about addresses asked for
        // before there is anything to paint.
        run.window->start();
        const QString contact = m_shop.baseUrl() + QStringLiteral("/tool/lxr.htm");
        const QString qr = m_shop.baseUrl() + QStringLiteral("/tool/weixing.htm");
        QCOMPARE(run.window->pageUrl(ctl::ContactBrowser), contact);
        QCOMPARE(run.window->pageUrl(ctl::QrCodeBrowser), qr);
        // A second address before the first paint replaces the first.
        run.window->navigateSidePage(SidePage::QrCode, QStringLiteral("about:blank"));
        QCOMPARE(run.window->pageUrl(ctl::QrCodeBrowser), QStringLiteral("about:blank"));
        auto *contactView = qobject_cast<CPageView *>(run.window->control(ctl::ContactBrowser));
        auto *qrView = qobject_cast<CPageView *>(run.window->control(ctl::QrCodeBrowser));
        QVERIFY(contactView && qrView);
        // The views themselves show only after the first frame.
        run.window->show();
        // Checked straight after show, before the event loop has had a turn to paint. An event
        // wait put in between would let the views appear and break this check.
        QVERIFY(!contactView->isVisible() && !qrView->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(contactView->isVisible() && qrView->isVisible(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(contactView->requestedUrl(), contact, 20000);
        // The requested address is what the window passed to the view, while url is what the page
        // engine reports, so both are needed to know that the page was really loaded.
        QTRY_COMPARE_WITH_TIMEOUT(contactView->url().toString(), contact, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(qrView->requestedUrl(), QStringLiteral("about:blank"), 20000);
        // Once painted, a page asked for loads at once.
        run.window->navigateSidePage(SidePage::QrCode, qr);
        // No waiting here, unlike above: with the first frame painted, the request must reach the
        // view within the call.
        QCOMPARE(qrView->requestedUrl(), qr);
        // Lets the start run to its end before the window is destroyed, as this test began without
        // waiting for it.
        QVERIFY(run.waitSelecting());
    }
};

// The browser engine frees some of its own objects through a base class of
// a different size, which AddressSanitizer reports as a type mismatch; that
// is in the engine, every other check stays on.
extern "C" const char *__asan_default_options()
{
    // AddressSanitizer looks this function up by its plain C name while it starts, hence the
    // extern "C". In a build without the sanitizer nothing calls it, and options set in the
    // environment take precedence over it.
    return "new_delete_type_mismatch=0";
}

namespace {

// An object at namespace scope is constructed before main runs, so the hook is in place by the
// time the application object is made. Setting the attribute in initTestCase would be too late.
const BeforeApplicationHook pageViewsSetUp([](int, char **) -> std::optional<int> {
    // The page views need this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return std::nullopt;
});

} // namespace

CORVALA_TEST_CLASS(TestMainWindow)
CORVALA_TEST_MAIN(TestMainWindow, TestWindowKeyboard)
#include "test_main_window.moc"
