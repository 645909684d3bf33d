#pragma once
// What a password may hold, the same for the login, the reset and the change: at most
// kPasswordMaxLength characters and none of those the login drops from what is typed (so a
// password set anywhere can always be typed and sent at the login).
#include <QString>

class QLineEdit;

namespace core {

constexpr int kPasswordMaxLength = 11;

// "" when the password may be used; otherwise the message that says why not.
QString PasswordProblem(const QString& password);
// A password edit: masked with "#" and limited to the length above.
void SetupPasswordEdit(QLineEdit* edit);

} // namespace core
