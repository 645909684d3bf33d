#include "TFFCostAdjustmentList.h"

#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/TMenuType.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <masterdata/TFCommdtSel.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace inventory {

using workspace::Json;

namespace {

QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TFFCostAdjustmentList::TFFCostAdjustmentList(QWidget* parent) : TFFBaseGrid(parent) {
    setObjectName(QStringLiteral("TFFCostAdjustmentList"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    auto label = [&](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption, p);
        l->setBuddy(buddy);
        bar->addWidget(l);
        bar->addWidget(buddy);
    };
    ATB_1 = new QToolButton(p);
    ATB_1->setObjectName(QStringLiteral("ATB_1"));
    ATB_1->setText(QStringLiteral("本日"));
    bar->addWidget(ATB_1);
    for (const auto& [edit, name, caption] : {std::tuple{&ADT_S, "ADT_S", QStringLiteral("日期")},
                                              std::tuple{&ADT_E, "ADT_E", QStringLiteral("至")}}) {
        *edit = new QDateEdit(p);
        (*edit)->setObjectName(QString::fromLatin1(name));
        (*edit)->setCalendarPopup(true);
        (*edit)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        label(caption, *edit);
    }
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    AEDT_Cmmdt = new QLineEdit(p);
    AEDT_Cmmdt->setObjectName(QStringLiteral("AEDT_Cmmdt"));
    AEDT_Cmmdt->setPlaceholderText(QStringLiteral("商品编号/缩写/规格"));
    AEDT_Cmmdt->setProperty("Tag", 0);
    AEDT_Cmmdt->setMinimumWidth(160);
    bar->addWidget(AEDT_Cmmdt);
    BindFilterEdit(AEDT_Cmmdt);
    AMB_Supp = new QToolButton(p);
    AMB_Supp->setObjectName(QStringLiteral("AMB_Supp"));
    AMB_Supp->setText(QStringLiteral("..."));
    bar->addWidget(AMB_Supp);
    connect(AMB_Supp, &QToolButton::clicked, this, [this] {
        QString id, name;
        if (!masterdata::SelectCmmdtDlg(this, id, name))
            return;
        AEDT_Cmmdt->setProperty("Tag", id.toLongLong());
        AEDT_Cmmdt->setText(name);
    });
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    label(QStringLiteral("仓库"), ACB_Depot);
    ACB_Depot->installEventFilter(this);
    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    label(QStringLiteral("类别"), ACB_Type);
    ATB_btn2 = new QToolButton(p);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setText(QStringLiteral("查询"));
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFCostAdjustmentList::QueryData);
    bar->addWidget(ATB_btn2);
    bar->addStretch();
    APNL_5Cpt->setText(QStringLiteral("库存成本调整列表"));
}

void TFFCostAdjustmentList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    ADT_S->setDate(AccountToday());
    ADT_E->setDate(AccountToday());
    core::SetDateEditChecked(ADT_E, false);
    readDepot(ACB_Depot, true);
    core::FillTypeSelect(ACB_Type, true);
    BuildColumns();
    CAL_4->setText(QStringLiteral("库存成本调整查询"));
}

bool TFFCostAdjustmentList::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

void TFFCostAdjustmentList::BuildColumns() {
    using A = core::ColAlign;
    struct Col {
        const char* field;
        QString title;
        int width;
        A align;
        bool shown;
    };
    const Col cols[] = {
        {"A", QStringLiteral("序"), 30, A::Center, true},
        {"fun", QStringLiteral("操作"), 60, A::Center, true},
        {"SR_Date", QStringLiteral("单据日期"), 100, A::Left, true},
        {"SR_Code", QStringLiteral("单据编号"), 120, A::Center, true},
        {"SR_DeptNm", QStringLiteral("仓库"), 140, A::Left, true},
        {"SR_State", QStringLiteral("单据类型"), 130, A::Left, true},
        {"SR_Amount", QStringLiteral("调整金额"), 80, A::Left, true},
        {"SR_Auditing", QStringLiteral("审核"), 80, A::Center, core::UserConfig.isAuditing},
        {"SR_Node", QStringLiteral("备注"), 200, A::Center, true},
        {"SR_ID", QString(), 0, A::Center, false},
    };
    Json list = Json::array();
    for (const Col& c : cols) {
        const bool key = std::string(c.field) == "SR_ID";
        if (!c.shown && !key)
            continue;
        list.push_back(core::NewColumnDefA(QString::fromLatin1(c.field), c.title, c.align, 1,
                                           c.width, key, 1));
    }
    dataCol_H = Json::object();
    dataCol_H["ColH"] = list;
    GridHeadCpt_N(0);
    qIDCol = GetFildColIdx(QStringLiteral("SR_ID"));
}

