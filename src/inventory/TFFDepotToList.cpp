/*
 * Builds the filter bar and grid of the transfer history, turns the filters into a JSON query and
 * lays the reply out as merged rows. Control runs from QueryData through QueryText to the service,
 * then to FillDepotToList with the reply text. The caption and the Tag property of ATB_DType form
 * one shared state: the Tag decides which warehouse field is searched, the caption is what the
 * printed conditions show. Opening and deleting both start from the SR_ID cell of the row, so that
 * column has to be filled for them to work.
 */
#include "TFFDepotToList.h"

#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/TMenuType.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace inventory {

using workspace::Json;

TFFDepotToList::TFFDepotToList(QWidget* parent) : TFFDocHistoryList(parent) {
    setObjectName(QStringLiteral("TFFDepotToList"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    AddDateFilter(QStringLiteral("日期"));
    AEDT_SRCode = new QLineEdit(p);
    AEDT_SRCode->setObjectName(QStringLiteral("AEDT_SRCode"));
    AddField(QStringLiteral("单号"), AEDT_SRCode);
    AEDT_Cmmdt = NewFilterEdit(QStringLiteral("AEDT_Cmmdt"), QStringLiteral("商品编号/缩写/规格"));
    bar->addWidget(AEDT_Cmmdt);
    BindFilterEdit(AEDT_Cmmdt);
    // The caption and the Tag of 0 set further down describe the same choice, so the first query
    // already matches what the button shows.
    ATB_DType = NewToolButton("ATB_DType", QStringLiteral("调出"));
    auto* sides = new QMenu(ATB_DType);
    for (const auto& [caption, tag] :
         {std::pair{QStringLiteral("调出"), 0}, std::pair{QStringLiteral("调入"), 1}}) {
        QAction* a = sides->addAction(caption);
        a->setProperty("Tag", tag);
        // Caption and Tag change together, because QueryText reads the Tag while QueryData prints
        // the caption. Choosing a side starts no query by itself.
        connect(a, &QAction::triggered, this, [this, a] {
            ATB_DType->setText(a->text());
            ATB_DType->setProperty("Tag", a->property("Tag"));
        });
    }
    ATB_DType->setMenu(sides);
    ATB_DType->setPopupMode(QToolButton::InstantPopup);
    ATB_DType->setProperty("Tag", 0);
    bar->addWidget(ATB_DType);
    AddDepotFilter();
    for (QWidget* w : std::initializer_list<QWidget*>{ADT_S, ADT_E, AEDT_SRCode})
        BindInput(w);
    AddQueryButton([this] { QueryData(); });
    AddPrintButton(QStringLiteral("打印或导出"));
    bar->addStretch();
    APNL_5Cpt->setText(QStringLiteral("仓库调拨列表"));
}

// The columns are built here, before a first query, so the check in QueryData is a fallback for a
// grid that has none yet.
void TFFDepotToList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    StartDates();
    readDepot(ACB_Depot, true);
    BuildColumns();
    CAL_4->setText(QStringLiteral("仓库调拨查询"));
}

void TFFDepotToList::BuildColumns() {
    using A = core::ColAlign;
    SetDocColumns({
        {"A", QString(), 30, A::Center},
        {"B", QStringLiteral("操作"), 80, A::Center},
        {"SR_Date", QStringLiteral("日期"), 80, A::Center},
        {"SR_Code", QStringLiteral("单号"), 120, A::Center},
        {"PM", QStringLiteral("商品名称"), 200, A::Center},
        {"c_spec", QStringLiteral("规格型号"), 120, A::Left},
        {"SRE_Qty", QStringLiteral("数量"), 80, A::Right},
        {"SRE_CmUnt", QStringLiteral("单位"), 45, A::Center},
        {"FromD", QStringLiteral("调出仓库"), 100, A::Center},
        {"ToD", QStringLiteral("调入仓库"), 100, A::Center},
        {"SR_Auditing", QStringLiteral("审核"), 40, A::Center, core::UserConfig.isAuditing},
        {"SRE_Node", QStringLiteral("商品备注"), 100, A::Right},
        {"SR_ID", QString(), 100, A::Center, true, true},
        {"SR_ReCode", QString(), 100, A::Center, true, true},
    });
    // The positions are looked up after SetDocColumns, since they depend on the column order
    // above. Moving a column needs no change here, renaming one of these two keys does.
    qIDCol = GetFildColIdx(QStringLiteral("SR_ID"));
    qReCodeCol = GetFildColIdx(QStringLiteral("SR_ReCode"));
}

QString TFFDepotToList::QueryText() const {
    Json q = Json::object();
    // The Tag keeps the id of the last picked item even after the text is erased, so an empty box
    // must send 0 instead. With Tag 57 and an empty box the query carries 0.
    q["CmmdtID"] = AEDT_Cmmdt->text().trimmed().isEmpty() ? 0 : AEDT_Cmmdt->property("Tag").toInt();
    PutDates(q);
    q["SR_Code"] = core::DropSpecialChars(AEDT_SRCode->text().trimmed()).toStdString();
    // Picks the field that the warehouse id in SR_DeptID applies to: Tag 1 gives the target
    // warehouse, any other value the source.
    q["DeptType"] = ATB_DType->property("Tag").toInt() == 1 ? "SRE_CDeptcdTo" : "SRE_CDeptcd";
    q["SR_DeptID"] = core::ComboSelValue(ACB_Depot).toStdString();
    q["tblType"] = "10007";
    return QString::fromStdString(q.dump());
}

// A failed service call returns before the print conditions and the rows are touched, so both
// still belong to the last good query.
void TFFDepotToList::QueryData() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    std::string answer;
    if (!core::ReadSRDataSDB(QueryText().toStdString(), answer))
        return;
    std::vector<core::TJOSNRec> left, right;
    // Conditions left blank are dropped, so the heading lists just the filters that were used.
    auto add = [](std::vector<core::TJOSNRec>& side, const QString& key, const QString& value) {
        if (!value.trimmed().isEmpty())
            side.push_back(core::MakeJsonRec(key, value));
    };
    add(left, QStringLiteral("商品"), AEDT_Cmmdt->text());
    add(left, ATB_DType->text() + QStringLiteral("仓库"), ACB_Depot->currentText());
    add(right, QStringLiteral("单号"), AEDT_SRCode->text());
    AddDateRange(right, QStringLiteral("单据日期"));
    SetQueryWhere(left, right);
    FillDepotToList(QString::fromStdString(answer));
}

