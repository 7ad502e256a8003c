// The change-password dialog on screen: with and without the old-password
// field, the refusals it shows and the fields it clears, what it hands back.
#include "core/common/password_digest.h"
#include "gui/common/message_box.h"
#include "gui/workflows/password_dialog.h"
#include "support/screenshots.h"
#include "support/test_runner.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace corvala;

namespace {

// Every dialog in these tests is built from this record, and the rows below depend on its values.
// Typing "oldpass1" matches the stored digest, while 580927 and 80012345 are the two new passwords
// that get refused with the default-password message.
CPwdDlg::Member member()
{
    return {passwordDigest(QStringLiteral("oldpass1")), QStringLiteral("580927"), QStringLiteral("80012345")};
}

// The texts of one message box, copied inside the answer hook so that they can be compared after
// the box has been answered.
struct Shown {
    QString caption;
    QString text;
};

} // namespace

// Qt Test runs each private slot as a test and feeds okButton and layoutFitsAndScreenshot from the
// _data slot of the same name. Each run builds its own dialog on the stack, after the QtMessageBox
// it is given, so the dialog is destroyed first.
class TestPasswordDialog : public QObject {
    Q_OBJECT

private slots:
    // An empty message sends okButton down its success branch. Otherwise focused names both the
    // field that must hold the focus and, through it, the fields that must have been cleared. The
    // six values of a row have to follow the column order, and the plain literals become QString
    // from UTF-8.
    void okButton_data()
    {
        QTest::addColumn<bool>("askOld");
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("confirmText");
        QTest::addColumn<QString>("message"); // empty: the dialog closes with OK
        QTest::addColumn<QString>("focused"); // the field to type again
        QTest::newRow("accepted") << true << "oldpass1"
                                  << "newpass9"
                                  << "newpass9"
                                  << ""
                                  << "";
        // The letters a to m make thirteen, one more than the longest length named in the refusal
        // text, and the row expects them to be taken.
        QTest::newRow("13 characters pass") << true << "oldpass1"
                                            << "abcdefghijklm"
                                            << "abcdefghijklm"
                                            << ""
                                            << "";
        // The new password and its confirmation are valid and equal, so the old password is the
        // one thing left to refuse. It differs from the right one in its last digit.
        QTest::newRow("wrong old password") << true << "oldpass2"
                                            << "newpass9"
                                            << "newpass9"
                                            << "原密码不符!"
                                            << "oldPassword";
        // Both entries have eight characters, so the length check cannot be what refuses them.
        QTest::newRow("confirmation differs") << true << "oldpass1"
                                              << "newpass9"
                                              << "newpass8"
                                              << "新密码两次输入不符!"
                                              << "newPassword";
        // Five characters, one below the stated six. The two entries match, which rules out the
        // confirmation message.
        QTest::newRow("too short") << true << "oldpass1"
                                   << "12345"
                                   << "12345"
                                   << "新密码太简单了，清输入6-12位数的密码!"
                                   << "newPassword";
        // The second value of member(). At six characters it is long enough, so the refusal must
        // come from the comparison with the default.
        QTest::newRow("default password") << true << "oldpass1"
                                          << "580927"
                                          << "580927"
                                          << "新密码不能等于缺省密码，请重新输入!"
                                          << "newPassword";
        // The third value of member(), refused with the same text as the default password.
        QTest::newRow("card number") << true << "oldpass1"
                                     << "80012345"
                                     << "80012345"
                                     << "新密码不能等于缺省密码，请重新输入!"
                                     << "newPassword";
        // Right after a default-password login the old password is not asked.
        QTest::newRow("without old field") << false << ""
                                           << "newpass9"
                                           << "newpass9"
                                           << ""
                                           << "";
        // Leaving out the old password must not skip the checks on the new one.
        QTest::newRow("without old field still checks") << false << ""
                                                        << "newpass9"
                                                        << "other999"
                                                        << "新密码两次输入不符!"
                                                        << "newPassword";
    }

