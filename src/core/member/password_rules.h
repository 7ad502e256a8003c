#pragma once
// The rules of the change-password dialog (CPwdDlg), without its window: what
// OK does with the three texts the user typed.
#include <QString>

namespace corvala {

struct PasswordDialogTexts {
    QString oldPassword;  // ctl::OldPassword; the current digest when the dialog does not ask for it
    QString newPassword;  // ctl::NewPassword
    QString confirmation; // ctl::ConfirmPassword
};

enum class PasswordVerdict {
    Accept,
    WrongOldPassword,
    Mismatch,
    TooShort,
    DefaultPassword
};

struct PasswordCheck {
    PasswordVerdict verdict = PasswordVerdict::Accept;
    // The message the dialog shows (empty caption, OK) before it stays open;
    // empty when it closes with OK.
    QString message;
};

// OK pressed: checks the texts in the dialog's order and clears the fields a
// refusal clears (the old password after a wrong one, the new password and
// its confirmation after the others). There is deliberately no upper length
// limit: the server takes any password it gets as a digest.
PasswordCheck checkPasswordDialog(bool askOldPassword, PasswordDialogTexts &texts, const QString &currentDigest,
                                  const QString &defaultPassword, const QString &cardNumber);

// True when a password digest is that of the default member password or of
// the card number: the member should be asked to change it.
bool isDefaultPasswordDigest(const QString &digest, const QString &defaultPassword, const QString &cardNumber);

} // namespace corvala
