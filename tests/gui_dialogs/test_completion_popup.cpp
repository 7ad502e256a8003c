// The keyword edit's suggestion drop-down: what it offers while the user
// types, the keys that open, move, take and close it, and that the edit keeps
// the focus and its text throughout.
#include "core/listviews/custom_auto_complete.h"
#include "gui/listviews/completion_popup.h"
#include "support/screenshots.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace corvala;

namespace {

// The window around the edit; counts the keys that get past the edit, which
// in the main window would search (Enter) or close the window (Esc).
class KeyCountingWindow : public QWidget {
public:
    QList<int> keys;

protected:
    // A key event that the edit ignores travels on to its parent widget, which is how it gets
    // here. The base class is not called, so the event stays accepted and ends here.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// Chinese arrives through the input method: a commit of the composed text.
void typeText(QLineEdit *edit, const QString &text)
{
    // The loop goes by UTF-16 unit and sends each one separately, so the popup reacts after every
    // character as it would to real typing. The text must stay within the basic plane, since a
    // surrogate pair would be committed in two halves.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(edit, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(edit, &commit);
        }
    }
}

// Members are destroyed in reverse order, so the window and the edit inside it go before the list
// that the popup was given. The edit and the button belong to the window as its children.
struct Fixture {
    CCustomAutoComplete list;
    KeyCountingWindow window;
    QLineEdit *edit;
    QPushButton *other;
    CompletionPopup *popup;

    Fixture()
    {
        // The expected suggestions in the tests follow this order of adding. Three titles start
        // with "av" in differing case, three start with 阿, and "Forrest Gump" has a second word
        // that must not match.
        for (const char *title : {"阿甘正传", "Forrest Gump", "阿凡达", "Avatar", "Avatar: The Way of Water",
                                  "avalanche", "盗梦空间", "Inception", "阿拉丁", "Aladdin"})
            list.AddString(QString::fromUtf8(title));
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        other = new QPushButton(QStringLiteral("搜索"), &window);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addStretch();
        window.resize(320, 240);
        popup = new CompletionPopup(edit, list);
    }

    // Returns false when the window is not exposed or the edit gets no focus in time. A widget has
    // keyboard focus only in the active window, and activation may arrive late, hence the explicit
    // activation and the polling.
    bool showAndFocus()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        return QTest::qWaitFor([&] { return edit->hasFocus(); });
    }
};

} // namespace

