// The window for a customer who uses the keyboard alone or a screen reader:
// what each control is called, where Tab goes, the keys that reach the
// keyword edit, and a whole order placed with key events only.
#include "support/test_runner.h"
#include "window_fixture.h"

#include "gui/mainwindow/main_template.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace corvala;
using namespace corvala::testing;

class TestWindowKeyboard : public QObject {
    Q_OBJECT

private:
    ShopdRunner m_shop;
    std::unique_ptr<WindowRun> m_run; // one started window for the checks that change nothing

    // The template control that holds the focus (0 for none).
    static int focusedControl(const WindowRun &run)
    {
        const QWidget *focus = QApplication::focusWidget();
        for (const ControlSpec &spec : main_template::controls()) {
            const QWidget *w = run.window->control(spec.id);
            if (focus && w && (focus == w || w->isAncestorOf(focus)))
                return spec.id;
        }
        return 0;
    }
    // Presses a key where the focus is, as a keyboard does.
    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus, "nothing has the focus");
        QTest::keyClick(focus, Qt::Key(key), mods);
    }
    static void type(const QString &text)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus, "nothing has the focus");
        QTest::keyClicks(focus, text);
    }
    // Tabs forward until the control has the focus; false when it never comes.
    static bool tabTo(const WindowRun &run, int id)
    {
        for (int i = 0; i < 60 && focusedControl(run) != id; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                return false;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return focusedControl(run) == id;
    }
    static bool activate(WindowRun &run)
    {
        run.window->activateWindow();
        return QTest::qWaitForWindowActive(run.window.get());
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_shop.start(&error), qPrintable(error));
        m_run = std::make_unique<WindowRun>(m_shop.baseUrl());
        QVERIFY(m_run->startAndWait());
        QVERIFY(activate(*m_run));
        m_run->settle();
    }

    void cleanupTestCase() { m_run.reset(); }

    void firstFocusIsTheFilmList()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        QVERIFY(activate(run));
        run.settle();
        QCOMPARE(focusedControl(run), ctl::FilmList);
    }

    void controlsAreNamed_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");

        const auto row = [](const char *tag, int id, const char16_t *name, QAccessible::Role role) {
            QTest::newRow(tag) << id << QString::fromUtf16(name) << int(role);
        };
        row("filter", ctl::FilterCombo, u"过滤条件", QAccessible::ComboBox);
        row("keyword", ctl::KeywordEdit, u"关键词", QAccessible::EditableText);
        row("card", ctl::CardNumber, u"卡号", QAccessible::EditableText);
        row("password", ctl::Password, u"密码", QAccessible::EditableText);
        row("name", ctl::BuyerName, u"姓名", QAccessible::EditableText);
        row("telephone", ctl::BuyerTel, u"电话", QAccessible::EditableText);
        row("address", ctl::BuyerAddress, u"地址", QAccessible::EditableText);
        row("remark", ctl::Remark, u"备注", QAccessible::EditableText);
        row("disk count", ctl::DiskCountCombo, u"硬盘个数", QAccessible::ComboBox);
        row("disk size", ctl::DiskSizeCombo, u"硬盘容量", QAccessible::ComboBox);
        row("film list", ctl::FilmList, u"影片列表", QAccessible::Table);
        row("related list", ctl::RelatedList, u"您可能还会喜欢下列影片", QAccessible::Table);
        row("history list", ctl::HistoryList, u"历史定单", QAccessible::Table);
        row("capacity gauge", ctl::CapacityGauge, u"已选容量", QAccessible::ProgressBar);
        row("card gauge", ctl::CardGauge, u"卡内容量", QAccessible::ProgressBar);
        row("capacity band", ctl::CapacityBand, u"实际容量", QAccessible::ProgressBar);
        row("button by caption", ctl::SubmitButton, u"提交订单", QAccessible::Button);
        row("switch by caption", ctl::ShowPlot, u"显示剧情", QAccessible::CheckBox);
    }

    void controlsAreNamed()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(int, role);
        QWidget *w = m_run->window->control(id);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // A combo reads its text as its name on Linux; the name is on the
            // combo and on the edit inside it, which has the focus.
            QCOMPARE(combo->accessibleName(), name);
            QAccessibleInterface *edit = QAccessible::queryAccessibleInterface(combo->lineEdit());
            QVERIFY(edit);
            QCOMPARE(edit->text(QAccessible::Name), name);
        } else {
            QCOMPARE(iface->text(QAccessible::Name), name);
        }
    }

    void labelledControlsNameTheirLabel()
    {
        // A screen reader also finds the label through the relation.
        QAccessibleInterface *edit = QAccessible::queryAccessibleInterface(m_run->window->control(ctl::CardNumber));
        QVERIFY(edit);
        bool labelled = false;
        for (const auto &[other, relation] : edit->relations(QAccessible::Label))
            labelled |= other->object() == m_run->window->control(ctl::CardNumberLabel);
        QVERIFY(labelled);
    }

    void gaugesAndStatusBarAreRead()
    {
        MainState &s = m_run->state();
        QAccessibleInterface *gauge = QAccessible::queryAccessibleInterface(m_run->window->control(ctl::CapacityGauge));
        QVERIFY(gauge);
        const QString total = s.selectionView().totalText;
        QVERIFY(total.endsWith(QLatin1Char('G')));
        QCOMPARE(gauge->text(QAccessible::Value), total);
        QVERIFY(gauge->textInterface());
        QCOMPARE(gauge->textInterface()->text(0, -1), total);
        QVERIFY(gauge->state().readOnly);
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(m_run->window->control(ctl::CardGauge));
        QCOMPARE(card->text(QAccessible::Value), s.controls().gauge(ctl::CardGauge).caption);
        // The related-films band has no label: it reads as its text.
        QAccessibleInterface *band = QAccessible::queryAccessibleInterface(m_run->window->control(ctl::RelatedBand));
        QCOMPARE(int(band->role()), int(QAccessible::StaticText));
        QCOMPARE(band->text(QAccessible::Name), QStringLiteral("您可能还会喜欢下列影片"));

        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(m_run->window->statusBar());
        QVERIFY(bar);
        QCOMPARE(int(bar->role()), int(QAccessible::StatusBar));
        const QString said = bar->text(QAccessible::Name);
        QVERIFY2(said.contains(QStringLiteral("客户选片")) && said.contains(QStringLiteral("全部影片")),
                 qPrintable(said));
    }

    void tabWalksTheReadingOrder()
    {
        WindowRun &run = *m_run;
        QVERIFY(activate(run));
        run.ctl<QComboBox>(ctl::FilterCombo)->setFocus(Qt::OtherFocusReason);
        // What a keyboard can reach: every listed control now shown and enabled.
        QList<int> expected;
        // Of a group of radio buttons Tab stops at the checked one only (the
        // arrows move inside the group).
        for (int id : main_template::tabOrder()) {
            const QWidget *w = run.window->control(id);
            const auto *radio = qobject_cast<const QRadioButton *>(w);
            if (w && w->isVisible() && w->isEnabled() && (!radio || radio->isChecked()))
                expected << id;
        }
        // The search row, then the film list, in reading order.
        const QList<int> searchRow{ctl::FilterCombo,   ctl::ShowWatched, ctl::ShowRelated,
                                   ctl::ShowPlot,      ctl::KeywordEdit, ctl::SearchButton,
                                   ctl::OptionsButton, ctl::HelpButton,  ctl::FilmList};
        QCOMPARE(expected.mid(0, searchRow.size()), searchRow);
        QVERIFY(expected.indexOf(ctl::BuyerName) < expected.indexOf(ctl::SubmitButton));
        QVERIFY(expected.indexOf(ctl::SubmitButton) < expected.indexOf(ctl::CardNumber));

        QList<int> forward;
        for (int i = 0; i < expected.size(); ++i) {
            forward << focusedControl(run);
            press(Qt::Key_Tab);
        }
        QCOMPARE(forward, expected);
        // Round the window and back.
        QCOMPARE(focusedControl(run), ctl::FilterCombo);
        QList<int> backward;
        for (int i = 0; i < expected.size(); ++i) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            backward.prepend(focusedControl(run));
        }
        QCOMPARE(backward, expected);
    }

    void everyKeyboardControlIsInTheTabOrder()
    {
        // A control added to the window without an entry in the tab order
        // would be reachable in creation order only: it must be listed.
        const auto listed = main_template::tabOrder();
        for (const ControlSpec &spec : main_template::controls()) {
            const QWidget *w = m_run->window->control(spec.id);
            // The toolkit takes Tab off the radio buttons of a group that are
            // not checked, and puts it back when they are.
            const bool takesTab =
                w && ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus || qobject_cast<const QRadioButton *>(w));
            const bool inOrder = std::find(listed.begin(), listed.end(), spec.id) != listed.end();
            QVERIFY2(
                takesTab == inOrder,
                qPrintable(
                    QStringLiteral("control %1, focus policy %2").arg(spec.id).arg(int(w ? w->focusPolicy() : 0))));
        }
    }

    void findKeysSelectTheKeyword_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("from");
        QTest::newRow("Ctrl+F from the film list") << int(Qt::Key_F) << int(Qt::ControlModifier) << ctl::FilmList;
        QTest::newRow("F3 from the film list") << int(Qt::Key_F3) << int(Qt::NoModifier) << ctl::FilmList;
        QTest::newRow("Ctrl+F from a buyer field") << int(Qt::Key_F) << int(Qt::ControlModifier) << ctl::BuyerTel;
        QTest::newRow("F3 from the keyword itself") << int(Qt::Key_F3) << int(Qt::NoModifier) << ctl::KeywordEdit;
    }

    void findKeysSelectTheKeyword()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, from);
        WindowRun &run = *m_run;
        QVERIFY(activate(run));
        auto *keyword = run.ctl<QLineEdit>(ctl::KeywordEdit);
        keyword->setText(QStringLiteral("盗梦空间"));
        keyword->deselect();
        run.window->control(from)->setFocus(Qt::OtherFocusReason);
        run.settle();
        press(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(focusedControl(run), ctl::KeywordEdit);
        QCOMPARE(keyword->selectedText(), QStringLiteral("盗梦空间"));
        // Typing replaces the old keyword; the window is still open.
        type(QStringLiteral("abc"));
        QCOMPARE(keyword->text(), QStringLiteral("abc"));
        QVERIFY(!run.window->isClosing());
        keyword->clear();
    }

    void orderWithTheKeyboardAlone()
    {
        WindowRun run(m_shop.baseUrl());
        QVERIFY(run.startAndWait());
        QVERIFY(activate(run));
        run.settle();
        QVERIFY(m_shop.clearRequests());
        MainState &s = run.state();
        QCOMPARE(focusedControl(run), ctl::FilmList);

        // Log in: card number, password, Enter.
        QVERIFY(tabTo(run, ctl::CardNumber));
        type(QStringLiteral("80001003"));
        press(Qt::Key_Tab);
        QCOMPARE(focusedControl(run), ctl::Password);
        type(QStringLiteral("80001003"));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(s.login().loggedIn, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(run.window->workers().runningCount(), 0, 20000);
        run.settle();

        // Related films would fold the panel away at every row the arrows
        // reach; the switch goes off first, with Space.
        QVERIFY(tabTo(run, ctl::ShowRelated));
        press(Qt::Key_Space);
        run.settle();
        QCOMPARE(s.data().showRelated, 0);

        // Tick two films: down to a row, Space, down again, Space.
        QVERIFY(tabTo(run, ctl::FilmList));
        press(Qt::Key_Home);
        run.settle();
        QList<int> ticked;
        for (int i = 0; i < 2; ++i) {
            if (i > 0)
                press(Qt::Key_Down);
            run.settle();
            const int row = s.filmList().FocusRow();
            QVERIFY(row >= 0);
            quint32 id = 0;
            QVERIFY(s.filmList().GetItemData(row, &id));
            QVERIFY(!s.draft().selected.count(int(id)));
            // Space on a film the tick rule takes adds it to the order.
            press(Qt::Key_Space);
            run.settle();
            QVERIFY(s.draft().selected.count(int(id)));
            ticked << int(id);
        }
        QCOMPARE(int(s.draft().selected.size()), 2);

        QVERIFY(run.window->control(ctl::BuyerName)->isVisible());

        // The buyer's details, then the submit button by Space.
        QVERIFY(tabTo(run, ctl::BuyerName));
        type(QStringLiteral("Zhang San"));
        press(Qt::Key_Tab);
        QCOMPARE(focusedControl(run), ctl::BuyerTel);
        type(QStringLiteral("13800000000"));
        press(Qt::Key_Tab);
        QCOMPARE(focusedControl(run), ctl::BuyerAddress);
        type(QStringLiteral("Haidian, Beijing"));
        QVERIFY(tabTo(run, ctl::SubmitButton));
        run.messages.clear();
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(s.browsing().active, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(run.window->workers().runningCount(), 0, 20000);
        run.settle();

        const QList<ShopdRequest> posted = m_shop.requests(QStringLiteral("/tool/order_submit.php"));
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().formValue(QStringLiteral("name")), QStringLiteral("Zhang San"));
        QCOMPARE(posted.first().formValue(QStringLiteral("tel")), QStringLiteral("13800000000"));
        QCOMPARE(posted.first().formValue(QStringLiteral("addre")), QStringLiteral("Haidian, Beijing"));
        QStringList films = posted.first().formValue(QStringLiteral("select_yp")).split(QLatin1Char(','));
        films.sort();
        QStringList expectedFilms{QString::number(ticked[0]), QString::number(ticked[1])};
        expectedFilms.sort();
        QCOMPARE(films, expectedFilms);
        bool success = false;
        for (const ShownMessage &m : run.messages)
            success |= m.caption == QStringLiteral("【恭喜】提交定单成功!");
        QVERIFY(success);
        QVERIFY(s.historyList().GetItemCount() >= 1);
    }
};

CORVALA_TEST_CLASS(TestWindowKeyboard)

#include "test_keyboard.moc"
