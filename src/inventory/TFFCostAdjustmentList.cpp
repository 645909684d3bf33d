/*
 * Query window over stored cost adjustments. The constructor builds the filter bar, ACreate fills
 * the boxes and columns, and QueryData sends the filters as JSON and passes the answer to
 * FillCostAdjustmentList. The SR_ID column ties a grid row to its document: opening and deleting
 * both read the id from there.
 */
#include "TFFCostAdjustmentList.h"

#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/TMenuType.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <masterdata/TFCommdtSel.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace inventory {

using workspace::Json;

TFFCostAdjustmentList::TFFCostAdjustmentList(QWidget* parent) : TFFDocHistoryList(parent) {
    setObjectName(QStringLiteral("TFFCostAdjustmentList"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    AddDateFilter(QStringLiteral("日期"));
    AEDT_Cmmdt = NewFilterEdit(QStringLiteral("AEDT_Cmmdt"), QStringLiteral("商品编号/缩写/规格"));
    bar->addWidget(AEDT_Cmmdt);
    BindFilterEdit(AEDT_Cmmdt);
    AMB_Supp = NewToolButton("AMB_Supp", QStringLiteral("..."));
    bar->addWidget(AMB_Supp);
    connect(AMB_Supp, &QToolButton::clicked, this, [this] {
        QString id, name;
        if (!masterdata::SelectCmmdtDlg(this, id, name))
            return;
        // The id lives in the Tag property beside the visible name. QueryText sends the Tag, so
        // both must be set together.
        AEDT_Cmmdt->setProperty("Tag", id.toLongLong());
        AEDT_Cmmdt->setText(name);
    });
    AddDepotFilter();
    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    AddField(QStringLiteral("类别"), ACB_Type);
    AddQueryButton([this] { QueryData(); });
    bar->addStretch();
    APNL_5Cpt->setText(QStringLiteral("库存成本调整列表"));
}

void TFFCostAdjustmentList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    StartDates();
    readDepot(ACB_Depot, true);
    core::FillTypeSelect(ACB_Type, true);
    BuildColumns();
    CAL_4->setText(QStringLiteral("库存成本调整查询"));
}

void TFFCostAdjustmentList::BuildColumns() {
    using A = core::ColAlign;
    SetDocColumns({
        {"A", QStringLiteral("序"), 30, A::Center},
        {"fun", QStringLiteral("操作"), 60, A::Center},
        {"SR_Date", QStringLiteral("单据日期"), 100, A::Left},
        {"SR_Code", QStringLiteral("单据编号"), 120, A::Center},
        {"SR_DeptNm", QStringLiteral("仓库"), 140, A::Left},
        {"SR_State", QStringLiteral("单据类型"), 130, A::Left},
        {"SR_Amount", QStringLiteral("调整金额"), 80, A::Left},
        {"SR_Auditing", QStringLiteral("审核"), 80, A::Center, core::UserConfig.isAuditing},
        {"SR_Node", QStringLiteral("备注"), 200, A::Center},
        {"SR_ID", QString(), 0, A::Center, true, true},
    });
    // Looked up by field name once the columns are set, so reordering the list above needs no
    // change here.
    qIDCol = GetFildColIdx(QStringLiteral("SR_ID"));
}

QString TFFCostAdjustmentList::QueryText() const {
    Json q = Json::object();
    // The visible text decides whether the filter applies: once it is emptied, no commodity is
    // sent, even if Tag still holds the id of an earlier pick.
    q["CmmdtID"] = AEDT_Cmmdt->text().trimmed().isEmpty()
                       ? std::string()
                       : AEDT_Cmmdt->property("Tag").toString().toStdString();
    PutDates(q);
    const QString type = core::ComboSelValue(ACB_Type);
    // An empty choice stays an empty string and is not passed through the quoting, unlike a chosen
    // value.
    q["CmmType"] = type.isEmpty() ? std::string() : core::QuoteCommaList(type).toStdString();
    q["DepotID"] = core::ComboSelValue(ACB_Depot).toStdString();
    return QString::fromStdString(q.dump());
}

void TFFCostAdjustmentList::QueryData() {
    // Rebuilds the columns when the grid has no column definition yet, as when a query runs before
    // ACreate.
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    std::string answer;
    // A failed request leaves the rows and the shown conditions of the previous query in place.
    if (!core::GetCostAdjustmentData(QueryText().toStdString(), answer))
        return;
    std::vector<core::TJOSNRec> left, right;
    // Listed under the same test that QueryText uses, so the shown conditions match what was sent.
    if (!AEDT_Cmmdt->text().trimmed().isEmpty())
        left.push_back(core::MakeJsonRec(QStringLiteral("商品"), AEDT_Cmmdt->text()));
    AddDateRange(right, QStringLiteral("日期"));
    SetQueryWhere(left, right);
    FillCostAdjustmentList(QString::fromStdString(answer));
}

void TFFCostAdjustmentList::FillCostAdjustmentList(const QString& answer) {
    workspace::DocRowMarks marks;
    marks.linksCol = QStringLiteral("fun");
    // The callback sets the warehouse cell from the raw SR_DeptNm with TrimCommas applied. A
    // negative row count means that the status text stays as it was.
    const int rows = FillDocRows(answer, marks, [this](int row, const Json& e) {
        SetCells(QStringLiteral("SR_DeptNm"), row,
                 TrimCommas(core::JsonMemberText(e, QStringLiteral("SR_DeptNm"))));
    });
    if (rows >= 0)
        setStateTxt(QStringLiteral("成本调整"));
}

void TFFCostAdjustmentList::edtOneRow(int aRow) {
    // A row without an id has no document behind it and is ignored.
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (!id.isEmpty())
        OpenDoc(core::mtCostAdjustment, id, QStringLiteral("edt"));
}

void TFFCostAdjustmentList::delOneRow(int aRow) {
    // The grid row goes only after DeleteDoc reports success, so a document that was not deleted
    // stays in view.
    if (DeleteDoc(GetCells(QStringLiteral("SR_ID"), aRow),
                  QStringLiteral("确认要删除该成本调整单吗？"), core::DelCostAdjustment))
        delGridRow(aRow);
}

} // namespace inventory
