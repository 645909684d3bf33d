/*
 * Builds the stock-in or stock-out history list, sends its filter boxes as a JSON query and shows
 * the reply as grid rows that can be opened, copied or deleted. `out_` is fixed at construction
 * and picks the words, the service calls and the document codes, while `isSell` is set by
 * AReadData and picks the trading or the other kinds. ACreate prepares dates, depots and columns
 * before AReadData fills the kind box. A query runs from QueryText through the service to
 * FillData, and the row actions then work from the hidden SR_ID cell.
 */
#include "StockDocList.h"

#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/Rights.h>
#include <core/util/SessionHost.h>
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

namespace trade {

using workspace::Json;

namespace {

QString Centered(const QString& html) {
    return QStringLiteral("<P align=\"center\">") + html + QStringLiteral("</P>");
}

} // namespace

TFFStockDocList::TFFStockDocList(QWidget* parent, bool out) : TFFDocHistoryList(parent), out_(out) {
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    ATB_RQ = NewToolButton("ATB_RQ", QString());
    BindKindMenu(ATB_RQ, {Word("入库日期", "出库日期"), QStringLiteral("录入日期")});
    bar->addWidget(ATB_RQ);
    ADT_S = NewDateEdit("ADT_S");
    bar->addWidget(ADT_S);
    ADT_E = NewDateEdit("ADT_E");
    AddField(QStringLiteral("至"), ADT_E);
    ATB_1 = NewToolButton("ATB_1", QStringLiteral("本日"));
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    bar->addWidget(ATB_1);

    AEDT_Partner = NewFilterEdit(out_ ? QStringLiteral("AEDT_Cust") : QStringLiteral("AEDT_Supp"),
                                 out_ ? QStringLiteral("客户编码/名称/缩写")
                                      : QStringLiteral("供应商编码/名称/缩写"));
    bar->addWidget(AEDT_Partner);
    BindFilterEdit(AEDT_Partner);
    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    AddField(QStringLiteral("类别"), ACB_Type);
    AddDepotFilter();
    for (QWidget* w : std::initializer_list<QWidget*>{ADT_S, ADT_E, ACB_Type})
        BindInput(w);

    AddQueryButton([this] { QueryData(); });
    ATB_btn13 = NewToolButton("ATB_btn13", Word("新增单据", "新增出库单"));
    connect(ATB_btn13, &QToolButton::clicked, this, [this] {
        // A new document of the list's own kinds.
        const int mt = out_ ? (isSell ? core::mtStrgWn : core::mtOtherStrgWn)
                            : (isSell ? core::mtStrgUp : core::mtOtherStrgUp);
        // `isSell` is read at the click, so the one button follows the mode the list is in by
        // then. The entry screen tests only whether the isSell key is present, which is why the
        // trading kinds pass no parameter at all.
        core::SessionHost().OpenMenuItem(mt, isSell ? QString() : QStringLiteral("{isSell:1}"));
    });
    bar->addWidget(ATB_btn13);
    AddPrintButton(QStringLiteral("打印"));
    AddStateLabel();
    bar->addStretch();
    APNL_5Cpt->setText(Word("进货入库列表", "销售出库列表"));
}

QString TFFStockDocList::Word(const char* in, const char* outWord) const {
    return QString::fromUtf8(out_ ? outWord : in);
}

void TFFStockDocList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    StartDates();
    readDepot(ACB_Depot, true);
    BuildColumns();
    AReadData(sJson);
}

void TFFStockDocList::AReadData(const QString& sJson) {
    TFFBaseGrid::AReadData(sJson);
    // Any non-blank parameter switches the list to the other kinds; its content is not looked at
    // here.
    isSell = sJson.trimmed().isEmpty();
    ACB_Type->clear();
    // The blank first entry lets the user leave the kind open.
    ACB_Type->addItem(QString());
    if (isSell)
        ACB_Type->addItems({Word("订单入库", "订单出库"), Word("进货入库", "销售出库")});
    else
        ACB_Type->addItems({Word("其它入库", "其它出库"), Word("盘盈入库", "盘亏出库")});
    CAL_4->setText(isSell ? Word("进货入库查询", "销售出库查询")
                          : Word("其它入库查询", "其它出库查询"));
}

