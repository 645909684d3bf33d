/*
 * Searches the service's partner list and hands one chosen partner back to the caller.
 * SelectCustDlg creates the dialog, sets its title and preselected identity, runs it modally and
 * copies the three selection strings out before deleting it. Inside the dialog a search empties
 * the grid and refills it from the answer. Confirming a row reads its cells into selCode_R,
 * selName_R and selID_R, and a pick in the grid takes the same route by clicking btn1.
 */
#include "TFCustList.h"

#include "PickGrid.h"
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFProgress.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"
#include "wire/PartnerIdentity.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace masterdata {

namespace {

// btn1Click reads the number from grid column 1, the name from column 2 and the ID from column 5,
// so adding or moving an entry here means changing those indexes too.
const std::vector<PickColumn>& Columns() {
    static const std::vector<PickColumn> cols{
        {QStringLiteral("编号"), "CU_Code", 90},
        {QStringLiteral("姓名"), "CU_Name", 150},
        {QStringLiteral("单位"), "CU_Cntt", 180},
        {QStringLiteral("类别"), "CU_Type", 100, Qt::AlignCenter},
    };
    return cols;
}

} // namespace

TFCustList::TFCustList(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFCustList"));
    setWindowTitle(QStringLiteral("人脉"));
    AHL_2->setText(QStringLiteral("人脉"));
    resize(760, 540);

    auto* bar = new QHBoxLayout;
    AEDT_MC = new QLineEdit(APNL_2);
    AEDT_MC->setObjectName(QStringLiteral("AEDT_MC"));
    AEDT_MC->setPlaceholderText(QStringLiteral("编号/联系人/公司名/电话"));
    ACB_Type = new QComboBox(APNL_2);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    ACB_Type->setMinimumWidth(110);
    ACB_CustOrSupp = new QComboBox(APNL_2);
    ACB_CustOrSupp->setObjectName(QStringLiteral("ACB_CustOrSupp"));
    ACB_CustOrSupp->addItems(
        {QStringLiteral("供应商类"), QStringLiteral("客户类"), QStringLiteral("供应商或客户类")});
    ATB_1 = new QPushButton(QStringLiteral("查询"), APNL_2);
    ATB_1->setObjectName(QStringLiteral("ATB_1"));
    ATB_1->setAutoDefault(false);
    bar->addWidget(core::BuddyLabel(QStringLiteral("关键字："), AEDT_MC, APNL_2));
    bar->addWidget(AEDT_MC, 1);
    bar->addWidget(core::BuddyLabel(QStringLiteral("类别："), ACB_Type, APNL_2));
    bar->addWidget(ACB_Type);
    bar->addWidget(core::BuddyLabel(QStringLiteral("分类："), ACB_CustOrSupp, APNL_2));
    bar->addWidget(ACB_CustOrSupp);
    bar->addWidget(ATB_1);
    ContentLayout()->addLayout(bar);
    AL_Hint = new QLabel(QStringLiteral("双击鼠标左键一样可以选择哦！！"), APNL_2);
    AL_Hint->setObjectName(QStringLiteral("AL_Hint"));
    ContentLayout()->addWidget(AL_Hint);

    ASG_Tp = new platform::QuilloGrid(APNL_2);
    ASG_Tp->setObjectName(QStringLiteral("ASG_Tp"));
    ContentLayout()->addWidget(ASG_Tp, 1);
    ResetPickGrid(ASG_Tp, Columns());
    // Going through click() keeps one route for button and grid, and a disabled btn1 ignores it.
    BindPickGrid(ASG_Tp, [this] { btn1->click(); });

    connect(ATB_1, &QPushButton::clicked, this, &TFCustList::ATB_1Click);
    connect(AEDT_MC, &QLineEdit::returnPressed, this, &TFCustList::ATB_1Click);
}

void TFCustList::FormShow() {
    TFBase::FormShow();
    ResetPickGrid(ASG_Tp, Columns());
    // Categories split at commas only: a category with a blank stays one item. The empty
    // first item lists every category.
    std::string types;
    // A failed call does not stop the dialog: the box is then loaded from an empty text.
    if (!core::CallService("public_model/GetBasicInText", "人脉类别", types, true, true))
        types.clear();
    core::ComboLoadList(ACB_Type, QString::fromStdString(types), true);
    AEDT_MC->setFocus();
}

void TFCustList::ATB_1Click() {
    // Emptied before the call, so a failed search leaves no rows of the previous filter to pick
    // from.
    ResetPickGrid(ASG_Tp, Columns());
    core::Json q = core::Json::object();
    q["findTxt"] = core::DropSpecialChars(AEDT_MC->text()).toStdString();
    q["isEnd"] = "0";
    q["sType"] = ACB_Type->currentText().toStdString();
    q["sCrcls"] = "";
    // The box lists supplier, customer, either, while the kinds are numbered differently, so its
    // position is translated and never sent as it is.
    q["sCustOrSupp"] = wire::PickerBoxIdentity(ACB_CustOrSupp->currentIndex());
    std::string answer;
    if (!core::GetCustTtlData(wire::DumpCompact(q), answer))
        return;
    FillPickAnswer(ASG_Tp, Columns(), answer, "CU_ID");
}

void TFCustList::btn1Click() {
    TFBase::btn1Click();
    const int row = PickedRowOrAsk(this, ASG_Tp, QStringLiteral("请选择客户！"));
    // Without a picked row no modal result is set and the dialog stays open.
    if (row < 1)
        return;
    selCode_R = ASG_Tp->Cell(1, row);
    selName_R = ASG_Tp->Cell(2, row);
    selID_R = ASG_Tp->Cell(5, row);
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFCustList::btn2Click() {
    TFBase::btn2Click();
    SetModalResult(core::mrClose);
}

bool SelectCustDlg(QWidget* owner, QString& name, QString& code, QString& id, int kind) {
    core::DialogGuard<TFCustList> guard;
    // The early returns leave the caller's three strings untouched, so callers go by the return
    // value.
    if (guard.refused())
        return false;
    QPointer<TFCustList> dlg = new TFCustList(owner);
    QString title;
    switch (kind) {
    case wire::piCustomer:
        title = QStringLiteral("选择客户");
        break;
    case wire::piSupplier:
        title = QStringLiteral("选择供应商");
        break;
    default:
        // Replaces any other kind, so that the box position below is looked up for a known
        // identity.
        kind = wire::piSuppOrCust;
        title = QStringLiteral("选择人脉");
        break;
    }
    dlg->setWindowTitle(title);
    dlg->AHL_2->setText(title);
    dlg->ACB_CustOrSupp->setCurrentIndex(wire::PickerBoxPosition(kind));
    const bool ok = core::ShowDialog(owner, dlg);
    // The QPointer is null if the dialog was destroyed while it ran, for example together with its
    // owner.
    if (!dlg)
        return false;
    name = dlg->selName_R;
    code = dlg->selCode_R;
    id = dlg->selID_R;
    delete dlg.data();
    return ok;
}

} // namespace masterdata
