#include "StockDocList.h"

#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/Rights.h>
#include <core/util/SessionHost.h>
#include <core/util/TMenuType.h>
#include <core/util/UColumnDef.h>
#include <core/util/UControlFun.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace trade {

using workspace::Json;

namespace {

QDateEdit* NewDate(QWidget* p, const char* name) {
    auto* e = new QDateEdit(p);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return e;
}

QString Centered(const QString& html) {
    return QStringLiteral("<P align=\"center\">") + html + QStringLiteral("</P>");
}

} // namespace

TFFStockDocList::TFFStockDocList(QWidget* parent, bool out) : TFFBaseGrid(parent), out_(out) {
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    auto label = [&](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption, p);
        l->setBuddy(buddy);
        bar->addWidget(l);
    };
    ATB_RQ = new QToolButton(p);
    ATB_RQ->setObjectName(QStringLiteral("ATB_RQ"));
    auto* kinds = new QMenu(ATB_RQ);
    const QString docDate = Word("入库日期", "出库日期");
    for (const QString& caption : {docDate, QStringLiteral("录入日期")}) {
        QAction* a = kinds->addAction(caption);
        a->setProperty("Tag", kinds->actions().size() - 1);
        connect(a, &QAction::triggered, this, [this, a] { SelDateType(a, ATB_RQ); });
    }
    ATB_RQ->setMenu(kinds);
    ATB_RQ->setPopupMode(QToolButton::InstantPopup);
    ATB_RQ->setText(docDate);
    ATB_RQ->setProperty("Tag", 0);
    bar->addWidget(ATB_RQ);
    ADT_S = NewDate(p, "ADT_S");
    bar->addWidget(ADT_S);
    ADT_E = NewDate(p, "ADT_E");
    label(QStringLiteral("至"), ADT_E);
    bar->addWidget(ADT_E);
    ATB_1 = new QToolButton(p);
    ATB_1->setObjectName(QStringLiteral("ATB_1"));
    ATB_1->setText(QStringLiteral("本日"));
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    bar->addWidget(ATB_1);

    AEDT_Partner = new QLineEdit(p);
    AEDT_Partner->setObjectName(out_ ? QStringLiteral("AEDT_Cust") : QStringLiteral("AEDT_Supp"));
    AEDT_Partner->setPlaceholderText(out_ ? QStringLiteral("客户编码/名称/缩写")
                                          : QStringLiteral("供应商编码/名称/缩写"));
    AEDT_Partner->setProperty("Tag", 0);
    AEDT_Partner->setMinimumWidth(160);
    bar->addWidget(AEDT_Partner);
    BindFilterEdit(AEDT_Partner);
    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    label(QStringLiteral("类别"), ACB_Type);
    bar->addWidget(ACB_Type);
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    label(QStringLiteral("仓库"), ACB_Depot);
    bar->addWidget(ACB_Depot);
    ACB_Depot->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{ADT_S, ADT_E, ACB_Type})
        BindInput(w);

    ATB_btn2 = new QToolButton(p);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setText(QStringLiteral("查询"));
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFStockDocList::QueryData);
    bar->addWidget(ATB_btn2);
    ATB_btn13 = new QToolButton(p);
    ATB_btn13->setObjectName(QStringLiteral("ATB_btn13"));
    ATB_btn13->setText(Word("新增单据", "新增出库单"));
    connect(ATB_btn13, &QToolButton::clicked, this, [this] {
        // A new document of the list's own kinds.
        const int mt = out_ ? (isSell ? core::mtStrgWn : core::mtOtherStrgWn)
                            : (isSell ? core::mtStrgUp : core::mtOtherStrgUp);
        core::SessionHost().OpenMenuItem(mt, isSell ? QString() : QStringLiteral("{isSell:1}"));
    });
    bar->addWidget(ATB_btn13);
    ATB_2 = new QToolButton(p);
    ATB_2->setObjectName(QStringLiteral("ATB_2"));
    ATB_2->setText(QStringLiteral("打印"));
    auto* menu = new QMenu(ATB_2);
    connect(menu->addAction(QStringLiteral("打印预览")), &QAction::triggered, this,
            &TFFBaseGrid::PrintViewClick);
    ATB_2->setMenu(menu);
    ATB_2->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ATB_2, &QToolButton::clicked, this, &TFFBaseGrid::PrintClick);
    bar->addWidget(ATB_2);
    auto* state = new QLabel(p);
    state->setObjectName(QStringLiteral("AHL_1"));
    bar->addWidget(state);
    bar->addStretch();
    APNL_5Cpt->setText(Word("进货入库列表", "销售出库列表"));
}

