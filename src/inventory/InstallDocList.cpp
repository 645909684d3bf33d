/*
 * Builds the history list of assembly or dismantling documents, with dismantle_ choosing words,
 * codes and the screen to open. The filter inputs feed QueryText, RunQuery sends that text, and
 * FillRows puts the reply into the grid. The row actions then read the SR_ID cell back to open,
 * copy or delete a document. The chosen commodity and its kind are read from the "Tag" properties
 * of AEDT_Commdt and ATB_RQ, not from fields. Columns have to exist before rows are filled, so
 * RunQuery builds them when they are missing.
 */
#include "InstallDocList.h"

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

TFFInstallDocList::TFFInstallDocList(QWidget* parent, bool dismantle)
    : TFFDocHistoryList(parent), dismantle_(dismantle) {
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    ATB_1 = NewToolButton("ATB_1", QStringLiteral("本日"));
    ADT_S = NewDateEdit("ADT_S");
    AddField(QStringLiteral("单据日期"), ADT_S);
    ADT_E = NewDateEdit("ADT_E");
    AddField(QStringLiteral("至"), ADT_E);
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    // With InstantPopup a press opens the button's menu at once and the button has no click action
    // of its own.
    if (dismantle_)
        ATB_1->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(ATB_1);
    AEDT_MC = new QLineEdit(p);
    AEDT_MC->setObjectName(QStringLiteral("AEDT_MC"));
    AddField(QStringLiteral("单号"), AEDT_MC);
    AddDepotFilter();
    // Qt shows this text only while no entry is selected, so it doubles as the hint that no
    // warehouse restricts the query.
    ACB_Depot->setPlaceholderText(QStringLiteral("组合物品仓库"));
    ATB_RQ = NewToolButton("ATB_RQ", QString());
    BindKindMenu(ATB_RQ, {QStringLiteral("组合物品"), QStringLiteral("零配件")});
    bar->addWidget(ATB_RQ);
    AEDT_Commdt = NewFilterEdit(QStringLiteral("AEDT_Commdt"), QStringLiteral("编码/名称/规格"));
    // Typing a new text forgets the commodity chosen before.
    connect(AEDT_Commdt, &QLineEdit::textEdited, this,
            [this] { AEDT_Commdt->setProperty("Tag", 0); });
    bar->addWidget(AEDT_Commdt);
    BindFilterEdit(AEDT_Commdt);
    for (QWidget* w : std::initializer_list<QWidget*>{ADT_S, ADT_E, AEDT_MC})
        BindInput(w);
    AddQueryButton([this] { RunQuery(); });
    AddPrintButton(QStringLiteral("打印"));
    AddStateLabel();
    bar->addStretch();
    CAL_4->setText(dismantle_ ? QStringLiteral("拆卸单历史查询")
                              : QStringLiteral("组装单历史查询"));
    if (dismantle_)
        APNL_5Cpt->setText(QStringLiteral("拆卸单历史列表"));
}

void TFFInstallDocList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    LeftMenuImgIdx = 0;
    StartDates();
    readDepot(ACB_Depot, true);
    BuildColumns();
}

void TFFInstallDocList::BuildColumns() {
    using A = core::ColAlign;
    const bool audit = core::UserConfig.isAuditing;
    std::vector<workspace::DocListColumn> cols = {
        {"A", QString(), 30, A::Center},
        {"B", QStringLiteral("操作"), 80, A::Center},
        {"SRDate", QStringLiteral("日期"), 80, A::Center},
        {"Code", QStringLiteral("单号"), 120, A::Center},
        {"Depot", QStringLiteral("仓库"), 80, A::Center},
        {"SR_Auditing", QStringLiteral("审核"), 40, A::Center, audit},
        {"PCName", QStringLiteral("组合物品"), 200, A::Left},
        {"PFre", QStringLiteral("费用"), 60, A::Right},
        {"PQty", QStringLiteral("数量"), 80, A::Right},
        {"PUnit", QStringLiteral("单位"), 45, A::Center},
        {"PPrice", QStringLiteral("单位成本"), 70, A::Right},
        {"PAmount", QStringLiteral("成本金额"), 70, A::Right},
        {"SCName", QStringLiteral("零配件"), 200, A::Center},
        {"SQty", QStringLiteral("配件数量"), 70, A::Center},
        {"SPrice", QStringLiteral("单价"), 70, A::Center},
        {"SAmount", QStringLiteral("金额"), 70, A::Center},
        {"SNode", QStringLiteral("备注"), 150, A::Center},
        {"PUnde", QStringLiteral("单据备注"), 150, A::Left},
        {"SR_ID", QString(), 0, A::Center, true, true}};
    if (dismantle_)
        cols.push_back({"SR_ReCode", QString(), 0, A::Center, true, true});
    SetDocColumns(cols);
    // Positions are looked up by field name after SetDocColumns because they follow from the list
    // above. The assembly list leaves both members as they were.
    if (dismantle_) {
        // A double click shows the document's quick view.
        qIDCol = GetFildColIdx(QStringLiteral("SR_ID"));
        qReCodeCol = GetFildColIdx(QStringLiteral("SR_ReCode"));
    }
}

