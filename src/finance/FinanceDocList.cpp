#include "FinanceDocList.h"

#include <core/gateway/UDataServer.h>
#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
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

#include <algorithm>

namespace finance {

namespace {

QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString Centered(const QString& html) {
    return QStringLiteral("<P align=\"center\">") + html + QStringLiteral("</P>");
}

int AlignCode(core::ColAlign a) {
    return a == core::ColAlign::Left ? 1 : a == core::ColAlign::Right ? 2 : 3;
}

} // namespace

TFFFinanceDocList::TFFFinanceDocList(QWidget* parent, FinanceListDef def)
    : TFFBaseGrid(parent), def_(std::move(def)) {
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    auto label = [&](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption, p);
        l->setBuddy(buddy);
        bar->addWidget(l);
        bar->addWidget(buddy);
    };
    if (def_.partner) {
        AEDT_All = new QLineEdit(p);
        AEDT_All->setObjectName(QStringLiteral("AEDT_All"));
        AEDT_All->setPlaceholderText(QStringLiteral("编码/名称/缩写"));
        AEDT_All->setProperty("Tag", 0);
        AEDT_All->setMinimumWidth(160);
        label(QStringLiteral("往来单位"), AEDT_All);
        BindFilterEdit(AEDT_All);
    }
    auto date = [&](QDateEdit*& e, const char* name) {
        e = new QDateEdit(p);
        e->setObjectName(QLatin1String(name));
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    };
    date(ADT_S, "ADT_S");
    label(QStringLiteral("单据日期"), ADT_S);
    date(ADT_E, "ADT_E");
    label(QStringLiteral("至"), ADT_E);
    ATB_1 = new QToolButton(p);
    ATB_1->setObjectName(QStringLiteral("ATB_1"));
    ATB_1->setText(QStringLiteral("本日"));
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    bar->addWidget(ATB_1);
    AEDT_DH = new QLineEdit(p);
    AEDT_DH->setObjectName(QStringLiteral("AEDT_DH"));
    AEDT_DH->installEventFilter(this);
    label(QString::fromUtf8(def_.numberLabel), AEDT_DH);
    if (def_.staff) {
        ACB_User = new QComboBox(p);
        ACB_User->setObjectName(QStringLiteral("ACB_User"));
        ACB_User->installEventFilter(this);
        label(QStringLiteral("经手人"), ACB_User);
    }
    if (def_.account) {
        ACB_ACC = new QComboBox(p);
        ACB_ACC->setObjectName(QStringLiteral("ACB_ACC"));
        ACB_ACC->installEventFilter(this);
        label(QStringLiteral("结算账户"), ACB_ACC);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ADT_S, ADT_E})
        BindInput(w);
    ATB_btn2 = new QToolButton(p);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setText(QStringLiteral("查询"));
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFFinanceDocList::QueryData);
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
    bar->addStretch();
    CAL_4->setText(QString::fromUtf8(def_.title));
    APNL_5Cpt->setText(QString::fromUtf8(def_.caption));
}

void TFFFinanceDocList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    core::SetDateEditChecked(ADT_E, false);
    if (ACB_User) {
        core::FillUserCombo(ACB_User, true);
        // Beside a partner filter the list starts with the current user's documents; alone,
        // with every staff member's.
        if (!AEDT_All)
            ACB_User->setCurrentIndex(0);
    }
    if (ACB_ACC) {
        std::string accounts;
        if (core::GetBasicInAccount(accounts))
            core::ComboLoadPairs(ACB_ACC, QString::fromStdString(accounts), true);
    }
    BuildColumns();
}

bool TFFFinanceDocList::AClose() {
    TFFBaseGrid::AClose();
    if (ACB_User)
        core::ComboClearItems(ACB_User);
    if (ACB_ACC)
        core::ComboClearItems(ACB_ACC);
    return true;
}

void TFFFinanceDocList::BuildColumns() {
    Json list = Json::array();
    for (const FinanceListColumn& c : def_.columns) {
        if (c.auditOnly && !core::UserConfig.isAuditing)
            continue;
        const QString field = QString::fromUtf8(c.field);
        list.push_back(core::NewColumnDefA(field, c.title ? QString::fromUtf8(c.title) : field,
                                           c.align, 1, c.width, c.hidden, 1));
    }
    dataCol_H = Json::object();
    dataCol_H["ColH"] = list;
    GridHeadCpt_N(0);
    qIDCol = GetFildColIdx(QStringLiteral("FID"));
    qReCodeCol = GetFildColIdx(QStringLiteral("FReCode"));
    if (qIDCol < 0)
        qIDCol = 0;
    if (qReCodeCol < 0)
        qReCodeCol = 0;
}

QString TFFFinanceDocList::QueryText() const {
    Json q = Json::object();
    if (AEDT_All)
        q["CustID"] = AEDT_All->property("Tag").toInt();
    if (ACB_User && !AEDT_All)
        q["UserID"] = core::ComboSelValue(ACB_User).toStdString();
    q["sDate"] = DateText(ADT_S->date()).toStdString();
    q["eDate"] = (core::DateEditChecked(ADT_E) ? DateText(ADT_E->date()) : QString()).toStdString();
    if (ACB_ACC)
        q["Account"] = core::ComboSelValue(ACB_ACC).toStdString();
    if (ACB_User && AEDT_All)
        q["UserID"] = core::ComboSelValue(ACB_User).toStdString();
    const QString number = QLatin1String(def_.numberKey) == QLatin1String("Dh")
                               ? AEDT_DH->text()
                               : core::DropSpecialChars(AEDT_DH->text());
    q[def_.numberKey] = number.toStdString();
    if (def_.tblType)
        q["tblType"] = def_.tblType;
    return QString::fromStdString(wire::DumpCompact(q));
}

