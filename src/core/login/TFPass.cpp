/*
 * Changes the login password at the service and then brings the session and the cached offline
 * hash into line. savedata runs its checks in order and stops at the first failure with the dialog
 * still open; nothing local changes before the service has accepted. The old password is checked
 * against the session's scrambled S.US_PASS, which the constructor reads once into OldPass.
 * ShowChangePass is the way in and turns away the demo account and a second open dialog.
 */
#include "TFPass.h"

#include "LoginCache.h"
#include "PasswordRule.h"
#include "core/cache/TSQLiteDB.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"

#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace core {

namespace {

const QString kDemoRefusal = QStringLiteral("演示账号不能完成此操作！");

// Has to give the same form as S.US_PASS in the session, since savedata compares with that value
// and later replaces it. The offline login rebuilds US_PASS with the same function and key.
std::string ScrambleSessionPass(const QString& password) {
    return wire::XorHexCodeUtf8(password.toStdString(), CachedAnswerKey().toStdString(), true);
}

QLineEdit* PassEdit(QWidget* parent, const char* name, const QString& label) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    SetupPasswordEdit(e); // masked with "#", the login's length
    e->setPlaceholderText(QStringLiteral("必填项"));
    e->setProperty("labelText", label);
    return e;
}

} // namespace

TFPass::TFPass(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFPass"));
    setWindowTitle(QStringLiteral("更改密码"));
    resize(420, 300);
    AHL_2->setText(QStringLiteral("<B>更改登录密码</B><BR>输入原密码，再把新密码输入两遍"));
    AHL_Hint->hide();
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setColumnStretch(1, 1);
    // label and edit are references to the member pointers, so each call creates the widgets and
    // also fills members such as lbl_Old and AEDT_Old.
    auto addRow = [&](int row, QLabel*& label, QLineEdit*& edit, const char* labelName,
                      const char* editName, const QString& caption) {
        label = new QLabel(caption, APNL_2);
        label->setObjectName(QLatin1String(labelName));
        edit = PassEdit(APNL_2, editName, caption);
        label->setBuddy(edit);
        // Room for the whole caption with a little air: CJK glyphs may paint past their advance.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(caption) +
                               label->fontMetrics().averageCharWidth());
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    };
    addRow(0, lbl_Old, AEDT_Old, "lbl_Old", "AEDT_Old", QStringLiteral("原密码"));
    addRow(1, lbl_New, AEDT_New, "lbl_New", "AEDT_New", QStringLiteral("新密码"));
    addRow(2, lbl_New2, AEDT_New2, "lbl_New2", "AEDT_New2", QStringLiteral("再输一遍"));
    ContentLayout()->addLayout(grid);
    ContentLayout()->addStretch(1);
    // Enter moves on to the next field, so the form can be filled in without the mouse.
    connect(AEDT_Old, &QLineEdit::returnPressed, this, [this] { AEDT_New->setFocus(); });
    connect(AEDT_New, &QLineEdit::returnPressed, this, [this] { AEDT_New2->setFocus(); });
    // Enter in the repetition acts as OK.
    connect(AEDT_New2, &QLineEdit::returnPressed, this, [this] { btn1->click(); });
    // Kept scrambled as the session holds it; it is not decoded at any point in this dialog.
    OldPass = QString::fromStdString(SessionHost().GetUserDataStr("S", "US_PASS"));
}

void TFPass::FormShow() {
    TFBase::FormShow();
    AEDT_Old->setFocus();
}

void TFPass::btn1Click() {
    TFBase::btn1Click();
    savedata();
}

void TFPass::btn2Click() {
    TFBase::btn2Click();
    SetModalResult(mrClose);
}

void TFPass::savedata() {
    // The second field is not checked once the first has stopped the save.
    if (CheckEditInput(this, AEDT_Old) || CheckEditInput(this, AEDT_New))
        return;
    if (AEDT_New->text().trimmed() != AEDT_New2->text().trimmed()) {
        ShowInfoMess(this, QStringLiteral("两次输入的密码不一致，请重新输入！"));
        return;
    }
    // A new password the login could not take is refused; the old one is cleaned as the login
    // cleans it, so both sides stay comparable.
    if (const QString problem = PasswordProblem(AEDT_New->text()); !problem.isEmpty()) {
        ShowInfoMess(this, problem);
        AEDT_New->setFocus();
        return;
    }
    const QString oldPass = DropSpecialChars(AEDT_Old->text());
    // This leaves the new password as it is, because PasswordProblem has already refused a text
    // that DropSpecialChars would alter.
    const QString newPass = DropSpecialChars(AEDT_New->text());
    // The typed text is scrambled for the comparison, so a wrong old password is refused without a
    // call to the service.
    if (ScrambleSessionPass(oldPass) != OldPass.toStdString()) {
        ShowInfoMess(this, QStringLiteral("原密码输入有误，请重新输入！"));
        return;
    }
    Json args = Json::object();
    args["OldPass"] = oldPass.toStdString();
    args["NewPass"] = newPass.toStdString();
    std::string result;
    // A failed call leaves the session and the cache on the old password, which is still the valid
    // one.
    if (!UpdatePass(wire::DumpCompact(args), result))
        return;
    // The next dialog reads its OldPass from here, so a second change in the same session is
    // checked against the new password.
    SessionHost().SetUserDataStr("S", "US_PASS", ScrambleSessionPass(newPass));
    {
        // The offline login must not keep accepting the old password.
        TSQLiteDB db;
        // The result is not needed: false can simply mean that this user has no cached answer, and
        // the password at the service has changed by now.
        UpdateCachedPassword(db, QString::fromStdString(SessionHost().GetUserDataStr("M", "US_ID")),
                             QString::fromStdString(SessionHost().GetUserDataStr("S", "US_Name")),
                             newPass);
    }
    // The inner block has already destroyed db, so that object is gone before the sync starts.
    SyncTables(QStringLiteral("1041"));
    isEdit = true;
    SetModalResult(mrOk);
}

bool ShowChangePass(QWidget* owner) {
    if (SessionHost().IsDemo()) {
        ShowInfoMess(SessionHost().MainWindow(), kDemoRefusal);
        return false;
    }
    // The guard is declared before the dialog and lives until the function returns, so it still
    // holds while the dialog is being deleted.
    DialogGuard<TFPass> guard;
    if (guard.refused())
        return false;
    // A QPointer, because an owner destroyed during ShowDialog takes the dialog with it; deleting
    // the resulting null is harmless.
    QPointer<TFPass> dlg = new TFPass(owner);
    const bool ok = ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace core
