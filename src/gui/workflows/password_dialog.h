#pragma once

// The change-password dialog: old password (when asked for), new password
// and its confirmation. The checks and their messages are the core's; the
// dialog shows them, clears what the core cleared and stays open until the
// texts pass or the user cancels.

#include "core/mainwindow/ui_port.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvala {

class QtMessageBox;

class CPwdDlg : public QDialog {
    Q_OBJECT

public:
    struct Member {
        QString currentDigest;   // the logged-in card's password digest
        QString defaultPassword; // the password a new card starts with
        QString cardNumber;
    };

    // messages shows the refusals (owned by this dialog while it is open).
    CPwdDlg(bool askOldPassword, const Member &member, QtMessageBox &messages, QWidget *parent = nullptr);

    // Runs the dialog modally and returns what the user confirmed.
    static PasswordDialogResult ask(bool askOldPassword, const Member &member, QtMessageBox &messages, QWidget *parent);

    bool asksOldPassword() const { return m_askOld; }
    // What the dialog hands back; accepted only after OK passed the checks.
    PasswordDialogResult answer() const;

    QLineEdit *oldPasswordEdit() const { return m_oldEdit; }
    QLineEdit *newPasswordEdit() const { return m_newEdit; }
    QLineEdit *confirmationEdit() const { return m_confirmEdit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void accept() override;

private:
    QLabel *addLabel(const QString &text, int left, int top, int width, int height);
    QLineEdit *addEdit(const QString &name, int left, int top, int width, int height);

    const bool m_askOld;
    const Member m_member;
    QtMessageBox &m_messages;
    QLabel *m_oldLabel = nullptr;
    QLineEdit *m_oldEdit = nullptr;
    QLineEdit *m_newEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_oldText; // the current digest when the old password is not asked for
};

} // namespace corvala