QString TFFStockDocList::Word(const char* in, const char* outWord) const {
    return QString::fromUtf8(out_ ? outWord : in);
}

void TFFStockDocList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    core::SetDateEditChecked(ADT_E, false);
    readDepot(ACB_Depot, true);
    BuildColumns();
    AReadData(sJson);
}

void TFFStockDocList::AReadData(const QString& sJson) {
    TFFBaseGrid::AReadData(sJson);
    isSell = sJson.trimmed().isEmpty();
    ACB_Type->clear();
    ACB_Type->addItem(QString());
    if (isSell)
        ACB_Type->addItems({Word("订单入库", "订单出库"), Word("进货入库", "销售出库")});
    else
        ACB_Type->addItems({Word("其它入库", "其它出库"), Word("盘盈入库", "盘亏出库")});
    CAL_4->setText(isSell ? Word("进货入库查询", "销售出库查询")
                          : Word("其它入库查询", "其它出库查询"));
}

bool TFFStockDocList::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

void TFFStockDocList::BuildColumns() {
    const bool money = out_ || core::HasPriceRight(QStringLiteral("成本价"));
    struct Col {
        const char* field;
        QString title;
        int width;
        core::ColAlign align;
        bool shown;
    };
    using A = core::ColAlign;
    const Col cols[] = {
        {"A", QStringLiteral("序"), 30, A::Center, true},
        {"B", QStringLiteral("操作"), 80, A::Center, true},
        {"SR_Code", QStringLiteral("单号"), 120, A::Center, true},
        {"SR_Date", QStringLiteral("日期"), 90, A::Center, true},
        {"SR_SuppNm", Word("供应商", "客户名称"), 200, A::Left, true},
        {"SR_DeptNm", QStringLiteral("仓库"), 60, A::Left, true},
        {"SR_State", QStringLiteral("单据类别"), 90, A::Center, true},
        {"JSR", QStringLiteral("经手人"), 90, A::Center, true},
        {"SR_Cmmdts", QStringLiteral("商品概略"), 180, A::Left, true},
        {"SR_Disj", QStringLiteral("折扣额"), 60, A::Right, money},
        {"SR_Fre", QStringLiteral("其他费用"), 60, A::Right, money},
        {"SR_Amount", Word("应付金额", "应收金额"), 60, A::Right, money},
        {"SR_Deposit", QStringLiteral("定金核销"), 60, A::Right, money},
        {"SR_Paym", Word("本次付款", "本次收款"), 60, A::Right, money},
        {"SR_OderCd", QStringLiteral("订单编号"), 90, A::Center, true},
        {"SR_Auditing", QStringLiteral("审核"), 60, A::Center, core::UserConfig.isAuditing},
        {"SR_Node", QStringLiteral("备注"), 100, A::Left, true},
        {"SR_ReCode", QStringLiteral("SR_ReCode"), 0, A::Center, false},
        {"SR_ID", QStringLiteral("SR_ID"), 0, A::Center, false},
    };
    Json list = Json::array();
    for (const Col& c : cols) {
        const bool hidden = std::string(c.field) == "SR_ReCode" || std::string(c.field) == "SR_ID";
        if (!c.shown && !hidden)
            continue;
        list.push_back(core::NewColumnDefA(QString::fromLatin1(c.field), c.title, c.align, 1,
                                           c.width, hidden, 1));
    }
    dataCol_H = Json::object();
    dataCol_H["ColH"] = list;
    GridHeadCpt_N(0);
    qIDCol = GetFildColIdx(QStringLiteral("SR_ID"));
    qReCodeCol = GetFildColIdx(QStringLiteral("SR_ReCode"));
}

QString TFFStockDocList::QueryText() const {
    Json q = Json::object();
    q["findTxt"] = "";
    q["CustID"] = AEDT_Partner->property("Tag").toInt();
    q["sDate"] = core::DateToText(ADT_S->date()).toStdString();
    q["eDate"] =
        (core::DateEditChecked(ADT_E) ? core::DateToText(ADT_E->date()) : QString()).toStdString();
    q["DateType"] = ATB_RQ->property("Tag").toInt() == 0 ? "SR_Date" : "SR_SaveDate";
    q["SR_State"] = core::ComboStateFilter(ACB_Type).toStdString();
    q["SR_DeptNm"] = ACB_Depot->currentText().toStdString();
    q["tblType"] = out_ ? "10005,10006" : "10002,10003";
    return QString::fromStdString(q.dump());
}

