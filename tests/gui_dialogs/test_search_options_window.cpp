// The search options window over the program-long choice: what it shows
// when it opens, the group buttons, OK and Cancel, and several windows
// sharing one choice.
#include "core/selection/search_options.h"
#include "gui/selection/search_options_window.h"
#include "support/screenshots.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace corvala;

namespace {

// The genres run from 1081 to 1097, so kWar and kRealityShow are the two ends of that range and
// kDrama lies inside it. kUsa and kKorea are regions, k1080p is a format.
constexpr int kUsa = 1098, kKorea = 1102, kDrama = 1088, kWar = 1081, kRealityShow = 1097, k1080p = 1077;
constexpr int kRegion = SearchOptionChoice::kRegionGroup, kGenre = SearchOptionChoice::kGenreGroup,
              kFormat = SearchOptionChoice::kFormatGroup;

// The ids come in the order of boxes(), and QList comparison depends on order. Expected lists must
// follow it: 1098, 1088, 1077 for a region, a genre and a format, which is not numeric order.
QList<int> checkedIn(const SearchOptionChoice &choice)
{
    QList<int> ids;
    for (const SearchOptionBox &b : SearchOptionChoice::boxes())
        if (choice.isChecked(b.id))
            ids << b.id;
    return ids;
}

// Both ends are included, which gives 17 ids.
QList<int> genreIds()
{
    QList<int> ids;
    for (int id = 1081; id <= 1097; ++id)
        ids << id;
    return ids;
}

} // namespace

