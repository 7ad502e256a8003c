/*
 * Judges a password change, comparing the old password by digest and the new one as plain text.
 * The first failing test decides the verdict, and the caller's texts are cleared to match it.
 */
#include "core/member/password_rules.h"

#include "core/common/password_digest.h"

namespace corvala {

bool isDefaultPasswordDigest(const QString &digest, const QString &defaultPassword, const QString &cardNumber)
{
    return digest == passwordDigest(defaultPassword) || digest == passwordDigest(cardNumber);
}

PasswordCheck checkPasswordDialog(bool askOldPassword, PasswordDialogTexts &texts, const QString &currentDigest,
                                  const QString &defaultPassword, const QString &cardNumber)
{
    if (askOldPassword && passwordDigest(texts.oldPassword) != currentDigest) {
        texts.oldPassword.clear();
        return {PasswordVerdict::WrongOldPassword, QStringLiteral("原密码不符!")};
    }
    PasswordCheck refusal;
    // The order decides the message: two different short entries give Mismatch, not TooShort. Five
    // characters are refused, six pass.
    if (texts.newPassword != texts.confirmation)
        refusal = {PasswordVerdict::Mismatch, QStringLiteral("新密码两次输入不符!")};
    else if (texts.newPassword.size() <= 5)
        refusal = {PasswordVerdict::TooShort, QStringLiteral("新密码太简单了，清输入6-12位数的密码!")};
    else if (texts.newPassword == defaultPassword || texts.newPassword == cardNumber)
        refusal = {PasswordVerdict::DefaultPassword, QStringLiteral("新密码不能等于缺省密码，请重新输入!")};
    else
        return {};
    // Only the three refusals above get here; accepted texts have already returned untouched.
    texts.newPassword.clear();
    texts.confirmation.clear();
    return refusal;
}

} // namespace corvala
