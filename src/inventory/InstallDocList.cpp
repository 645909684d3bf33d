#include "InstallDocList.h"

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

TFFInstallDocList::TFFInstallDocList(QWidget* parent, bool dismantle)
    : TFFBaseGrid(parent), dismantle_(dismantle) {
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    auto label = [&](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption, p);
        l->setBuddy(buddy);
        bar->addWidget(l);
    };
    ATB_1 = new QToolButton(p);
    ATB_1->setObjectName(QStringLiteral("ATB_1"));
    ATB_1->setText(QStringLiteral("本日"));
    ADT_S = NewDate(p, "ADT_S");
    label(QStringLiteral("单据日期"), ADT_S);
    bar->addWidget(ADT_S);
    ADT_E = NewDate(p, "ADT_E");
    label(QStringLiteral("至"), ADT_E);
    bar->addWidget(ADT_E);
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    if (dismantle_)
        ATB_1->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(ATB_1);
    AEDT_MC = new QLineEdit(p);
    AEDT_MC->setObjectName(QStringLiteral("AEDT_MC"));
    label(QStringLiteral("单号"), AEDT_MC);
    bar->addWidget(AEDT_MC);
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    ACB_Depot->setPlaceholderText(QStringLiteral("组合物品仓库"));
    label(QStringLiteral("仓库"), ACB_Depot);
    bar->addWidget(ACB_Depot);
    ACB_Depot->installEventFilter(this);
    ATB_RQ = new QToolButton(p);
    ATB_RQ->setObjectName(QStringLiteral("ATB_RQ"));
    auto* kinds = new QMenu(ATB_RQ);
    for (const QString& caption : {QStringLiteral("组合物品"), QStringLiteral("零配件")}) {
        QAction* a = kinds->addAction(caption);
        a->setProperty("Tag", kinds->actions().size() - 1);
        connect(a, &QAction::triggered, this, [this, a] { SelDateType(a, ATB_RQ); });
    }
    ATB_RQ->setMenu(kinds);
    ATB_RQ->setPopupMode(QToolButton::InstantPopup);
    ATB_RQ->setText(QStringLiteral("组合物品"));
    ATB_RQ->setProperty("Tag", 0);
    bar->addWidget(ATB_RQ);
    AEDT_Commdt = new QLineEdit(p);
    AEDT_Commdt->setObjectName(QStringLiteral("AEDT_Commdt"));
    AEDT_Commdt->setPlaceholderText(QStringLiteral("编码/名称/规格"));
    AEDT_Commdt->setProperty("Tag", 0);
    AEDT_Commdt->setMinimumWidth(160);
    // Typing a new text forgets the commodity chosen before.
    connect(AEDT_Commdt, &QLineEdit::textEdited, this,
            [this] { AEDT_Commdt->setProperty("Tag", 0); });
    bar->addWidget(AEDT_Commdt);
    BindFilterEdit(AEDT_Commdt);
    for (QWidget* w : std::initializer_list<QWidget*>{ADT_S, ADT_E, AEDT_MC})
        BindInput(w);
    ATB_btn2 = new QToolButton(p);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setText(QStringLiteral("查询"));
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFInstallDocList::RunQuery);
    bar->addWidget(ATB_btn2);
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
    CAL_4->setText(dismantle_ ? QStringLiteral("拆卸单历史查询")
                              : QStringLiteral("组装单历史查询"));
    if (dismantle_)
        APNL_5Cpt->setText(QStringLiteral("拆卸单历史列表"));
}

void TFFInstallDocList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    LeftMenuImgIdx = 0;
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    core::SetDateEditChecked(ADT_E, false);
    readDepot(ACB_Depot, true);
    BuildColumns();
}

void TFFInstallDocList::BuildColumns() {
    struct Col {
        const char* field;
        const char* title;
        int width;
        core::ColAlign align;
    };
    using A = core::ColAlign;
    std::vector<Col> cols = {{"A", "", 30, A::Center},
                             {"B", "操作", 80, A::Center},
                             {"SRDate", "日期", 80, A::Center},
                             {"Code", "单号", 120, A::Center},
                             {"Depot", "仓库", 80, A::Center},
                             {"SR_Auditing", "审核", 40, A::Center},
                             {"PCName", "组合物品", 200, A::Left},
                             {"PFre", "费用", 60, A::Right},
                             {"PQty", "数量", 80, A::Right},
                             {"PUnit", "单位", 45, A::Center},
                             {"PPrice", "单位成本", 70, A::Right},
                             {"PAmount", "成本金额", 70, A::Right},
                             {"SCName", "零配件", 200, A::Center},
                             {"SQty", "配件数量", 70, A::Center},
                             {"SPrice", "单价", 70, A::Center},
                             {"SAmount", "金额", 70, A::Center},
                             {"SNode", "备注", 150, A::Center},
                             {"PUnde", "单据备注", 150, A::Left},
                             {"SR_ID", "", 0, A::Center}};
    if (dismantle_)
        cols.push_back({"SR_ReCode", "", 0, A::Center});
    Json list = Json::array();
    for (const Col& c : cols) {
        const std::string f = c.field;
        if (f == "SR_Auditing" && !core::UserConfig.isAuditing)
            continue;
        const bool hidden = f == "SR_ID" || f == "SR_ReCode";
        list.push_back(core::NewColumnDefA(QString::fromLatin1(c.field), QString::fromUtf8(c.title),
                                           c.align, 1, c.width, hidden, 1));
    }
    dataCol_H = Json::object();
    dataCol_H["ColH"] = list;
    GridHeadCpt_N(0);
    if (dismantle_) {
        // A double click shows the document's quick view.
        qIDCol = GetFildColIdx(QStringLiteral("SR_ID"));
        qReCodeCol = GetFildColIdx(QStringLiteral("SR_ReCode"));
    }
}