// Turns the filter bar into the query text without sending it. Dismantling asks with MainType
// 10005 and tblType 10023, assembly with 10002 and 10022. CmmdtID is 0 as long as no commodity has
// been chosen, since an unset Tag also reads as 0.
QString TFFInstallDocList::QueryText() const {
    Json q = Json::object();
    q["DH"] = core::DropSpecialChars(AEDT_MC->text()).toStdString();
    q["CmmdtID"] = AEDT_Commdt->property("Tag").toLongLong();
    q["CmmdtType"] = ATB_RQ->property("Tag").toInt();
    PutDates(q);
    q["DeptID"] = ACB_Depot->currentData().toString().toStdString();
    q["MainType"] = dismantle_ ? "10005" : "10002";
    q["tblType"] = dismantle_ ? "10023" : "10022";
    return QString::fromStdString(q.dump());
}

// A failed read returns before anything on screen changes, so the earlier rows and their filter
// description stay together.
void TFFInstallDocList::RunQuery() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    std::string answer;
    if (!core::ReadInstaOrDismDataList(QueryText().toStdString(), answer))
        return;
    // These pairs describe the filters behind the rows about to be shown, so they are set only
    // after the read has succeeded. An end date that is not ticked appears as an empty text.
    std::vector<core::TJOSNRec> left, right;
    left.push_back(core::MakeJsonRec(ATB_RQ->text(), AEDT_Commdt->text()));
    left.push_back(core::MakeJsonRec(QStringLiteral("单号"), AEDT_MC->text()));
    left.push_back(core::MakeJsonRec(QStringLiteral("仓库"), ACB_Depot->currentText()));
    right.push_back(core::MakeJsonRec(QStringLiteral("单据日期"), core::DateToText(ADT_S->date())));
    right.push_back(core::MakeJsonRec(QStringLiteral("至"), core::DateEditChecked(ADT_E)
                                                                ? core::DateToText(ADT_E->date())
                                                                : QString()));
    SetQueryWhere(left, right);
    FillRows(QString::fromStdString(answer));
}

void TFFInstallDocList::FillRows(const QString& answer) {
    workspace::DocRowMarks marks;
    marks.auditDateCol = QStringLiteral("SR_AudDate");
    marks.copy = true;
    marks.idKey = QStringLiteral("SR_ID");
    int select = -1;
    // One document is one grid row even when it has several parts. Their values arrive joined by
    // commas and are broken into lines, so three part names give a cell of three lines.
    const auto each = [this](int row, const Json& e) {
        // The parts stand one under the other.
        for (const char* key : {"SCName", "SNode"})
            SetCells(QString::fromLatin1(key), row,
                     core::HtmlLines(core::JsonMemberText(e, QString::fromLatin1(key)),
                                     QStringLiteral(","), QChar(), 1));
        for (const char* key : {"SQty", "SPrice", "SAmount"})
            SetCells(QString::fromLatin1(key), row,
                     core::HtmlLines(core::JsonMemberText(e, QString::fromLatin1(key)),
                                     QStringLiteral(","), QChar(), 3));
        // The height is fitted last because it depends on the multi-line cells written just above.
        ASG_Tp->FitRowHeight(row);
    };
    // A negative result means no rows were taken, so the page, the selection and the state text
    // are left alone. Otherwise select stays -1 unless FillDocRows names a row.
    if (FillDocRows(answer, marks, each, &select) < 0)
        return;
    SetGridPageAll(1, 1);
    if (select >= 0)
        ASG_Tp->SetCurrentRow(select);
    setStateTxt(dismantle_ ? QStringLiteral("拆分件") : QStringLiteral("组合件"));
}

// The type words "edt" and "cp" are the ones TFFBaseInstall::AReadData tests, so they have to
// change together. A row without an id opens nothing.
void TFFInstallDocList::OpenRow(int aRow, const QString& type) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (id.isEmpty())
        return;
    OpenDoc(dismantle_ ? core::mtDismantle : core::mtInstall, id, type);
}

void TFFInstallDocList::edtOneRow(int aRow) {
    OpenRow(aRow, QStringLiteral("edt"));
}

void TFFInstallDocList::cpOneRow(int aRow) {
    OpenRow(aRow, QStringLiteral("cp"));
}

// The row is made current before the question appears, and it leaves the grid only when DeleteDoc
// reports success.
void TFFInstallDocList::delOneRow(int aRow) {
    ASG_Tp->SetCurrentRow(aRow);
    if (DeleteDoc(GetCells(QStringLiteral("SR_ID"), aRow), QStringLiteral("确认要删除该单据吗？"),
                  core::DelUnUpAllData))
        delGridRow(aRow);
}

// A text that is not a number becomes 0, the same value as no commodity chosen.
void TFFInstallDocList::TipCmmdtReturn(const QString& sVal) {
    AEDT_Commdt->setProperty("Tag", sVal.toLongLong());
}

} // namespace inventory
