#include "TFFDepotToList.h"

#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/TMenuType.h>
#include <core/util/UColumnDef.h>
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

namespace inventory {

using workspace::Json;

namespace {

QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QDateEdit* NewDate(QWidget* p, const char* name) {
    auto* e = new QDateEdit(p);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return e;
}

} // namespace

TFFDepotToList::TFFDepotToList(QWidget* parent) : TFFBaseGrid(parent) {
    setObjectName(QStringLiteral("TFFDepotToList"));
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
    ADT_S = NewDate(p, "ADT_S");
    label(QStringLiteral("日期"), ADT_S);
    ADT_E = NewDate(p, "ADT_E");
    label(QStringLiteral("至"), ADT_E);
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    AEDT_SRCode = new QLineEdit(p);
    AEDT_SRCode->setObjectName(QStringLiteral("AEDT_SRCode"));
    label(QStringLiteral("单号"), AEDT_SRCode);
    AEDT_Cmmdt = new QLineEdit(p);
    AEDT_Cmmdt->setObjectName(QStringLiteral("AEDT_Cmmdt"));
    AEDT_Cmmdt->setPlaceholderText(QStringLiteral("商品编号/缩写/规格"));
    AEDT_Cmmdt->setProperty("Tag", 0);
    AEDT_Cmmdt->setMinimumWidth(160);
    bar->addWidget(AEDT_Cmmdt);
    BindFilterEdit(AEDT_Cmmdt);
    ATB_DType = new QToolButton(p);
    ATB_DType->setObjectName(QStringLiteral("ATB_DType"));
    auto* sides = new QMenu(ATB_DType);
    for (const auto& [caption, tag] :
         {std::pair{QStringLiteral("调出"), 0}, std::pair{QStringLiteral("调入"), 1}}) {
        QAction* a = sides->addAction(caption);
        a->setProperty("Tag", tag);
        connect(a, &QAction::triggered, this, [this, a] {
            ATB_DType->setText(a->text());
            ATB_DType->setProperty("Tag", a->property("Tag"));
        });
    }
    ATB_DType->setMenu(sides);
    ATB_DType->setPopupMode(QToolButton::InstantPopup);
    ATB_DType->setText(QStringLiteral("调出"));
    ATB_DType->setProperty("Tag", 0);
    bar->addWidget(ATB_DType);
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    label(QStringLiteral("仓库"), ACB_Depot);
    ACB_Depot->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{ADT_S, ADT_E, AEDT_SRCode})
        BindInput(w);
    ATB_btn2 = new QToolButton(p);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setText(QStringLiteral("查询"));
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFDepotToList::QueryData);
    bar->addWidget(ATB_btn2);
    ATB_2 = new QToolButton(p);
    ATB_2->setObjectName(QStringLiteral("ATB_2"));
    ATB_2->setText(QStringLiteral("打印或导出"));
    auto* menu = new QMenu(ATB_2);
    connect(menu->addAction(QStringLiteral("打印预览")), &QAction::triggered, this,
            &TFFBaseGrid::PrintViewClick);
    ATB_2->setMenu(menu);
    ATB_2->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ATB_2, &QToolButton::clicked, this, &TFFBaseGrid::PrintClick);
    bar->addWidget(ATB_2);
    bar->addStretch();
    APNL_5Cpt->setText(QStringLiteral("仓库调拨列表"));
}

void TFFDepotToList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    core::SetDateEditChecked(ADT_E, false);
    readDepot(ACB_Depot, true);
    BuildColumns();
    CAL_4->setText(QStringLiteral("仓库调拨查询"));
}

bool TFFDepotToList::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

