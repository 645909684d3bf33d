/*
 * Edits one user in a modal dialog: ShowUserMDlg checks the right, builds the dialog, has
 * SetUserID load the record and shows it unless the user is gone. The constructor loads the group,
 * warehouse and department lists, and this must precede SetUserID, which can only select or tick
 * entries that are already there. On save, btn1Click calls SaveUser, which validates the fields,
 * sends UserRecordText and keeps a first password if the service returns one. The warehouse and
 * group widgets run parallel to qDepots and qGroups, so a row number in one is an index into the
 * other.
 */
#include "UUserM.h"

#include "TFBasicin.h"
#include "TFDepot.h"
#include "UJrsdGroup.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFShowDlg.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace masterdata {

namespace {

QLineEdit* Edit(QWidget* parent, const char* name, int maxLen) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLen);
    return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Used for the line edits whose text goes into the saved record; the fields on screen keep what
// was typed.
QString Clean(const QLineEdit* e) {
    return core::DropSpecialChars(e->text());
}

} // namespace

// Builds the widgets, lays them out, connects the signals and then loads the lists. The loading
// comes last because ReadGropList and ReadDeptList fill widgets made here.
TFUserM::TFUserM(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFUserM"));
    setWindowTitle(QStringLiteral("用户设置"));
    AHL_2->setText(QStringLiteral("用户设置"));
    resize(760, 560);
    QWidget* p = APNL_2;
    auto* grid = new QGridLayout;
    auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, p);
        l->setBuddy(buddy);
        return l;
    };
    AEDT_Name = Edit(p, "AEDT_Name", 50);
    AEDT_CName = Edit(p, "AEDT_CName", 50);
    AEDT_Py = Edit(p, "AEDT_Py", 50);
    AEDT_Tel = Edit(p, "AEDT_Tel", 11);
    AEDT_Add = Edit(p, "AEDT_Add", 100);
    ACB_Sex = new QComboBox(p);
    ACB_Sex->setObjectName(QStringLiteral("ACB_Sex"));
    // The blank first entry lets the sex stay unset. The chosen text itself is saved and later
    // looked up again with findText, so renaming an entry would orphan stored values.
    ACB_Sex->addItems({QString(), QStringLiteral("男"), QStringLiteral("女")});
    ACB_Dept = new QComboBox(p);
    ACB_Dept->setObjectName(QStringLiteral("ACB_Dept"));
    ARB_Normal = new QRadioButton(QStringLiteral("正常"), p);
    ARB_Normal->setObjectName(QStringLiteral("ARB_Normal"));
    ARB_Lock = new QRadioButton(QStringLiteral("锁定"), p);
    ARB_Lock->setObjectName(QStringLiteral("ARB_Lock"));
    // The two state buttons exclude each other only because they share the parent p. Another radio
    // button placed directly on p would join the same group and need a QButtonGroup to keep them
    // apart.
    ARB_Normal->setChecked(true);
    ACHK_CKDJ = Check(p, "ACHK_CKDJ", QStringLiteral("查看他人单据"));
    ACHK_EditDj = Check(p, "ACHK_EditDj", QStringLiteral("修改或删除他人单据"));
    ACHK_PrCB = Check(p, "ACHK_PrCB", QStringLiteral("成本价"));
    ACHK_PrXS = Check(p, "ACHK_PrXS", QStringLiteral("零售价"));
    ACHK_PrPf = Check(p, "ACHK_PrPf", QStringLiteral("批发价"));
    ACHK_PrVip = Check(p, "ACHK_PrVip", QStringLiteral("VIP单价"));
    ACHK_PrLow = Check(p, "ACHK_PrLow", QStringLiteral("最低售价"));
    ACHK_Mid = Check(p, "ACHK_Mid", QStringLiteral("绑定"));
    ALB_Grop = new QListWidget(p);
    ALB_Grop->setObjectName(QStringLiteral("ALB_Grop"));
    AGB_Depot = Check(p, "AGB_Depot", QStringLiteral("绑定全部仓库"));
    ALB_Depot = new QListWidget(p);
    ALB_Depot->setObjectName(QStringLiteral("ALB_Depot"));
    auto* groupBtn = new QPushButton(QStringLiteral("权限组设置"), p);
    groupBtn->setObjectName(QStringLiteral("ABT_Grop"));
    auto* depotBtn = new QPushButton(QStringLiteral("仓库设置"), p);
    depotBtn->setObjectName(QStringLiteral("ABT_Depot"));
    auto* deptBtn = new QPushButton(QStringLiteral("部门设置"), p);
    deptBtn->setObjectName(QStringLiteral("ABT_Dept"));

    int r = 0;
    grid->addWidget(label(QStringLiteral("*用户名"), AEDT_Name), r, 0);
    grid->addWidget(AEDT_Name, r, 1);
    grid->addWidget(label(QStringLiteral("*姓名"), AEDT_CName), r, 2);
    grid->addWidget(AEDT_CName, r++, 3);
    grid->addWidget(label(QStringLiteral("缩写"), AEDT_Py), r, 0);
    grid->addWidget(AEDT_Py, r, 1);
    grid->addWidget(label(QStringLiteral("性别"), ACB_Sex), r, 2);
    grid->addWidget(ACB_Sex, r++, 3);
    grid->addWidget(label(QStringLiteral("手机"), AEDT_Tel), r, 0);
    auto* telRow = new QHBoxLayout;
    telRow->addWidget(AEDT_Tel);
    telRow->addWidget(ACHK_Mid);
    grid->addLayout(telRow, r, 1);
    grid->addWidget(label(QStringLiteral("地址"), AEDT_Add), r, 2);
    grid->addWidget(AEDT_Add, r++, 3);
    grid->addWidget(label(QStringLiteral("部门"), ACB_Dept), r, 0);
    auto* deptRow = new QHBoxLayout;
    deptRow->addWidget(ACB_Dept, 1);
    deptRow->addWidget(deptBtn);
    grid->addLayout(deptRow, r, 1);
    grid->addWidget(new QLabel(QStringLiteral("状态"), p), r, 2);
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(ARB_Normal);
    stateRow->addWidget(ARB_Lock);
    stateRow->addStretch();
    grid->addLayout(stateRow, r++, 3);
    auto* docRow = new QHBoxLayout;
    docRow->addWidget(ACHK_CKDJ);
    docRow->addWidget(ACHK_EditDj);
    docRow->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("单据"), p), r, 0);
    grid->addLayout(docRow, r++, 1, 1, 3);
    auto* priceRow = new QHBoxLayout;
    for (QCheckBox* c : {ACHK_PrCB, ACHK_PrXS, ACHK_PrPf, ACHK_PrVip, ACHK_PrLow})
        priceRow->addWidget(c);
    priceRow->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("价格"), p), r, 0);
    grid->addLayout(priceRow, r++, 1, 1, 3);
    auto* groupCol = new QVBoxLayout;
    auto* groupHead = new QHBoxLayout;
    groupHead->addWidget(new QLabel(QStringLiteral("权限组"), p));
    groupHead->addStretch();
    groupHead->addWidget(groupBtn);
    groupCol->addLayout(groupHead);
    groupCol->addWidget(ALB_Grop);
    grid->addLayout(groupCol, r, 0, 1, 2);
    auto* depotCol = new QVBoxLayout;
    auto* depotHead = new QHBoxLayout;
    depotHead->addWidget(AGB_Depot);
    depotHead->addStretch();
    depotHead->addWidget(depotBtn);
    depotCol->addLayout(depotHead);
    depotCol->addWidget(ALB_Depot);
    auto* hint =
        new QLabel(QStringLiteral("选择绑定全部仓库：无论任何人再新建仓库，该用户可以直接操作"), p);
    hint->setWordWrap(true);
    depotCol->addWidget(hint);
    grid->addLayout(depotCol, r++, 2, 1, 2);
    // The nested layouts hang on grid, and grid gets its owner only with this call.
    ContentLayout()->addLayout(grid);

    // textChanged also fires on setText, so filling the name from code rewrites the abbreviation
    // too. SetUserID depends on this when it sets the stored abbreviation after the name.
    connect(AEDT_CName, &QLineEdit::textChanged, this,
            [this](const QString& t) { AEDT_Py->setText(core::PyCodeOf(t)); });
    // Runs for changes made in code as well: when SetUserID ticks the box for "all", this ticks
    // the single warehouses. It only fires on a real change of state.
    connect(AGB_Depot, &QCheckBox::toggled, this, [this](bool on) {
        for (int i = 0; i < ALB_Depot->count(); ++i)
            ALB_Depot->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    connect(groupBtn, &QPushButton::clicked, this, [this] {
        if (ShowJrsdGroupDlg(this))
            ReadGropList();
    });
    // ReadGropList fetches warehouses and groups in one answer, so a change in either dialog
    // rebuilds both lists.
    connect(depotBtn, &QPushButton::clicked, this, [this] {
        if (ShowDepotDlg(this)) {
            ReadGropList();
            IsKey = true;
        }
    });
    connect(deptBtn, &QPushButton::clicked, this, [this] {
        if (ShowBasicinDlg(this, QStringLiteral("部门名称")))
            ReadDeptList();
    });
    ReadGropList();
    ReadDeptList();
}

// Empties the widgets and their string lists before the call, so they stay in step even when the
// call or the parsing fails; both are then simply empty. The rebuilt lists start with nothing
// ticked or selected, which is why a user's choices have to be applied afterwards.
void TFUserM::ReadGropList() {
    ALB_Depot->clear();
    ALB_Grop->clear();
    // The warehouse list is already empty here, so the toggled handler finds no items to change.
    AGB_Depot->setChecked(false);
    qDepots.clear();
    qGroups.clear();
    std::string answer;
    if (!core::CallService("user_mode/getGropList", "", answer, true, true))
        return;
    core::Json obj;
    if (!core::ParseJsonText(QString::fromStdString(answer), obj) || !obj.is_object())
        return;
    core::SplitText(core::JsonMemberText(obj, QStringLiteral("Depot")), QLatin1Char(','), qDepots);
    core::SplitText(core::JsonMemberText(obj, QStringLiteral("Grop")), QLatin1Char(','), qGroups);
    // The entries are "id name": an entry such as "3 Main" shows "Main", while the id 3 stays in
    // qDepots at the same index. Sorting the widget or skipping an entry would break that pairing
    // and save the wrong ids.
    for (const QString& d : qDepots) {
        auto* it = new QListWidgetItem(core::CutAtChar(d, QLatin1Char(' '), false), ALB_Depot);
        // Without ItemIsSelectable a row can be ticked but not selected, so the tick is the only
        // choice a warehouse row offers.
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    for (const QString& g : qGroups)
        new QListWidgetItem(core::CutAtChar(g, QLatin1Char(' '), false), ALB_Grop);
}

// A failed call leaves the combo box as it was.
void TFUserM::ReadDeptList() {
    std::string answer;
    if (core::CallService("public_model/GetBasicInText", "部门名称", answer, true, true))
        core::ComboLoadList(ACB_Dept, QString::fromStdString(answer), true);
}

// Loads a user into the fields. An empty id or "0" means a new user and keeps the constructor's
// defaults. An answer that is not an object is taken as a deleted user: gone_ is set and
// ShowUserMDlg then skips showing the dialog.
void TFUserM::SetUserID(const QString& id) {
    qUserID = id;
    if (core::TrimOrDefault(id, QStringLiteral("0")) == QLatin1String("0"))
        return;
    std::string answer;
    if (!core::CallService("user_mode/getuserrowdata", id.trimmed().toStdString(), answer, true,
                           true))
        return;
    core::Json u;
    if (!core::ParseJsonText(QString::fromStdString(answer), u) || !u.is_object()) {
        core::ShowInfoMess(this, QStringLiteral("该用户已被删除，请刷新后重试！"));
        gone_ = true;
        return;
    }
    auto text = [&](const char* key) { return core::JsonMemberText(u, QLatin1String(key)); };
    auto flag = [&](const char* key) { return text(key).toInt(); };
    AEDT_Name->setText(text("US_Name"));
    // Matches the stored group id against the id part of each entry. Without a match no row
    // becomes current, and UserRecordText then sends group 0.
    for (int i = 0; i < qGroups.size(); ++i)
        if (core::CutAtChar(qGroups[i], QLatin1Char(' '), true) == text("US_GropID")) {
            ALB_Grop->setCurrentRow(i);
            break;
        }
    // findText returns -1 for a department that is not in the list, which leaves the combo box
    // without a selection.
    ACB_Dept->setCurrentIndex(ACB_Dept->findText(text("US_Dept")));
    (flag("US_State") == 0 ? ARB_Normal : ARB_Lock)->setChecked(true);
    // The two document flags are stored inverted, 0 meaning ticked, while the price flags below
    // use 1 for ticked. UserRecordText writes them the same way round, so both places must change
    // together.
    ACHK_CKDJ->setChecked(flag("US_CKDJ") == 0);
    ACHK_EditDj->setChecked(flag("US_EditDj") == 0);
    ACHK_PrCB->setChecked(flag("US_PrCB") == 1);
    ACHK_PrXS->setChecked(flag("US_PrXS") == 1);
    ACHK_PrPf->setChecked(flag("US_PrPf") == 1);
    ACHK_PrVip->setChecked(flag("US_PrVip") == 1);
    ACHK_PrLow->setChecked(flag("US_PrLow") == 1);
    ACHK_Mid->setChecked(flag("US_IsUserMID") == 1);
    const QString depot = text("US_Depot");
    if (depot == QLatin1String("all")) {
        AGB_Depot->setChecked(true);
    } else {
        // The second bound guards against the widget and qDepots differing in length. With the
        // stored list "3,8", the entries with ids 3 and 8 get ticked and an entry with id 5 is
        // cleared.
        for (int i = 0; i < qDepots.size() && i < ALB_Depot->count(); ++i)
            ALB_Depot->item(i)->setCheckState(
                core::IsInList(core::CutAtChar(qDepots[i], QLatin1Char(' '), true), depot)
                    ? Qt::Checked
                    : Qt::Unchecked);
    }
    AEDT_Tel->setText(text("CU_CnttTelA"));
    AEDT_Add->setText(text("CU_Address"));
    ACB_Sex->setCurrentIndex(ACB_Sex->findText(text("CU_Sex")));
    // The name must come before the abbreviation: setting it triggers the handler that derives a
    // new abbreviation, which would otherwise overwrite the stored one.
    AEDT_CName->setText(text("CU_Name"));
    AEDT_Py->setText(text("CU_Py"));
}

// The box for all warehouses outranks the single ticks and yields "all", the same word SetUserID
// looks for. Otherwise the ids of the ticked rows are gathered: of the entries 3, 5 and 8 with the
// first and last ticked, 3 and 8 are returned. Nothing ticked gives an empty text.
QString TFUserM::GetDepotIDs() const {
    if (AGB_Depot->isChecked())
        return QStringLiteral("all");
    QString ids;
    for (int i = 0; i < ALB_Depot->count() && i < qDepots.size(); ++i)
        if (ALB_Depot->item(i)->checkState() == Qt::Checked)
            ids = core::AddToCommaList(ids, core::CutAtChar(qDepots[i], QLatin1Char(' '), true));
    return ids;
}

// Builds the text sent on save as an object with two parts: M holds the US_ fields of the account,
// S the CU_ fields of the person. SetUserID reads the same keys back, though from one flat object.
QString TFUserM::UserRecordText() const {
    const int g = ALB_Grop->currentRow();
    // currentRow is -1 when no group is selected, and the id then becomes 0. With "7 Sales" at the
    // selected row the id is 7.
    const QString groupId = g >= 0 && g < qGroups.size()
                                ? core::CutAtChar(qGroups[g], QLatin1Char(' '), true)
                                : QStringLiteral("0");
    const core::Json m = {
        {"US_ID", core::TextToInt(qUserID)},
        {"US_Name", Clean(AEDT_Name).toStdString()},
        {"US_GropID", core::TextToInt(groupId)},
        {"US_Dept", core::DropSpecialChars(ACB_Dept->currentText()).toStdString()},
        {"US_Idx", 0},
        {"US_IsConfig", 1},
        {"US_State", ARB_Normal->isChecked() ? 0 : 1},
        {"US_CKDJ", ACHK_CKDJ->isChecked() ? 0 : 1},
        {"US_EditDj", ACHK_EditDj->isChecked() ? 0 : 1},
        {"US_PrCB", ACHK_PrCB->isChecked() ? 1 : 0},
        {"US_PrXS", ACHK_PrXS->isChecked() ? 1 : 0},
        {"US_PrPf", ACHK_PrPf->isChecked() ? 1 : 0},
        {"US_PrVip", ACHK_PrVip->isChecked() ? 1 : 0},
        {"US_PrLow", ACHK_PrLow->isChecked() ? 1 : 0},
        {"US_IsUserMID", ACHK_Mid->isChecked() ? 1 : 0},
        {"US_Depot", GetDepotIDs().toStdString()}};
    const core::Json s = {{"CU_CnttTelA", Clean(AEDT_Tel).toStdString()},
                          {"CU_Address", Clean(AEDT_Add).toStdString()},
                          {"CU_Py", Clean(AEDT_Py).toStdString()},
                          {"CU_Sex", ACB_Sex->currentText().toStdString()},
                          {"CU_Name", Clean(AEDT_CName).toStdString()}};
    return QString::fromStdString(core::Json{{"M", m}, {"S", s}}.dump());
}

// Returns true only when the service has accepted the record. CheckEditInput returns true when a
// field fails its check, so the first failing field ends the save, with the user name tested
// before the person's name.
bool TFUserM::SaveUser() {
    if (core::CheckEditInput(this, AEDT_Name) || core::CheckEditInput(this, AEDT_CName))
        return false;
    // The number has to be a mobile number only when the binding is ticked; otherwise any text,
    // even none, is accepted.
    if (ACHK_Mid->isChecked() && !core::IsMobileNo(AEDT_Tel->text())) {
        core::ShowInfoMess(this, QStringLiteral("手机格式错误，请检查一下！"));
        return false;
    }
    std::string answer;
    if (!core::CallService("user_mode/SaveUserData", UserRecordText().toStdString(), answer, true,
                           true))
        return false;
    core::Json reply;
    // An answer that is not an object does not undo the save; qNewPass just stays empty and
    // btn1Click shows no password.
    if (core::ParseJsonText(QString::fromStdString(answer), reply) && reply.is_object())
        qNewPass = core::JsonMemberText(reply, QStringLiteral("NewPass"));
    core::SyncTables(QStringLiteral("1044,1041,1021"));
    return true;
}

// The base handler runs first, and a button that is disabled after it ends the save here. The
// dialog closes only after a successful save, so a rejected one leaves the input open for
// correction.
void TFUserM::btn1Click() {
    TFBase::btn1Click();
    if (!btn1->isEnabled())
        return;
    // SaveBtn hands out the caption that HfSaveBtn needs to restore the button. The restoring
    // comes before the test of saved, so the button is put back on failure too.
    const QString caption = SaveBtn(btn1);
    const bool saved = SaveUser();
    HfSaveBtn(btn1, caption);
    if (!saved)
        return;
    // A new user's first password is drawn by the service and shown this once.
    if (!qNewPass.isEmpty())
        core::ShowInfoMess(this, QStringLiteral("用户已创建，初始密码为：") + qNewPass +
                                     QStringLiteral("\n请告知该用户，此密码只显示这一次。"));
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFUserM::btn2Click() {
    TFBase::btn2Click();
    isEdit = false;
    SetModalResult(core::mrClose);
}

// Returns false when the right is missing, the guard refuses, the user is gone or the dialog ends
// without a save. Callers reload their data on true only.
bool ShowUserMDlg(QWidget* owner, const QString& userId) {
    // Adding needs J2, changing J3; the service checks the same.
    const bool adding = core::TrimOrDefault(userId, QStringLiteral("0")) == QLatin1String("0");
    if (!core::HasAnyRight("10046", adding ? "J2" : "J3"))
        return false;
    // The guard has to live until the function returns, since it covers the whole time the dialog
    // is open.
    core::DialogGuard<TFUserM> guard;
    if (guard.refused())
        return false;
    // The dialog has no parent, so it is deleted by hand below. Should it be destroyed while it is
    // shown, the QPointer turns null and the delete does nothing.
    QPointer<TFUserM> dlg = new TFUserM(nullptr);
    dlg->SetUserID(userId);
    bool ok = false;
    if (!dlg->Gone())
        ok = core::ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace masterdata
