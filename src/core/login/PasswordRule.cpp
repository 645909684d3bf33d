/*
 * Checks a password against the length limit and the character filter, and prepares password edits
 * with the same limit.
 */
#include "PasswordRule.h"

#include "core/util/UPublicFun.h"

#include <QLineEdit>

namespace core {

QString PasswordProblem(const QString& password) {
    if (password.size() > kPasswordMaxLength)
        return QStringLiteral("密码最多%1个字符，请重新输入！").arg(kPasswordMaxLength);
    // Comparing with the filtered text ties this rule to DropSpecialChars, without a second list
    // of characters.
    if (DropSpecialChars(password) != password)
        return QStringLiteral("密码不能包含 # - / 等特殊符号，请重新输入！");
    return {};
}

void SetupPasswordEdit(QLineEdit* edit) {
    if (!edit)
        return;
    edit->setMaxLength(kPasswordMaxLength);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }")); // "#"
}

} // namespace core
