/*
 * Lets the user search for commodities and hands one back to the caller. Columns() is the shared
 * column list for clearing and filling the grid, and the cell numbers in btn1Click follow from it.
 * A search sends the text, category and tag as JSON and fills the grid from the answer. Confirming
 * a row copies its ID and name into public fields, which SelectCmmdtDlg passes on after the modal
 * run.
 */
#include "TFCommdtSel.h"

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

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace masterdata {

namespace {

// The grid has a column 0 of its own before these, so the name, second in this list, is read from
// column 2. Adding or moving an entry shifts the cells that btn1Click reads.
const std::vector<PickColumn>& Columns() {
    static const std::vector<PickColumn> cols{
        {QStringLiteral("编号"), "c_Code", 100},
        {QStringLiteral("商品名称"), "c_Name", 200},
        {QStringLiteral("规格"), "c_spec", 100},
        {QStringLiteral("属性"), "c_PrVal", 120},
    };
    return cols;
}

} // namespace

TFCommdtSel::TFCommdtSel(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFCommdtSel"));
    setWindowTitle(QStringLiteral("商品选择"));
    AHL_2->setText(QStringLiteral("商品选择"));
    resize(760, 540);

    APNL_4 = new QWidget(APNL_2);
    APNL_4->setObjectName(QStringLiteral("APNL_4"));
    auto* bar = new QHBoxLayout(APNL_4);
    bar->setContentsMargins(0, 0, 0, 0);
    AEDT_MC = new QLineEdit(APNL_4);
    AEDT_MC->setObjectName(QStringLiteral("AEDT_MC"));
    AEDT_MC->setPlaceholderText(QStringLiteral("编码/名称/规格"));
    ACB_Type = new QComboBox(APNL_4);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    ACB_Type->setMinimumWidth(140);
    ACB_Tag = new QComboBox(APNL_4);
    ACB_Tag->setObjectName(QStringLiteral("ACB_Tag"));
    ACB_Tag->setMinimumWidth(100);
    ATB_1 = new QPushButton(QStringLiteral("查询"), APNL_4);
    ATB_1->setObjectName(QStringLiteral("ATB_1"));
    ATB_1->setAutoDefault(false);
    bar->addWidget(AEDT_MC, 1);
    bar->addWidget(core::BuddyLabel(QStringLiteral("商品类别"), ACB_Type, APNL_4));
    bar->addWidget(ACB_Type);
    bar->addWidget(core::BuddyLabel(QStringLiteral("标签类别"), ACB_Tag, APNL_4));
    bar->addWidget(ACB_Tag);
    bar->addWidget(ATB_1);
    ContentLayout()->addWidget(APNL_4);

    ASG_Tp = new platform::QuilloGrid(APNL_2);
    ASG_Tp->setObjectName(QStringLiteral("ASG_Tp"));
    ContentLayout()->addWidget(ASG_Tp, 1);
    ResetPickGrid(ASG_Tp, Columns());
    // A pick in the grid goes through the button's click, so it gets the same checks and result as
    // pressing the button.
    BindPickGrid(ASG_Tp, [this] { btn1->click(); });

    connect(ATB_1, &QPushButton::clicked, this, &TFCommdtSel::ATB_1Click);
    connect(AEDT_MC, &QLineEdit::returnPressed, this, &TFCommdtSel::ATB_1Click);
}

void TFCommdtSel::FormShow() {
    TFBase::FormShow();
    ResetPickGrid(ASG_Tp, Columns());
    // Tags split at commas only, so a tag with a blank stays one item; the empty first item
    // clears the tag filter.
    std::string tags;
    if (core::GetBasicInCmmdtTag(tags))
        core::ComboLoadList(ACB_Tag, QString::fromStdString(tags), true);
    else
        core::ComboLoadList(ACB_Tag, QString(), true);
    core::FillTypeSelect(ACB_Type, true);
    AEDT_MC->setFocus();
}

void TFCommdtSel::ATB_1Click() {
    // Cleared before the request, so a failed search leaves an empty grid and not rows that belong
    // to an older filter.
    ResetPickGrid(ASG_Tp, Columns());
    core::Json filter = core::Json::object();
    filter["FndNm"] = core::DropSpecialChars(AEDT_MC->text()).toStdString();
    filter["CmmType"] = core::ComboSelValue(ACB_Type).toStdString();
    filter["TagType"] = ACB_Tag->currentText().toStdString();
    filter["isEnabled"] = 0;
    std::string answer;
    if (!core::GetCmmdrTtlData(wire::DumpCompact(filter), answer))
        return;
    FillPickAnswer(ASG_Tp, Columns(), answer, "c_ID");
}

void TFCommdtSel::btn1Click() {
    TFBase::btn1Click();
    const int row = PickedRowOrAsk(this, ASG_Tp, QStringLiteral("请选择商品！"));
    if (row < 1)
        return;
    // Column 5 is the first one after the four listed columns and holds the c_ID value that the
    // search asked for.
    selCmmdtID = ASG_Tp->Cell(5, row);
    selCmmdtNM = ASG_Tp->Cell(2, row);
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFCommdtSel::btn2Click() {
    TFBase::btn2Click();
    SetModalResult(core::mrClose);
}

bool SelectCmmdtDlg(QWidget* owner, QString& id, QString& name) {
    name.clear();
    core::DialogGuard<TFCommdtSel> guard;
    if (guard.refused())
        return false;
    QPointer<TFCommdtSel> dlg = new TFCommdtSel(owner);
    // Handing the old ID in means that a cancelled dialog gives the same ID back.
    dlg->selCmmdtID = id;
    const bool ok = core::ShowDialog(owner, dlg);
    // The form can be destroyed along with its owner while it is open; the pointer is then null
    // and id keeps its value.
    if (!dlg)
        return false;
    id = dlg->selCmmdtID;
    name = ok ? dlg->selCmmdtNM : QString();
    delete dlg.data();
    return ok;
}

bool SelectCmmdtIDDlg(QWidget* owner, QString& id) {
    QString name;
    return SelectCmmdtDlg(owner, id, name);
}

} // namespace masterdata