void TFFDepotToList::BuildColumns() {
    using A = core::ColAlign;
    struct Col {
        const char* field;
        QString title;
        int width;
        A align;
        bool shown;
    };
    const Col cols[] = {
        {"A", QString(), 30, A::Center, true},
        {"B", QStringLiteral("操作"), 80, A::Center, true},
        {"SR_Date", QStringLiteral("日期"), 80, A::Center, true},
        {"SR_Code", QStringLiteral("单号"), 120, A::Center, true},
        {"PM", QStringLiteral("商品名称"), 200, A::Center, true},
        {"c_spec", QStringLiteral("规格型号"), 120, A::Left, true},
        {"SRE_Qty", QStringLiteral("数量"), 80, A::Right, true},
        {"SRE_CmUnt", QStringLiteral("单位"), 45, A::Center, true},
        {"FromD", QStringLiteral("调出仓库"), 100, A::Center, true},
        {"ToD", QStringLiteral("调入仓库"), 100, A::Center, true},
        {"SR_Auditing", QStringLiteral("审核"), 40, A::Center, core::UserConfig.isAuditing},
        {"SRE_Node", QStringLiteral("商品备注"), 100, A::Right, true},
        {"SR_ID", QString(), 100, A::Center, false},
        {"SR_ReCode", QString(), 100, A::Center, false},
    };
    Json list = Json::array();
    for (const Col& c : cols) {
        const bool key = std::string(c.field) == "SR_ID" || std::string(c.field) == "SR_ReCode";
        if (!c.shown && !key)
            continue;
        list.push_back(core::NewColumnDefA(QString::fromLatin1(c.field), c.title, c.align, 1,
                                           c.width, key, 1));
    }
    dataCol_H = Json::object();
    dataCol_H["ColH"] = list;
    GridHeadCpt_N(0);
    qIDCol = GetFildColIdx(QStringLiteral("SR_ID"));
    qReCodeCol = GetFildColIdx(QStringLiteral("SR_ReCode"));
}

QString TFFDepotToList::QueryText() const {
    Json q = Json::object();
    q["CmmdtID"] = AEDT_Cmmdt->text().trimmed().isEmpty() ? 0 : AEDT_Cmmdt->property("Tag").toInt();
    q["sDate"] = DateText(ADT_S->date()).toStdString();
    q["eDate"] = (core::DateEditChecked(ADT_E) ? DateText(ADT_E->date()) : QString()).toStdString();
    q["SR_Code"] = core::DropSpecialChars(AEDT_SRCode->text().trimmed()).toStdString();
    q["DeptType"] = ATB_DType->property("Tag").toInt() == 1 ? "SRE_CDeptcdTo" : "SRE_CDeptcd";
    q["SR_DeptID"] = core::ComboSelValue(ACB_Depot).toStdString();
    q["tblType"] = "10007";
    return QString::fromStdString(q.dump());
}

void TFFDepotToList::QueryData() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    std::string answer;
    if (!core::ReadSRDataSDB(QueryText().toStdString(), answer))
        return;
    std::vector<core::TJOSNRec> left, right;
    auto add = [](std::vector<core::TJOSNRec>& side, const QString& key, const QString& value) {
        if (!value.trimmed().isEmpty())
            side.push_back(core::MakeJsonRec(key, value));
    };
    add(left, QStringLiteral("商品"), AEDT_Cmmdt->text());
    add(left, ATB_DType->text() + QStringLiteral("仓库"), ACB_Depot->currentText());
    add(right, QStringLiteral("单号"), AEDT_SRCode->text());
    add(right, QStringLiteral("单据日期"), DateText(ADT_S->date()));
    if (core::DateEditChecked(ADT_E))
        add(right, QStringLiteral("至"), DateText(ADT_E->date()));
    qQryWhere = Json::object();
    qQryWhere["上左"] = core::JsonRecsToObj(left);
    qQryWhere["上右"] = core::JsonRecsToObj(right);
    FillDepotToList(QString::fromStdString(answer));
}

void TFFDepotToList::FillDepotToList(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return;
    const int current = ASG_Tp->CurrentRow();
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
            SetCells(QStringLiteral("SR_AudDate"), row, QString());
            links += QLatin1Char(' ') + GetHtmlBtn(core::htDel);
        }
        SetCells(QStringLiteral("B"), row,
                 SetPAlg(links, core::JsonMemberText(e, QStringLiteral("SR_UserID"))));
    }
    ASG_Tp->EndUpdate();
    if (ASG_Tp->IsDataRow(current))
        ASG_Tp->SetCurrentRow(current);
    // The rows of one transfer show its date, number and links once.
    mergeRowS(QStringLiteral("SR_ID"), QStringLiteral("B,SR_Date,SR_Code"), QString());
    SetGridPageAll(1, 1);
    setStateTxt(QStringLiteral("仓库调拨"));
}

void TFFDepotToList::edtOneRow(int aRow) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (id.isEmpty())
        return;
    core::SessionHost().OpenMenuItem(core::mtDepotTo,
                                     QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
}

void TFFDepotToList::delOneRow(int aRow) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (id.isEmpty() || !core::ShowAskMess(this, QStringLiteral("确认要删除该调拨单吗？")))
        return;
    std::string result;
    if (!core::DelUnUpAllData(id.toStdString(), result))
        return;
    // The reply of a delete is no list: the query runs again, so the other transfers stay.
    QueryData();
}

bool TFFDepotToList::eventFilter(QObject* obj, QEvent* ev) {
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