QString TFFCostAdjustmentList::QueryText() const {
    Json q = Json::object();
    q["CmmdtID"] = AEDT_Cmmdt->text().trimmed().isEmpty()
                       ? std::string()
                       : AEDT_Cmmdt->property("Tag").toString().toStdString();
    q["sDate"] = DateText(ADT_S->date()).toStdString();
    q["eDate"] = (core::DateEditChecked(ADT_E) ? DateText(ADT_E->date()) : QString()).toStdString();
    const QString type = core::ComboSelValue(ACB_Type);
    q["CmmType"] = type.isEmpty() ? std::string() : core::QuoteCommaList(type).toStdString();
    q["DepotID"] = core::ComboSelValue(ACB_Depot).toStdString();
    return QString::fromStdString(q.dump());
}

void TFFCostAdjustmentList::QueryData() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    std::string answer;
    if (!core::GetCostAdjustmentData(QueryText().toStdString(), answer))
        return;
    std::vector<core::TJOSNRec> left, right;
    if (!AEDT_Cmmdt->text().trimmed().isEmpty())
        left.push_back(core::MakeJsonRec(QStringLiteral("商品"), AEDT_Cmmdt->text()));
    right.push_back(core::MakeJsonRec(QStringLiteral("日期"), DateText(ADT_S->date())));
    if (core::DateEditChecked(ADT_E))
        right.push_back(core::MakeJsonRec(QStringLiteral("至"), DateText(ADT_E->date())));
    qQryWhere = Json::object();
    qQryWhere["上左"] = core::JsonRecsToObj(left);
    qQryWhere["上右"] = core::JsonRecsToObj(right);
    FillCostAdjustmentList(QString::fromStdString(answer));
}

void TFFCostAdjustmentList::FillCostAdjustmentList(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return;
    ASG_Tp->BeginUpdate();
    ResetDataRows(std::max<int>(1, int(rows.size())));
    const int first = ASG_Tp->FirstDataRow();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Json& e = rows[i];
        const int row = first + int(i);
        ASG_Tp->SetCell(0, row, QString::number(i + 1));
        if (!e.is_object())
            continue;
        for (auto it = e.begin(); it != e.end(); ++it)
            SetCells(QString::fromStdString(it.key()), row, core::FormatJsonCell(it.value()));
        const bool audited = core::JsonMemberText(e, QStringLiteral("SR_Auditing")) == "1";
        QString links = GetHtmlBtn(core::htEdit);
        if (audited) {
            SetCells(QStringLiteral("SR_Auditing"), row,
                     QStringLiteral("<P align=\"center\"><IMG src=\"sh\"></P>"));
        } else {
            SetCells(QStringLiteral("SR_Auditing"), row, QString());
            links += QLatin1Char(' ') + GetHtmlBtn(core::htDel);
        }
        SetCells(QStringLiteral("fun"), row,
                 SetPAlg(links, core::JsonMemberText(e, QStringLiteral("SR_UserID"))));
        QString depots = core::JsonMemberText(e, QStringLiteral("SR_DeptNm"));
        while (depots.startsWith(QLatin1Char(',')))
            depots.remove(0, 1);
        while (depots.endsWith(QLatin1Char(',')))
            depots.chop(1);
        SetCells(QStringLiteral("SR_DeptNm"), row, depots);
    }
    ASG_Tp->EndUpdate();
    setStateTxt(QStringLiteral("成本调整"));
}

void TFFCostAdjustmentList::edtOneRow(int aRow) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (!id.isEmpty())
        core::SessionHost().OpenMenuItem(core::mtCostAdjustment,
                                         QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
}

void TFFCostAdjustmentList::delOneRow(int aRow) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (id.isEmpty() || !core::ShowAskMess(this, QStringLiteral("确认要删除该成本调整单吗？")))
        return;
    std::string result;
    if (!core::DelCostAdjustment(id.toStdString(), result))
        return;
    delGridRow(aRow);
}

bool TFFCostAdjustmentList::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == ACB_Depot && ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            QueryData();
            return true;
        }
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace inventory
