#include "gui/workflows/password_dialog.h"

#include "core/member/password_rules.h"
#include "gui/common/app_icon.h"
#include "gui/common/dialog_units.h"
#include "gui/common/message_box.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace corvala {

namespace {

// The dialog's template, in dialog units.
constexpr int kWidth = 180;
constexpr int kHeight = 110;

} // namespace

CPwdDlg::CPwdDlg(bool askOldPassword, const Member &member, QtMessageBox &messages, QWidget *parent)
    : QDialog(parent), m_askOld(askOldPassword), m_member(member), m_messages(messages)
{
    setWindowTitle(QStringLiteral("修改会员密码"));
    setWindowIcon(appIcon());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    const DialogUnits du(font());
    auto *frame = new QGroupBox(this);
    frame->setGeometry(du.rect(7, 3, 166, 81));

    m_oldLabel = addLabel(QStringLiteral("原密码："), 29, 18, 33, 8);
    m_oldEdit = addEdit(QStringLiteral("oldPassword"), 68, 15, 98, 14);
    QLabel *newLabel = addLabel(QStringLiteral("新密码："), 29, 39, 33, 8);
    m_newEdit = addEdit(QStringLiteral("newPassword"), 68, 36, 98, 14);
    QLabel *confirmLabel = addLabel(QStringLiteral("确认新密码："), 13, 60, 49, 8);
    m_confirmEdit = addEdit(QStringLiteral("confirmation"), 68, 57, 98, 14);
    // Each edit is announced by its label, without the colon.
    for (const auto &[label, edit] :
         {std::pair{m_oldLabel, m_oldEdit}, std::pair{newLabel, m_newEdit}, std::pair{confirmLabel, m_confirmEdit}}) {
        label->setBuddy(edit);
        QString name = label->text();
        name.chop(1);
        edit->setAccessibleName(name);
    }

    m_ok = new QPushButton(QStringLiteral("修改"), this);
    m_ok->setGeometry(du.rect(28, 89, 50, 14));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setGeometry(du.rect(102, 89, 50, 14));
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &CPwdDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CPwdDlg::reject);

    if (!m_askOld) {
        // Asked right after a login with the default password: the member
        // just typed it, so the old password is the current one.
        m_oldLabel->hide();
        m_oldEdit->hide();
        m_oldText = m_member.currentDigest;
    }
    setTabOrder(m_oldEdit, m_newEdit);
    setTabOrder(m_newEdit, m_confirmEdit);
    setTabOrder(m_confirmEdit, m_ok);
    setTabOrder(m_ok, m_cancel);
    (m_askOld ? m_oldEdit : m_newEdit)->setFocus();

    setFixedSize(du.size(kWidth, kHeight));
}

QLabel *CPwdDlg::addLabel(const QString &text, int left, int top, int width, int height)
{
    const DialogUnits du(font());
    auto *label = new QLabel(text, this);
    // The labels end where the edits begin; a font whose Chinese characters
    // are wider than the template expects widens a label to the left rather
    // than cutting it, and a taller font grows it around the same middle.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QRect r = du.rect(left, top, width, height);
    const QSize hint = label->sizeHint();
    if (hint.width() > r.width())
        r.setLeft(r.right() + 1 - hint.width());
    if (hint.height() > r.height()) {
        const int centre = r.center().y();
        r.setTop(centre - hint.height() / 2);
        r.setHeight(hint.height());
    }
    label->setGeometry(r);
    return label;
}

QLineEdit *CPwdDlg::addEdit(const QString &name, int left, int top, int width, int height)
{
    const DialogUnits du(font());
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    // No length limit: the checks decide what is acceptable.
    edit->setMaxLength(32767);
    edit->setGeometry(du.rect(left, top, width, height));
    return edit;
}

PasswordDialogResult CPwdDlg::answer() const
{
    PasswordDialogResult r;
    r.accepted = QDialog::result() == QDialog::Accepted;
    if (m_askOld)
        r.oldPassword = m_oldEdit->text();
    r.newPassword = m_newEdit->text();
    return r;
}

void CPwdDlg::accept()
{
    PasswordDialogTexts texts;
    texts.oldPassword = m_askOld ? m_oldEdit->text() : m_oldText;
    texts.newPassword = m_newEdit->text();
    texts.confirmation = m_confirmEdit->text();
    const PasswordCheck check =
        checkPasswordDialog(m_askOld, texts, m_member.currentDigest, m_member.defaultPassword, m_member.cardNumber);
    if (check.verdict == PasswordVerdict::Accept) {
        QDialog::accept();
        return;
    }
    if (m_askOld)
        m_oldEdit->setText(texts.oldPassword);
    m_newEdit->setText(texts.newPassword);
    m_confirmEdit->setText(texts.confirmation);
    m_messages.ask(QString(), check.message, MessageButtons::Ok, this);
    // Back to the first field the user has to type again.
    QLineEdit *again = check.verdict == PasswordVerdict::WrongOldPassword ? m_oldEdit : m_newEdit;
    again->setFocus();
}

PasswordDialogResult CPwdDlg::ask(bool askOldPassword, const Member &member, QtMessageBox &messages, QWidget *parent)
{
    CPwdDlg dialog(askOldPassword, member, messages, parent);
    dialog.exec();
    return dialog.answer();
}

} // namespace corvala