void TFFStockDocList::BuildColumns() {
    // For stock-in the flag of the money columns hangs on the cost-price right; for stock-out it
    // is set regardless.
    const bool money = out_ || core::HasPriceRight(QStringLiteral("成本价"));
    using A = core::ColAlign;
    SetDocColumns({
        {"A", QStringLiteral("序"), 30, A::Center},
        {"B", QStringLiteral("操作"), 80, A::Center},
        {"SR_Code", QStringLiteral("单号"), 120, A::Center},
        {"SR_Date", QStringLiteral("日期"), 90, A::Center},
        {"SR_SuppNm", Word("供应商", "客户名称"), 200, A::Left},
        {"SR_DeptNm", QStringLiteral("仓库"), 60, A::Left},
        {"SR_State", QStringLiteral("单据类别"), 90, A::Center},
        {"JSR", QStringLiteral("经手人"), 90, A::Center},
        {"SR_Cmmdts", QStringLiteral("商品概略"), 180, A::Left},
        {"SR_Disj", QStringLiteral("折扣额"), 60, A::Right, money},
        {"SR_Fre", QStringLiteral("其他费用"), 60, A::Right, money},
        {"SR_Amount", Word("应付金额", "应收金额"), 60, A::Right, money},
        {"SR_Deposit", QStringLiteral("定金核销"), 60, A::Right, money},
        {"SR_Paym", Word("本次付款", "本次收款"), 60, A::Right, money},
        {"SR_OderCd", QStringLiteral("订单编号"), 90, A::Center},
        {"SR_Auditing", QStringLiteral("审核"), 60, A::Center, core::UserConfig.isAuditing},
        {"SR_Node", QStringLiteral("备注"), 100, A::Left},
        {"SR_ReCode", QStringLiteral("SR_ReCode"), 0, A::Center, true, true},
        {"SR_ID", QStringLiteral("SR_ID"), 0, A::Center, true, true},
    });
    // The two key columns are looked up by name after the columns are set, so moving a column in
    // the list above does not break them.
    qIDCol = GetFildColIdx(QStringLiteral("SR_ID"));
    qReCodeCol = GetFildColIdx(QStringLiteral("SR_ReCode"));
}

QString TFFStockDocList::QueryText() const {
    Json q = Json::object();
    q["findTxt"] = "";
    // The partner goes out as the id held in the box's Tag; the text in the box is not part of the
    // query.
    q["CustID"] = AEDT_Partner->property("Tag").toInt();
    PutDates(q);
    // Tag 0 asks for the document date, any other value for the date the document was entered.
    q["DateType"] = ATB_RQ->property("Tag").toInt() == 0 ? "SR_Date" : "SR_SaveDate";
    q["SR_State"] = core::ComboStateFilter(ACB_Type).toStdString();
    q["SR_DeptNm"] = ACB_Depot->currentText().toStdString();
    // Ordinary documents and returns are asked for together; FillData tells the returns apart by
    // ReturnCode.
    q["tblType"] = out_ ? "10005,10006" : "10002,10003";
    return QString::fromStdString(q.dump());
}

void TFFStockDocList::QueryData() {
    // A query may come before the columns exist, and the rows need them.
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    const QString text = QueryText();
    std::string answer;
    const bool ok = out_ ? core::GetStrgWnTableData(text.toStdString(), answer)
                         : core::GetTableData(text.toStdString(), answer);
    // A refused query leaves the earlier rows and their printed conditions as they were.
    if (!ok)
        return;
    std::vector<core::TJOSNRec> left, right;
    left.push_back(core::MakeJsonRec(Word("供应商", "客户"), AEDT_Partner->text()));
    AddDateRange(right, ATB_RQ->text());
    SetQueryWhere(left, right);
    FillData(QString::fromStdString(answer));
}

void TFFStockDocList::FillData(const QString& answer) {
    workspace::DocRowMarks marks;
    marks.auditDateCol = QStringLiteral("SR_AudDate");
    marks.copy = true;
    marks.clearColors = true;
    marks.idKey = QStringLiteral("SR_ID");
    // The row that was current before is made current again when it is still there.
    int select = -1;
    const auto each = [this](int row, const Json& e) {
        if (core::JsonMemberText(e, QStringLiteral("SR_ReCode")) == QString::number(ReturnCode())) {
            ASG_Tp->SetRowColor(row, QColor(), QColor(Qt::red));
            // The cell holds markup because of the picture, so the stored text is escaped before
            // it is joined to it.
            SetCells(QStringLiteral("SR_State"), row,
                     Centered(QStringLiteral("<IMG src=\"th\">") +
                              core::JsonMemberText(e, QStringLiteral("SR_State")).toHtmlEscaped()));
        }
        SetCells(QStringLiteral("SR_DeptNm"), row,
                 TrimCommas(core::JsonMemberText(e, QStringLiteral("SR_DeptNm"))));
    };
    // A negative result means the text gave no rows to show, so the page, the selection and the
    // status text stay untouched.
    if (FillDocRows(answer, marks, each, &select) < 0)
        return;
    SetGridPageAll(1, 1);
    if (select >= 0)
        ASG_Tp->SetCurrentRow(select);
    setStateTxt(Word("进货入库", "销售出库"));
}

void TFFStockDocList::OpenRow(int aRow, const QString& type) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (id.isEmpty())
        return;
    ASG_Tp->SetCurrentRow(aRow);
    // isSell is added for the other kinds alone, so the editor opens the document with the
    // matching list of kinds.
    OpenDoc(out_ ? core::mtStrgWn : core::mtStrgUp, id, type,
            isSell ? QString() : QStringLiteral(",isSell:1"));
}

void TFFStockDocList::edtOneRow(int aRow) {
    OpenRow(aRow, QStringLiteral("edt"));
}

void TFFStockDocList::cpOneRow(int aRow) {
    OpenRow(aRow, QStringLiteral("cp"));
}

void TFFStockDocList::delOneRow(int aRow) {
    // The row leaves the grid only after DeleteDoc reports success, so a refusal or a "no" keeps
    // it.
    if (DeleteDoc(GetCells(QStringLiteral("SR_ID"), aRow),
                  Word("确认要删除该入库单吗？", "确认要删除该出库单吗？"), core::DelUnUpAllData))
        delGridRow(aRow);
}

} // namespace trade