void TFFDepotToList::FillDepotToList(const QString& answer) {
    // The position is taken before the refill and restored by row index, not by document. After a
    // delete the same index can stand on another transfer, and an index past the new end is
    // ignored.
    const int current = ASG_Tp->CurrentRow();
    workspace::DocRowMarks marks;
    marks.auditDateCol = QStringLiteral("SR_AudDate");
    // A negative result means the reply could not be used; merging is skipped and the selection
    // stays.
    if (FillDocRows(answer, marks) < 0)
        return;
    if (ASG_Tp->IsDataRow(current))
        ASG_Tp->SetCurrentRow(current);
    // The rows of one transfer show its date, number and links once.
    mergeRowS(QStringLiteral("SR_ID"), QStringLiteral("B,SR_Date,SR_Code"), QString());
    SetGridPageAll(1, 1);
    setStateTxt(QStringLiteral("仓库调拨"));
}

void TFFDepotToList::edtOneRow(int aRow) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (!id.isEmpty())
        OpenDoc(core::mtDepotTo, id, QStringLiteral("edt"));
}

// SR_ID names the whole transfer, so deleting from one line removes all lines of that document. A
// false result from DeleteDoc leaves the list as it is.
void TFFDepotToList::delOneRow(int aRow) {
    // The reply of a delete is no list: the query runs again, so the other transfers stay.
    if (DeleteDoc(GetCells(QStringLiteral("SR_ID"), aRow), QStringLiteral("确认要删除该调拨单吗？"),
                  core::DelUnUpAllData))
        QueryData();
}

} // namespace inventory
