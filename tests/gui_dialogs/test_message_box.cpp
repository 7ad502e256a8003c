// Message boxes: what the user sees (caption, text with its line feeds,
// Chinese button captions) and what the answer means to the core.
#include "gui/common/app_icon.h"
#include "gui/common/message_box.h"
#include "support/screenshots.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace corvala;

namespace {

// The order of buttons depends on the platform's style, so the captions are sorted. Expected lists
// must be in the same code point order: 否 comes before 是.
QStringList buttonTexts(const QMessageBox &box)
{
    QStringList texts;
    for (QAbstractButton *b : box.buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

} // namespace

class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    // The button sets travel through the table as int and are cast back in the test. The texts
    // include leading and trailing line feeds, which must arrive unchanged.
    void hookSeesTheBox_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("ok with line feeds") << QStringLiteral("【温馨提示】请及时充值")
                                            << QStringLiteral("\n具体充值步骤,可以参照以下页面，或联系本站客服!\n")
                                            << int(MessageButtons::Ok) << QStringList{QStringLiteral("确定")};
        QTest::newRow("empty caption") << QString() << QStringLiteral("会员支付成功！") << int(MessageButtons::Ok)
                                       << QStringList{QStringLiteral("确定")};
        QTest::newRow("yes no") << QStringLiteral("【温馨提示】") << QStringLiteral("确定要退出吗？")
                                << int(MessageButtons::YesNo)
                                << QStringList{QStringLiteral("否"), QStringLiteral("是")};
        // Text that looks like markup must be shown letter by letter; read as rich text, the tags
        // and the "&" would disappear from what the user sees.
        QTest::newRow("markup stays text")
            << QStringLiteral("【错误】会员支付失败！") << QStringLiteral("<b>余额不足</b> & 3 < 4")
            << int(MessageButtons::Ok) << QStringList{QStringLiteral("确定")};
    }