void TFFStockDocList::QueryData() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    const QString text = QueryText();
    std::string answer;
    const bool ok = out_ ? core::GetStrgWnTableData(text.toStdString(), answer)
                         : core::GetTableData(text.toStdString(), answer);
    if (!ok)
        return;
    std::vector<core::TJOSNRec> left, right;
    left.push_back(core::MakeJsonRec(Word("供应商", "客户"), AEDT_Partner->text()));
    right.push_back(core::MakeJsonRec(ATB_RQ->text(), core::DateToText(ADT_S->date())));
    if (core::DateEditChecked(ADT_E))
        right.push_back(core::MakeJsonRec(QStringLiteral("至"), core::DateToText(ADT_E->date())));
    qQryWhere = Json::object();
    qQryWhere["上左"] = core::JsonRecsToObj(left);
    qQryWhere["上右"] = core::JsonRecsToObj(right);
    FillData(QString::fromStdString(answer));
}

void TFFStockDocList::FillData(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return;
    // The row that was current before is made current again when it is still there.
    const int current = ASG_Tp->CurrentRow();
    const QString currentId =
        ASG_Tp->IsDataRow(current) ? GetCells(QStringLiteral("SR_ID"), current) : QString();
    ASG_Tp->BeginUpdate();
    ASG_Tp->ClearRowColors();
    ResetDataRows(std::max<int>(1, int(rows.size())));
    const int first = ASG_Tp->FirstDataRow();
    int select = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Json& e = rows[i];
        const int row = first + int(i);
        ASG_Tp->SetCell(0, row, QString::number(i + 1));
        if (!e.is_object())
            continue;
        for (auto it = e.begin(); it != e.end(); ++it)
            SetCells(QString::fromStdString(it.key()), row, core::FormatJsonCell(it.value()));
        const QString id = core::JsonMemberText(e, QStringLiteral("SR_ID"));
        const bool audited = core::JsonMemberText(e, QStringLiteral("SR_Auditing")) == "1";
        QString links;
        if (audited) {
            SetCells(QStringLiteral("SR_Auditing"), row,
                     Centered(QStringLiteral("<IMG src=\"sh\">")));
            links = GetHtmlBtn(core::htEdit) + ' ' + GetHtmlBtn(core::htCopy);
        } else {
            SetCells(QStringLiteral("SR_Auditing"), row, QString());
            SetCells(QStringLiteral("SR_AudDate"), row, QString());
            links = GetHtmlBtn(core::htEdit) + ' ' + GetHtmlBtn(core::htCopy) + ' ' +
                    GetHtmlBtn(core::htDel);
        }
        SetCells(QStringLiteral("B"), row,
                 SetPAlg(links, core::JsonMemberText(e, QStringLiteral("SR_UserID"))));
        if (core::JsonMemberText(e, QStringLiteral("SR_ReCode")) == QString::number(ReturnCode())) {
            ASG_Tp->SetRowColor(row, QColor(), QColor(Qt::red));
            SetCells(QStringLiteral("SR_State"), row,
                     Centered(QStringLiteral("<IMG src=\"th\">") +
                              core::JsonMemberText(e, QStringLiteral("SR_State")).toHtmlEscaped()));
        }
        QString depots = core::JsonMemberText(e, QStringLiteral("SR_DeptNm"));
        while (depots.startsWith(QLatin1Char(',')))
            depots.remove(0, 1);
        while (depots.endsWith(QLatin1Char(',')))
            depots.chop(1);
        SetCells(QStringLiteral("SR_DeptNm"), row, depots);
        SetCells(QStringLiteral("SR_ID"), row, id);
        if (!currentId.isEmpty() && id == currentId)
            select = row;
    }
    ASG_Tp->EndUpdate();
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
    QString param = QStringLiteral("{ID:%1,type:\"%2\"").arg(id, type);
    if (!isSell)
        param += QStringLiteral(",isSell:1");
    core::SessionHost().OpenMenuItem(out_ ? core::mtStrgWn : core::mtStrgUp, param + '}');
}

void TFFStockDocList::edtOneRow(int aRow) {
    OpenRow(aRow, QStringLiteral("edt"));
}

void TFFStockDocList::cpOneRow(int aRow) {
    OpenRow(aRow, QStringLiteral("cp"));
}

void TFFStockDocList::delOneRow(int aRow) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (id.isEmpty())
        return;
    if (!core::ShowAskMess(this, Word("确认要删除该入库单吗？", "确认要删除该出库单吗？")))
        return;
    std::string result;
    if (!core::DelUnUpAllData(id.toStdString(), result))
        return;
    delGridRow(aRow);
}

bool TFFStockDocList::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == ACB_Depot && core::IsEnterKeyPress(ev)) {
        QueryData();
        return true;
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace trade