// The windows are created with new because closing destroys them, so a test must not touch one
// after that. A QPointer turns null on the deletion, which arrives through the event loop, and
// QTRY_VERIFY keeps that loop running while it waits. Each test has its own choice, so no ticks
// leak from one to the next.
class TestSearchOptionsWindow : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheChoice()
    {
        SearchOptionChoice choice;
        choice.setChecked(kUsa, true);
        // Starting from an empty choice, one toggle ticks every format.
        choice.toggleGroup(kFormat);
        auto *w = new CSearchOptionDlg(choice, {});
        QPointer<CSearchOptionDlg> guard(w);
        w->showAndRaise();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), QStringLiteral("搜索过滤选项设置"));
        QVERIFY(!w->isModal());
        QVERIFY(w->isWindow());
        QCOMPARE(w->parentWidget(), nullptr);
        for (const SearchOptionBox &b : SearchOptionChoice::boxes()) {
            // Checked first because the next lines dereference the pointer.
            QVERIFY(w->checkBox(b.id));
            QCOMPARE(w->checkBox(b.id)->text(), b.caption);
            // With the setup above, a box is expected ticked if it is 1098 or belongs to the
            // format group, and blank otherwise.
            QCOMPARE(w->checkBox(b.id)->isChecked(), b.id == kUsa || b.groupButton == kFormat);
        }
        // The caption tells what the next press will do: select all for a group not switched on,
        // select none for one that is. The single region tick does not change the region button.
        QCOMPARE(w->groupButton(kRegion)->text(), QStringLiteral("全选"));
        QCOMPARE(w->groupButton(kGenre)->text(), QStringLiteral("全选"));
        QCOMPARE(w->groupButton(kFormat)->text(), QStringLiteral("不选"));
        QVERIFY(w->okButton()->isDefault());
        // Closing destroys the window.
        w->close();
        QTRY_VERIFY(guard.isNull());
    }

    void okTransfersAndConfirms()
    {
        SearchOptionChoice choice;
        QList<QList<int>> seen;
        // The callback reads the choice at the moment it is called. Were the ticks copied
        // afterwards, the recorded list would be empty. Keeping a list per call also shows how
        // often it ran.
        auto *w = new CSearchOptionDlg(choice, [&] { seen << checkedIn(choice); });
        QPointer<CSearchOptionDlg> guard(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (int id : {kUsa, kDrama, k1080p})
            QTest::mouseClick(w->checkBox(id), Qt::LeftButton);
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        // The core saw the ticked boxes when it was called, once.
        QCOMPARE(seen, (QList<QList<int>>{{kUsa, kDrama, k1080p}}));
        QTRY_VERIFY(guard.isNull());
    }

    // A group button writes to the shared choice at once, without waiting for OK, and updates the
    // boxes and its own caption with it.
    void groupButtonFlipsItsGroup()
    {
        SearchOptionChoice choice;
        auto *w = new CSearchOptionDlg(choice, {});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(w->groupButton(kGenre), Qt::LeftButton);
        QCOMPARE(checkedIn(choice), genreIds());
        for (int id : genreIds())
            QVERIFY(w->checkBox(id)->isChecked());
        QCOMPARE(w->groupButton(kGenre)->text(), QStringLiteral("不选"));
        QCOMPARE(w->groupButton(kRegion)->text(), QStringLiteral("全选"));
        // A genre unticked by hand and the button again: all of them clear.
        QTest::mouseClick(w->checkBox(kWar), Qt::LeftButton);
        // Sixteen of the seventeen genres are ticked at this point, and the press clears them
        // rather than completing the group.
        QTest::mouseClick(w->groupButton(kGenre), Qt::LeftButton);
        QVERIFY(checkedIn(choice).isEmpty());
        for (int id : genreIds())
            QVERIFY(!w->checkBox(id)->isChecked());
        QCOMPARE(w->groupButton(kGenre)->text(), QStringLiteral("全选"));
        w->close();
    }

    void groupButtonKeepsOtherGroupsTicks()
    {
        // A region ticked by hand survives pressing the genre group's button:
        // the user has not confirmed it yet, but he has not undone it either.
        SearchOptionChoice choice;
        auto *w = new CSearchOptionDlg(choice, {});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(w->checkBox(kKorea), Qt::LeftButton);
        QTest::mouseClick(w->groupButton(kGenre), Qt::LeftButton);
        // The choice does not hold this tick yet, so reloading all the boxes from it after the
        // group press would have lost it.
        QVERIFY(w->checkBox(kKorea)->isChecked());
        // The last id of the genre range, which shows that the press did take effect.
        QVERIFY(w->checkBox(kRealityShow)->isChecked());
        QVERIFY(!choice.isChecked(kKorea)); // not before OK
        w->close();
    }

    // The button and the Esc key are separate routes that must end in the same state.
    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << QStringLiteral("button");
        QTest::newRow("esc") << QStringLiteral("esc");
    }

    void cancel()
    {
        // Cancel drops the single ticks but keeps what a group button did.
        QFETCH(QString, how);
        SearchOptionChoice choice;
        int confirmed = 0;
        auto *w = new CSearchOptionDlg(choice, [&] { ++confirmed; });
        QPointer<CSearchOptionDlg> guard(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(w->checkBox(kUsa), Qt::LeftButton);
        // The group press comes after the hand-made tick, so at cancel time the choice holds the
        // formats but not the region.
        QTest::mouseClick(w->groupButton(kFormat), Qt::LeftButton);
        if (how == QLatin1String("esc"))
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
        // Waiting for the deletion first means that a confirmation sent while closing would also
        // be counted.
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(confirmed, 0);
        QVERIFY(!choice.isChecked(kUsa));
        QVERIFY(choice.groupFlag(kFormat));

        // A second window over the same choice shows what survived. It is never shown, so its
        // boxes have their state from construction alone.
        auto *again = new CSearchOptionDlg(choice, {});
        QVERIFY(!again->checkBox(kUsa)->isChecked());
        QVERIFY(again->checkBox(k1080p)->isChecked());
        QCOMPARE(again->groupButton(kFormat)->text(), QStringLiteral("不选"));
        // It was never closed, so it has to be deleted by hand.
        delete again;
    }

    // Both windows are filled from an empty choice before either is used, so neither knows of the
    // other's ticks.
    void twoWindowsShareOneChoice()
    {
        SearchOptionChoice choice;
        auto *first = new CSearchOptionDlg(choice, {});
        auto *second = new CSearchOptionDlg(choice, {});
        first->show();
        second->show();
        QVERIFY(first != second);
        QTest::mouseClick(first->checkBox(kUsa), Qt::LeftButton);
        QTest::mouseClick(first->okButton(), Qt::LeftButton);
        QVERIFY(choice.isChecked(kUsa));
        // The other window is independent: OK there writes its own boxes.
        QVERIFY(second->isVisible());
        QTest::mouseClick(second->checkBox(kDrama), Qt::LeftButton);
        QTest::mouseClick(second->okButton(), Qt::LeftButton);
        // The second window's region box was still blank, so its OK removed the tick the first had
        // stored. The last OK wins; the two sets are not merged.
        QCOMPARE(checkedIn(choice), (QList<int>{kDrama}));
    }

    // The choice and the owner are held by unique_ptr so that the test can end their lives while
    // the window is still open.
    void closesWhenItsOwnerGoes()
    {
        auto choice = std::make_unique<SearchOptionChoice>();
        auto owner = std::make_unique<QObject>();
        int confirmed = 0;
        auto *w = new CSearchOptionDlg(
            *choice, [&] { ++confirmed; }, owner.get());
        QPointer<CSearchOptionDlg> guard(w);
        w->show();
        // The owner goes first, since its destruction is what tells the window to let go of the
        // choice, which must be alive until then. The window itself outlasts both for a moment:
        // the click below still reaches it.
        owner.reset();
        choice.reset();
        // The window no longer touches the choice, and goes away.
        QTest::mouseClick(w->checkBox(kUsa), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
        // Losing the owner is not a confirmation, so the callback stays silent.
        QCOMPARE(confirmed, 0);
    }

    void nothingClippedAndScreenshot()
    {
        SearchOptionChoice choice;
        choice.setChecked(kUsa, true);
        choice.setChecked(kDrama, true);
        choice.toggleGroup(kFormat);
        auto *w = new CSearchOptionDlg(choice, {});
        w->showAndRaise();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A width below the size hint would cut the caption off. The caption is printed on failure
        // to tell which box it was.
        for (QCheckBox *b : w->findChildren<QCheckBox *>())
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        for (QPushButton *b : w->findChildren<QPushButton *>())
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        // One frame each for region, genre and format.
        QCOMPARE(w->findChildren<QGroupBox *>().size(), 3);
        QVERIFY(testing::saveScreenshot(*w, QStringLiteral("search-options.png")));
        w->close();
    }
};

CORVALA_TEST_CLASS(TestSearchOptionsWindow)

#include "test_search_options_window.moc"