    void hookSeesTheBox()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        QWidget owner;
        QtMessageBox boxes(&owner);
        int seen = 0;
        QString seenCaption, seenText;
        QStringList seenButtons;
        QWidget *seenParent = nullptr;
        // Starts on a value that the box must not have, so the check on PlainText can't pass
        // unless the hook really read it.
        Qt::TextFormat seenFormat = Qt::AutoText;
        // The hook runs inside ask() in place of the modal loop. It copies what it needs, and the
        // checks wait until ask() has returned.
        boxes.setAnswerHook([&](QMessageBox &box) {
            ++seen;
            seenCaption = box.windowTitle();
            seenText = box.text();
            seenButtons = buttonTexts(box);
            seenParent = box.parentWidget();
            seenFormat = box.textFormat();
            // Yes is answered for both kinds of box. For an OK box ask() must turn it into Ok,
            // which the last check expects.
            return MessageAnswer::Yes;
        });
        const MessageAnswer answer = boxes.ask(caption, text, MessageButtons(buttons));
        QCOMPARE(seen, 1);
        QCOMPARE(seenCaption, caption);
        QCOMPARE(seenText, text);
        QCOMPARE(seenButtons, captions);
        QCOMPARE(seenParent, &owner);
        QCOMPARE(seenFormat, Qt::PlainText);
        QCOMPARE(answer, MessageButtons(buttons) == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Yes);
    }

    void answerOfAnOkBoxIsAlwaysOk()
    {
        // A hook that answers No to an OK box cannot make the core believe
        // the user refused something: an OK box has nothing to refuse.
        QtMessageBox boxes;
        boxes.setAnswerHook([](QMessageBox &) { return MessageAnswer::No; });
        // Called without a third argument, so this also fixes that the default is an OK box.
        QCOMPARE(boxes.ask(QStringLiteral("x"), QStringLiteral("y")), MessageAnswer::Ok);
        boxes.setAnswerHook([](QMessageBox &) { return MessageAnswer::No; });
        QCOMPARE(boxes.ask(QStringLiteral("x"), QStringLiteral("y"), MessageButtons::YesNo), MessageAnswer::No);
    }

    // "press" is a button caption, or "esc" or "enter" for the key. Closing an OK box with Esc
    // still counts as Ok, while on a yes/no box Esc must mean No and Enter Yes.
    void realBoxAnswers_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok button") << int(MessageButtons::Ok) << QStringLiteral("确定") << int(MessageAnswer::Ok);
        QTest::newRow("ok by esc") << int(MessageButtons::Ok) << QStringLiteral("esc") << int(MessageAnswer::Ok);
        QTest::newRow("yes") << int(MessageButtons::YesNo) << QStringLiteral("是") << int(MessageAnswer::Yes);
        QTest::newRow("no") << int(MessageButtons::YesNo) << QStringLiteral("否") << int(MessageAnswer::No);
        QTest::newRow("esc is no") << int(MessageButtons::YesNo) << QStringLiteral("esc") << int(MessageAnswer::No);
        QTest::newRow("enter is yes") << int(MessageButtons::YesNo) << QStringLiteral("enter")
                                      << int(MessageAnswer::Yes);
    }

    void realBoxAnswers()
    {
        // Without a hook the box really runs modally; the user's press is
        // played from a timer inside its event loop.
        QFETCH(int, buttons);
        QFETCH(QString, press);
        QFETCH(int, answer);
        QWidget owner;
        owner.show();
        QtMessageBox boxes(&owner);
        bool pressed = false;
        // The timer can't fire before an event loop runs, and the first one to run is the box's
        // own inside ask(). The captured locals outlive it, since ask() returns only after the box
        // is closed.
        QTimer::singleShot(0, [&] {
            // The box is made inside ask() and not handed out, so the active modal widget is the
            // way to reach it.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (press == QLatin1String("esc")) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (press == QLatin1String("enter")) {
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                // The button is found by the caption the user reads, so a caption attached to the
                // wrong answer would fail the test.
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == press)
                        b->click();
            }
            pressed = true;
        });
        const MessageAnswer got = boxes.ask(QStringLiteral("标题"), QStringLiteral("内容"), MessageButtons(buttons));
        // Checked before the answer: it proves that the press was played and the box did not
        // return by itself.
        QVERIFY(pressed);
        QCOMPARE(int(got), answer);
    }

    void screenshot()
    {
        QWidget owner;
        owner.resize(300, 200);
        owner.show();
        // build() makes the box without running it, so the test can look at it while it is open.
        // The pointer is declared after the owner and deletes the box first; the owner, as its
        // parent, would otherwise delete it too.
        std::unique_ptr<QMessageBox> box(QtMessageBox::build(
            QStringLiteral("【温馨提示】请及时充值"),
            QStringLiteral("\n具体充值步骤,可以参照以下页面，或联系本站客服!\n"), MessageButtons::YesNo, &owner));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // The text, line feeds and all, must fit: the label shows three lines.
        QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // The text begins and ends with a line feed, so an empty line, the sentence and another
        // empty line make three.
        QVERIFY(label->height() >= 3 * label->fontMetrics().lineSpacing());
        // Wide enough for the whole sentence on one line, so it isn't wrapped or clipped.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(
                                      QStringLiteral("具体充值步骤,可以参照以下页面，或联系本站客服!")));
        QVERIFY(testing::saveScreenshot(*box, QStringLiteral("message-box.png")));
    }

    // "shownTitle" is what the title bar will read, which differs from the caption when that is
    // empty. In both rows it is longer than the message, so a box sized by its message alone would
    // be too narrow.
    void titleFitsTheBox_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shownTitle");
        const QString longCaption = QStringLiteral("【错误】会员支付失败！会员支付失败！");
        QTest::newRow("long caption over a short text") << longCaption << longCaption;
        // Without a caption the window system titles the box with the
        // program's name ("会员登录成功！" has none).
        QTest::newRow("no caption") << QString()
                                    << QStringLiteral(
                                           "a program named at quite some length, far longer than its message");
    }

    void titleFitsTheBox()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shownTitle);
        const QString savedName = QCoreApplication::applicationName();
        // The long name is in place only while the box is built, so build() has to work out the
        // width for it. It is restored before any check, because a failing check leaves the
        // function and the other tests would run under the wrong name.
        QCoreApplication::setApplicationName(
            QStringLiteral("a program named at quite some length, far longer than its message"));
        std::unique_ptr<QMessageBox> box(
            QtMessageBox::build(caption, QStringLiteral("余额不足"), MessageButtons::Ok, nullptr));
        QCoreApplication::setApplicationName(savedName);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // The font Qt uses for the title bars of its inner windows, taken here to measure the
        // title.
        const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
        // The title must fit with 64 pixels to spare, as a title bar also holds more than its
        // text.
        QVERIFY2(box->width() >= fm.horizontalAdvance(shownTitle) + 64,
                 qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(fm.horizontalAdvance(shownTitle))));
    }

    void appIconHasEverySize()
    {
        const QIcon icon = appIcon();
        QVERIFY(!icon.isNull());
        // Each size is requested by itself and must come back exact, from the smallest in the list
        // to the largest.
        for (const int size : {16, 32, 48, 256}) {
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn, not empty: the centre is opaque and the corners clear.
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
            // A transparent corner shows that the shape is drawn on a clear ground and not on a
            // filled square.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        }
        // The window system learns the sizes it may pick from.
        QCOMPARE(icon.availableSizes().size(), 9);
        // The sizes are expected in rising order, with the largest last.
        QCOMPARE(icon.availableSizes().last(), QSize(256, 256));
        // At twice the scale the icon is drawn at twice the pixels, not
        // scaled up.
        const QPixmap sharp = icon.pixmap(QSize(32, 32), 2.0);
        // 32 units at a ratio of 2.0 make 64 pixels, while the size the layout sees stays 32.
        QCOMPARE(sharp.size(), QSize(64, 64));
        QCOMPARE(sharp.deviceIndependentSize(), QSizeF(32, 32));
        // Any size, not only the listed ones; a greyed form for disabled use.
        QCOMPARE(icon.pixmap(100, 100).size(), QSize(100, 100));
        const QImage disabled = icon.pixmap(QSize(48, 48), QIcon::Disabled).toImage();
        const QImage normal = icon.pixmap(48, 48).toImage();
        QCOMPARE(disabled.size(), QSize(48, 48));
        // The disabled picture must differ from the normal one at the same size, or a disabled
        // control would look usable.
        QVERIFY(disabled != normal);
        QVERIFY(icon.pixmap(256, 256).save(testing::screenshotDir() + QStringLiteral("/app-icon.png")));
    }
};

CORVALA_TEST_CLASS(TestMessageBox)

#include "test_message_box.moc"