void TFFFinanceDocList::QueryData() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    std::string answer;
    if (!core::CallService(def_.operation, QueryText().toStdString(), answer, true, true))
        return;
    std::vector<core::TJOSNRec> left, right;
    if (AEDT_All)
        left.push_back(core::MakeJsonRec(QStringLiteral("往来单位"), AEDT_All->text()));
    left.push_back(core::MakeJsonRec(QString::fromUtf8(def_.numberLabel), AEDT_DH->text()));
    if (ACB_User)
        left.push_back(core::MakeJsonRec(QStringLiteral("经手人"), ACB_User->currentText()));
    if (ACB_ACC)
        left.push_back(core::MakeJsonRec(QStringLiteral("结算账户"), ACB_ACC->currentText()));
    right.push_back(core::MakeJsonRec(QStringLiteral("日期"), DateText(ADT_S->date())));
    if (core::DateEditChecked(ADT_E))
        right.push_back(core::MakeJsonRec(QStringLiteral("至"), DateText(ADT_E->date())));
    qQryWhere = Json::object();
    qQryWhere["上左"] = core::JsonRecsToObj(left);
    qQryWhere["上右"] = core::JsonRecsToObj(right);
    FillData(QString::fromStdString(answer));
}

void TFFFinanceDocList::FillData(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return;
    const int current = ASG_Tp->CurrentRow();
    ASG_Tp->BeginUpdate();
    ASG_Tp->ClearRowColors();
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
        for (const FinanceListColumn& c : def_.columns)
            if (c.lines)
                SetCells(QString::fromUtf8(c.field), row,
                         core::HtmlLines(core::JsonMemberText(e, QString::fromUtf8(c.field)),
                                         QStringLiteral(","), QChar(), AlignCode(c.align)));
        const bool audited =
            core::JsonMemberText(e, QString::fromUtf8(def_.auditKey)) == QLatin1String("1");
        QString links = GetHtmlBtn(core::htEdit);
        if (!audited)
            links += QLatin1Char(' ') + GetHtmlBtn(core::htDel);
        if (def_.auditCol)
            SetCells(QString::fromUtf8(def_.auditCol), row,
                     audited ? Centered(QStringLiteral("<IMG src=\"sh\">")) : QString());
        SetCells(QStringLiteral("B"), row,
                 SetPAlg(links, core::JsonMemberText(e, QString::fromUtf8(def_.userKey))));
        SetCells(QString::fromUtf8(def_.idCol), row,
                 core::JsonMemberText(e, QString::fromUtf8(def_.idKey)));
        const QString reCode = core::JsonMemberText(e, QStringLiteral("F_ReCode"));
        SetCells(QStringLiteral("FReCode"), row, reCode);
    }
    ASG_Tp->EndUpdate();
    if (def_.fitRows || std::any_of(def_.columns.begin(), def_.columns.end(),
                                    [](const FinanceListColumn& c) { return c.lines; }))
        for (int r = first; r < first + int(rows.size()); ++r)
            ASG_Tp->FitRowHeight(r);
    SetGridPageAll(1, 1);
    if (current > 0 && ASG_Tp->IsDataRow(current))
        ASG_Tp->SetCurrentRow(current);
    setStateTxt(QString::fromUtf8(def_.stateWord));
}

void TFFFinanceDocList::edtOneRow(int aRow) {
    const QString id = GetCells(QString::fromUtf8(def_.idCol), aRow);
    if (id.isEmpty())
        return;
    core::SessionHost().OpenMenuItem(def_.openWith, QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
}

void TFFFinanceDocList::delOneRow(int aRow) {
    ASG_Tp->SetCurrentRow(aRow);
    const QString id = GetCells(QString::fromUtf8(def_.idCol), aRow);
    if (id.isEmpty() || !core::ShowAskMess(this, QString::fromUtf8(def_.deleteQuestion)))
        return;
    std::string result;
    bool ok = false;
    switch (def_.deleteBy) {
    case FinanceListDef::Delete::Finance:
        ok = core::CallService("finance_model/DelFnnc", id.toStdString(), result, true, true);
        break;
    case FinanceListDef::Delete::WriteOff:
        ok = core::CallService("financehx_model/DelWriteOff", id.toStdString(), result, true, true);
        break;
    case FinanceListDef::Delete::Transfer:
        ok = core::DelUnUpAllData(id.toStdString(), result);
        break;
    }
    if (!ok)
        return;
    if (def_.requeryAfterDelete)
        QueryData();
    else
        delGridRow(aRow);
}

bool TFFFinanceDocList::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
        if (enter && ((obj == AEDT_DH && def_.enterOnNumber) || (ACB_ACC && obj == ACB_ACC) ||
                      (ACB_User && obj == ACB_User && !AEDT_All))) {
            QueryData();
            return true;
        }
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace finance