class TestCompletionPopup : public QObject {
    Q_OBJECT

private slots:
    void suggestsWhileTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("latin prefix any case")
            << QStringLiteral("av") << QStringList{"Avatar", "Avatar: The Way of Water", "avalanche"};
        QTest::newRow("narrowed") << QStringLiteral("Avat") << QStringList{"Avatar", "Avatar: The Way of Water"};
        QTest::newRow("chinese") << QStringLiteral("阿") << QStringList{"阿甘正传", "阿凡达", "阿拉丁"};
        // "Gump" occurs in a title, but only as its second word, so nothing may be offered.
        QTest::newRow("only prefixes") << QStringLiteral("Gump") << QStringList{};
        QTest::newRow("nothing matches") << QStringLiteral("zz") << QStringList{};
    }

    void suggestsWhileTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        Fixture f;
        QVERIFY(f.showAndFocus());
        typeText(f.edit, typed);
        // With no match the popup must be closed, not open and empty.
        QCOMPARE(f.popup->isOpen(), !offered.isEmpty());
        if (!offered.isEmpty())
            QCOMPARE(f.popup->suggestions(), offered);
        // Typing went on in the edit all along.
        QCOMPARE(f.edit->text(), typed);
        QCOMPARE(QApplication::focusWidget(), f.edit);
        // No row is picked by typing alone; otherwise Enter would replace the typed text instead
        // of searching for it.
        QCOMPARE(f.popup->currentRow(), -1);
    }

    void typingOnRefinesAndEmptyCloses()
    {
        Fixture f;
        QVERIFY(f.showAndFocus());
        // The popup has to react to each key: "a" gives 4 Latin and 3 Chinese titles, and the
        // following "l" cuts the seven down to two.
        QTest::keyClicks(f.edit, QStringLiteral("a"));
        // Avatar, Avatar: ..., avalanche, Aladdin, and the three titles
        // whose pinyin begins with "a" (阿).
        QCOMPARE(f.popup->suggestions().size(), 7);
        QTest::keyClicks(f.edit, QStringLiteral("l"));
        QStringList narrowed = f.popup->suggestions();
        // Sorted because only the set of titles matters here. The order is by code point, so the
        // Latin title comes before the Chinese one.
        narrowed.sort();
        QCOMPARE(narrowed, (QStringList{"Aladdin", "阿拉丁"}));
        // Two backspaces undo "a" and "l"; an empty edit must close the list rather than offer
        // every title.
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        QVERIFY(!f.popup->isOpen());
        QVERIFY(f.edit->text().isEmpty());
    }

    // Each row types a text, which opens the list if anything matches, then presses the keys in
    // turn. The remaining columns describe the state after the last key.
    void keys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("text"); // the edit's text afterwards
        QTest::addColumn<bool>("open");
        QTest::addColumn<QList<int>>("passedOn"); // keys the window saw
        QTest::addColumn<int>("taken");           // suggestionTaken count
        const int down = Qt::Key_Down, up = Qt::Key_Up, enter = Qt::Key_Return, esc = Qt::Key_Escape;
        // Typing has already opened the list, so Esc closes it first and the arrow key then meets
        // a closed list. Opening it must leave the text alone and pick nothing.
        QTest::newRow("down opens without picking")
            << "av" << QList<int>{esc, down} << "av" << true << QList<int>{} << 0;
        QTest::newRow("up opens too") << "av" << QList<int>{esc, up} << "av" << true << QList<int>{} << 0;
        // "av" offers three rows. The first Down goes from no row (-1) to row 0, the second to row
        // 1, which is what Enter takes.
        QTest::newRow("down down enter takes the second")
            << "av" << QList<int>{down, down, enter} << "Avatar: The Way of Water" << false << QList<int>{} << 1;
        QTest::newRow("up from nothing takes the last")
            << "av" << QList<int>{up, enter} << "avalanche" << false << QList<int>{} << 1;
        // Five Downs stop at row 2 and Up goes back to row 1. If the moves wrapped round, the
        // Downs would end on row 1 and Up on row 0, giving "Avatar" instead.
        QTest::newRow("moves stop at the ends") << "av" << QList<int>{down, down, down, down, down, up, enter}
                                                << "Avatar: The Way of Water" << false << QList<int>{} << 1;
        // An Enter that takes a suggestion is swallowed, but one without a pick must go on to the
        // window, so that a single press closes the list and searches.
        QTest::newRow("enter without pick closes and searches")
            << "av" << QList<int>{enter} << "av" << false << QList<int>{enter} << 0;
        QTest::newRow("esc closes the list only") << "av" << QList<int>{esc} << "av" << false << QList<int>{} << 0;
        // The first Esc is used up by closing the list; only the second may reach the window,
        // where it would close it.
        QTest::newRow("esc with list closed reaches window")
            << "av" << QList<int>{esc, esc} << "av" << false << QList<int>{esc} << 0;
        QTest::newRow("down with no match stays closed")
            << "zz" << QList<int>{down} << "zz" << false << QList<int>{} << 0;
    }

    void keys()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QString, text);
        QFETCH(bool, open);
        QFETCH(QList<int>, passedOn);
        QFETCH(int, taken);
        Fixture f;
        QVERIFY(f.showAndFocus());
        // The spy is connected before any typing, so a suggestion taken too early would be counted
        // as well.
        QSignalSpy spy(f.popup, &CompletionPopup::suggestionTaken);
        typeText(f.edit, typed);
        // The keys go to the edit, not to the popup, because the edit holds the focus; the popup
        // has to act on them from there.
        for (int key : keys)
            QTest::keyClick(f.edit, Qt::Key(key));
        QCOMPARE(f.edit->text(), text);
        QCOMPARE(f.popup->isOpen(), open);
        QCOMPARE(f.window.keys, passedOn);
        QCOMPARE(spy.count(), taken);
        // The signal carries the text that now stands in the edit. The check is skipped when
        // nothing was taken, as the spy then has no entry to read.
        if (taken)
            QCOMPARE(spy.at(0).at(0).toString(), text);
        QCOMPARE(QApplication::focusWidget(), f.edit);
    }

    void clickTakesSuggestion()
    {
        Fixture f;
        QVERIFY(f.showAndFocus());
        QSignalSpy spy(f.popup, &CompletionPopup::suggestionTaken);
        typeText(f.edit, QStringLiteral("阿"));
        QVERIFY(f.popup->isOpen());
        QListWidget *list = f.popup->listWidget();
        QVERIFY(f.popup->grab().save(testing::screenshotDir() + QStringLiteral("/completion-popup-chinese.png")));
        // visualItemRect answers in viewport coordinates, so the click is sent to the viewport and
        // not to the list widget itself. Item 1 is the second of the three titles with 阿.
        const QRect second = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(f.edit->text(), QStringLiteral("阿凡达"));
        QVERIFY(!f.popup->isOpen());
        QCOMPARE(spy.count(), 1);
        // A mouse click normally moves the focus to the clicked widget; here the edit must keep it
        // so that the user can type on.
        QCOMPARE(QApplication::focusWidget(), f.edit);
    }

    void leavingTheEditCloses()
    {
        Fixture f;
        QVERIFY(f.showAndFocus());
        QTest::keyClicks(f.edit, QStringLiteral("av"));
        QVERIFY(f.popup->isOpen());
        // The check follows without waiting, so the popup must close while the focus change itself
        // is being handled.
        f.other->setFocus();
        QVERIFY(!f.popup->isOpen());
        // Moving the window leaves no list hanging in the air.
        f.edit->setFocus();
        // The text is still "av", so Down alone brings the list back.
        QTest::keyClick(f.edit, Qt::Key_Down);
        QVERIFY(f.popup->isOpen());
        f.window.move(f.window.pos() + QPoint(30, 30));
        // The move may be reported only once events are processed, hence the retrying check.
        QTRY_VERIFY(!f.popup->isOpen());
    }

    void placedUnderTheEditAndScreenshot()
    {
        Fixture f;
        // These are added after the popup was built, so it has to look at the list's present
        // contents. With them "av" matches 33 titles, more than the visible rows.
        for (int i = 0; i < 30; ++i)
            f.list.AddString(QStringLiteral("Avengers %1").arg(i + 1));
        QVERIFY(f.showAndFocus());
        QTest::keyClicks(f.edit, QStringLiteral("av"));
        // Two Downs highlight the second row, so the picture shows a picked line.
        QTest::keyClick(f.edit, Qt::Key_Down);
        QTest::keyClick(f.edit, Qt::Key_Down);
        QVERIFY(f.popup->isOpen());
        // The point at y = height is the first pixel row below the edit, so the list touches the
        // edit without covering it.
        const QPoint editBottom = f.edit->mapToGlobal(QPoint(0, f.edit->height()));
        QCOMPARE(f.popup->geometry().topLeft(), editBottom);
        QVERIFY(f.popup->width() >= f.edit->width());
        // Twelve rows show; the rest scroll.
        QListWidget *list = f.popup->listWidget();
        QVERIFY(list->verticalScrollBar()->isVisible());
        const int row = list->visualItemRect(list->item(0)).height();
        // The height must be a whole number of rows, or the last visible one would be cut.
        QCOMPARE(list->viewport()->height(), CompletionPopup::kVisibleRows * row);
        // The window with the list over it, as the user sees them.
        QImage shot(f.window.size().expandedTo(
                        QSize(f.window.width(), f.popup->geometry().bottom() - f.window.geometry().top() + 4)),
                    QImage::Format_ARGB32);
        // The popup is a window of its own and would be missing from a grab of the main window.
        // The image is therefore made tall enough for both, with 4 pixels spare below the popup,
        // and the two grabs are painted into it.
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.drawImage(0, 0, f.window.grab().toImage());
        painter.drawImage(f.window.mapFromGlobal(f.popup->pos()), f.popup->grab().toImage());
        painter.end();
        QVERIFY(shot.save(testing::screenshotDir() + QStringLiteral("/completion-popup.png")));
    }
};

CORVALA_TEST_CLASS(TestCompletionPopup)

#include "test_completion_popup.moc"