QString TFFInstallDocList::QueryText() const {
    Json q = Json::object();
    q["DH"] = core::DropSpecialChars(AEDT_MC->text()).toStdString();
    q["CmmdtID"] = AEDT_Commdt->property("Tag").toLongLong();
    q["CmmdtType"] = ATB_RQ->property("Tag").toInt();
    q["sDate"] = DateText(ADT_S->date()).toStdString();
    q["eDate"] = (core::DateEditChecked(ADT_E) ? DateText(ADT_E->date()) : QString()).toStdString();
    q["DeptID"] = ACB_Depot->currentData().toString().toStdString();
    q["MainType"] = dismantle_ ? "10005" : "10002";
    q["tblType"] = dismantle_ ? "10023" : "10022";
    return QString::fromStdString(q.dump());
}

void TFFInstallDocList::RunQuery() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    std::string answer;
    if (!core::ReadInstaOrDismDataList(QueryText().toStdString(), answer))
        return;
    std::vector<core::TJOSNRec> left, right;
    left.push_back(core::MakeJsonRec(ATB_RQ->text(), AEDT_Commdt->text()));
    left.push_back(core::MakeJsonRec(QStringLiteral("单号"), AEDT_MC->text()));
    left.push_back(core::MakeJsonRec(QStringLiteral("仓库"), ACB_Depot->currentText()));
    right.push_back(core::MakeJsonRec(QStringLiteral("单据日期"), DateText(ADT_S->date())));
    right.push_back(core::MakeJsonRec(
        QStringLiteral("至"), core::DateEditChecked(ADT_E) ? DateText(ADT_E->date()) : QString()));
    qQryWhere = Json::object();
    qQryWhere["上左"] = core::JsonRecsToObj(left);
    qQryWhere["上右"] = core::JsonRecsToObj(right);
    FillRows(QString::fromStdString(answer));
}

void TFFInstallDocList::FillRows(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return;
    const int current = ASG_Tp->CurrentRow();
    const QString currentId =
        ASG_Tp->IsDataRow(current) ? GetCells(QStringLiteral("SR_ID"), current) : QString();
    ASG_Tp->BeginUpdate();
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
        // The parts stand one under the other.
        for (const char* key : {"SCName", "SNode"})
            SetCells(QString::fromLatin1(key), row,
                     core::HtmlLines(core::JsonMemberText(e, QString::fromLatin1(key)),
                                     QStringLiteral(","), QChar(), 1));
        for (const char* key : {"SQty", "SPrice", "SAmount"})
            SetCells(QString::fromLatin1(key), row,
                     core::HtmlLines(core::JsonMemberText(e, QString::fromLatin1(key)),
                                     QStringLiteral(","), QChar(), 3));
        QString links = GetHtmlBtn(core::htEdit) + ' ' + GetHtmlBtn(core::htCopy);
        if (core::JsonMemberText(e, QStringLiteral("SR_Auditing")) == "1") {
            SetCells(QStringLiteral("SR_Auditing"), row,
                     QStringLiteral("<P align=\"center\"><IMG src=\"sh\"></P>"));
        } else {
            SetCells(QStringLiteral("SR_Auditing"), row, QString());
            SetCells(QStringLiteral("SR_AudDate"), row, QString());
            links += ' ' + GetHtmlBtn(core::htDel);
        }
        SetCells(QStringLiteral("B"), row,
                 SetPAlg(links, core::JsonMemberText(e, QStringLiteral("SR_UserID"))));
        const QString id = core::JsonMemberText(e, QStringLiteral("SR_ID"));
        SetCells(QStringLiteral("SR_ID"), row, id);
        ASG_Tp->FitRowHeight(row);
        if (!currentId.isEmpty() && id == currentId)
            select = row;
    }
    ASG_Tp->EndUpdate();
    SetGridPageAll(1, 1);
    if (select >= 0)
        ASG_Tp->SetCurrentRow(select);
    setStateTxt(dismantle_ ? QStringLiteral("拆分件") : QStringLiteral("组合件"));
}

void TFFInstallDocList::OpenRow(int aRow, const QString& type) {
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (id.isEmpty())
        return;
    core::SessionHost().OpenMenuItem(dismantle_ ? core::mtDismantle : core::mtInstall,
                                     QStringLiteral("{ID:%1,type:\"%2\"}").arg(id, type));
}

void TFFInstallDocList::edtOneRow(int aRow) {
    OpenRow(aRow, QStringLiteral("edt"));
}

void TFFInstallDocList::cpOneRow(int aRow) {
    OpenRow(aRow, QStringLiteral("cp"));
}

void TFFInstallDocList::delOneRow(int aRow) {
    ASG_Tp->SetCurrentRow(aRow);
    const QString id = GetCells(QStringLiteral("SR_ID"), aRow);
    if (id.isEmpty())
        return;
    if (!core::ShowAskMess(this, QStringLiteral("确认要删除该单据吗？")))
        return;
    std::string result;
    if (!core::DelUnUpAllData(id.toStdString(), result))
        return;
    delGridRow(aRow);
}

void TFFInstallDocList::TipCmmdtReturn(const QString& sVal) {
    AEDT_Commdt->setProperty("Tag", sVal.toLongLong());
}

bool TFFInstallDocList::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == ACB_Depot && ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            RunQuery();
            return true;
        }
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace inventory