    // Types and clicks as a user would, then checks either a closed dialog with its answer or an
    // open one with a single refusal.
    void okButton()
    {
        QFETCH(bool, askOld);
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, confirmText);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        QtMessageBox boxes;
        QList<Shown> shown;
        QWidget *boxParent = nullptr;
        // The hook answers a box as it comes up, so the click on OK returns with the refusal
        // already recorded and nobody has to press anything.
        boxes.setAnswerHook([&](QMessageBox &box) {
            shown.append({box.windowTitle(), box.text()});
            boxParent = box.parentWidget();
            return MessageAnswer::Ok;
        });
        CPwdDlg dialog(askOld, member(), boxes);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A child of a hidden dialog never counts as visible, so this can be checked only after
        // show().
        QCOMPARE(dialog.oldPasswordEdit()->isVisible(), askOld);
        if (askOld)
            QTest::keyClicks(dialog.oldPasswordEdit(), oldText);
        QTest::keyClicks(dialog.newPasswordEdit(), newText);
        QTest::keyClicks(dialog.confirmationEdit(), confirmText);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);

        if (message.isEmpty()) {
            QVERIFY(shown.isEmpty());
            // The qualified call reads QDialog's own result(), whatever CPwdDlg may declare under
            // that name. The cast gives both sides of the comparison the type int.
            QCOMPARE(dialog.QDialog::result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isVisible());
            // The dialog is hidden but still exists on the stack, so its answer can be read after
            // closing.
            const PasswordDialogResult r = dialog.answer();
            QVERIFY(r.accepted);
            QCOMPARE(r.newPassword, newText);
            // Without the old field the row's text is empty, and a null QString compares equal to
            // an empty one.
            QCOMPARE(r.oldPassword, askOld ? oldText : QString());
            return;
        }
        // Exactly one box: one refusal ends the attempt. A failed QCOMPARE leaves the function, so
        // shown[0] below is never read from an empty list.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QString());
        QCOMPARE(shown[0].text, message);
        QCOMPARE(boxParent, &dialog);
        // A refusal leaves the dialog open for another try, with nothing accepted.
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.answer().accepted);
        // A wrong old password clears only it; the other refusals clear the
        // new password and its confirmation.
        const bool oldWrong = focused == QLatin1String("oldPassword");
        // For "too short" the old field keeps "oldpass1" and the other two become empty. For
        // "wrong old password" it is the reverse: "newpass9" stays in both.
        if (askOld)
            QCOMPARE(dialog.oldPasswordEdit()->text(), oldWrong ? QString() : oldText);
        QCOMPARE(dialog.newPasswordEdit()->text(), oldWrong ? newText : QString());
        QCOMPARE(dialog.confirmationEdit()->text(), oldWrong ? confirmText : QString());
        // No widget has the focus when no window is active. The empty string then fails the
        // comparison instead of dereferencing null. The fields are told apart by object name, so
        // renaming them breaks this check.
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
    }

    // Runs the dialog through exec(), which blocks in its own event loop, so the keystrokes have
    // to be queued beforehand.
    void enterConfirmsEscCancels()
    {
        QtMessageBox boxes;
        boxes.setAnswerHook([](QMessageBox &) { return MessageAnswer::Ok; });
        CPwdDlg dialog(true, member(), boxes);
        // A zero timer fires once exec() is processing events. Capturing by reference is sound
        // because exec() returns before the dialog leaves scope.
        QTimer::singleShot(0, [&] {
            QTest::keyClicks(dialog.oldPasswordEdit(), QStringLiteral("oldpass1"));
            QTest::keyClicks(dialog.newPasswordEdit(), QStringLiteral("secret77"));
            QTest::keyClicks(dialog.confirmationEdit(), QStringLiteral("secret77"));
            // Return in the last field must act as a press of the default button, with no click on
            // OK.
            QTest::keyClick(dialog.confirmationEdit(), Qt::Key_Return);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.answer().newPassword, QStringLiteral("secret77"));

        // A fresh dialog, so nothing typed into the first can affect the result. The old password
        // stays empty here, which Escape must not complain about.
        CPwdDlg second(true, member(), boxes);
        QTimer::singleShot(0, [&] {
            QTest::keyClicks(second.newPasswordEdit(), QStringLiteral("secret77"));
            QTest::keyClick(second.newPasswordEdit(), Qt::Key_Escape);
        });
        QCOMPARE(second.exec(), int(QDialog::Rejected));
        QVERIFY(!second.answer().accepted);
    }

    // Asks for the names a screen reader would be given. The dialog need not be shown for this,
    // and no hook is set since no box is expected.
    void editsAreNamedByTheirLabels()
    {
        QtMessageBox boxes;
        CPwdDlg dialog(true, member(), boxes);
        const QList<std::pair<QLineEdit *, QString>> edits{{dialog.oldPasswordEdit(), QStringLiteral("原密码")},
                                                           {dialog.newPasswordEdit(), QStringLiteral("新密码")},
                                                           {dialog.confirmationEdit(), QStringLiteral("确认新密码")}};
        for (const auto &[edit, name] : edits) {
            // Qt keeps and owns the returned interface, so it is not deleted here.
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit);
            QVERIFY(iface);
            QCOMPARE(iface->text(QAccessible::Name), name);
            // Typed passwords are never read out.
            QVERIFY(iface->state().passwordEdit);
        }
    }

    void layoutFitsAndScreenshot_data()
    {
        QTest::addColumn<bool>("askOld");
        QTest::newRow("with old password") << true;
        QTest::newRow("without old password") << false;
    }

    void layoutFitsAndScreenshot()
    {
        QFETCH(bool, askOld);
        QtMessageBox boxes;
        CPwdDlg dialog(askOld, member(), boxes);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("修改会员密码"));
        QVERIFY(!dialog.windowIcon().isNull());
        QVERIFY(dialog.oldPasswordEdit()->echoMode() == QLineEdit::Password);
        QVERIFY(dialog.okButton()->isDefault());
        // Every label shows its whole text and ends left of its edit.
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        // findChildren also returns hidden widgets, so the count is three even in the row where
        // the old password is not asked.
        QCOMPARE(labels.size(), 3);
        for (QLabel *label : labels) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            QVERIFY(label->height() >= label->sizeHint().height());
            // right() is the last column inside the label, so a strict comparison means no
            // overlap. The left edge of the new-password field stands for the whole column of
            // edits.
            QVERIFY(label->geometry().right() < dialog.newPasswordEdit()->geometry().left());
            QVERIFY(label->geometry().left() >= 0);
        }
        for (QPushButton *b : {dialog.okButton(), dialog.cancelButton()}) {
            // Eight pixels beyond the text leave some room for the button's frame on both sides.
            QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 8);
            QVERIFY(dialog.rect().contains(b->geometry()));
        }
        // Two file names, so the second row does not overwrite the picture of the first.
        QVERIFY(testing::saveScreenshot(dialog, askOld ? QStringLiteral("password-dialog.png")
                                                       : QStringLiteral("password-dialog-new-only.png")));
    }
};

CORVALA_TEST_CLASS(TestPasswordDialog)

#include "test_password_dialog.moc"
