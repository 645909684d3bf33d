#include "TFFReport.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/MessageSink.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace workspace {

namespace {

QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

std::string S(const QString& s) {
    return s.toStdString();
}

QLabel* AddLabel(QHBoxLayout* bar, QWidget* parent, const QString& caption, QWidget* buddy) {
    auto* l = new QLabel(caption, parent);
    l->setBuddy(buddy);
    bar->addWidget(l);
    return l;
}

bool IsEnter(QEvent* ev) {
    if (ev->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<QKeyEvent*>(ev)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

} // namespace

TFFReport::TFFReport(QWidget* parent, ReportDescription description)
    : TFFBaseGrid(parent), d_(std::move(description)) {
    if (!d_.fetch)
        d_.fetch = [](const std::string& q, std::string& r) {
            return core::GetStorageReport(q, r);
        };
    CAL_4->setText(d_.title);
    if (!d_.gridCaption.isEmpty())
        APNL_5Cpt->setText(d_.gridCaption);
    BuildLayout();
}

void TFFReport::BuildLayout() {
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    if (!d_.partnerEdit.isEmpty()) {
        AEDT_Partner = new QLineEdit(p);
        AEDT_Partner->setObjectName(d_.partnerEdit);
        AEDT_Partner->setPlaceholderText(d_.partnerPlaceholder);
        AEDT_Partner->setProperty("Tag", 0);
        AEDT_Partner->setMinimumWidth(160);
        AddLabel(bar, p, d_.partnerCaption, AEDT_Partner);
        bar->addWidget(AEDT_Partner);
        BindFilterEdit(AEDT_Partner);
    }
    AEDT_Cmmdt = new QLineEdit(p);
    AEDT_Cmmdt->setObjectName(QStringLiteral("AEDT_Cmmdt"));
    AEDT_Cmmdt->setPlaceholderText(d_.commodityPlaceholder);
    AEDT_Cmmdt->setProperty("Tag", 0);
    AEDT_Cmmdt->setMinimumWidth(160);
    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    ACB_Tag = new QComboBox(p);
    ACB_Tag->setObjectName(QStringLiteral("ACB_Tag"));
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    if (d_.stockFilters) {
        if (d_.commodityLabel)
            AddLabel(bar, p, QStringLiteral("商品"), AEDT_Cmmdt);
        bar->addWidget(AEDT_Cmmdt);
        BindFilterEdit(AEDT_Cmmdt);
        if (!d_.pickerName.isEmpty()) {
            AMB_Picker = new QToolButton(p);
            AMB_Picker->setObjectName(d_.pickerName);
            AMB_Picker->setText(QStringLiteral("…"));
            connect(AMB_Picker, &QToolButton::clicked, this, [this] { CmmdeSelClick(AEDT_Cmmdt); });
            bar->addWidget(AMB_Picker);
        }
        AddLabel(bar, p, QStringLiteral("类别"), ACB_Type);
        bar->addWidget(ACB_Type);
        AddLabel(bar, p, QStringLiteral("标签"), ACB_Tag);
        bar->addWidget(ACB_Tag);
        AddLabel(bar, p, QStringLiteral("仓库"), ACB_Depot);
        bar->addWidget(ACB_Depot);
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{AEDT_Cmmdt, ACB_Type, ACB_Tag, ACB_Depot})
            w->hide();
    }

    ADT_S = new QDateEdit(p);
    ADT_S->setObjectName(QStringLiteral("ADT_S"));
    ADT_S->setCalendarPopup(true);
    ADT_S->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    QLabel* dateLabel = AddLabel(bar, p, d_.dateCaption, ADT_S);
    bar->addWidget(ADT_S);
    dateLabel->setVisible(d_.startDateVisible);
    ADT_S->setVisible(d_.startDateVisible);
    if (d_.endDate) {
        ADT_E = new QDateEdit(p);
        ADT_E->setObjectName(QStringLiteral("ADT_E"));
        ADT_E->setCalendarPopup(true);
        ADT_E->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        core::ShowDateEditCheckBox(ADT_E, false);
        AddLabel(bar, p, QStringLiteral("至"), ADT_E);
        bar->addWidget(ADT_E);
        ATB_1 = new QToolButton(p);
        ATB_1->setObjectName(QStringLiteral("ATB_1"));
        ATB_1->setText(QStringLiteral("本日"));
        BindDatePresets(ATB_1, ADT_S, ADT_E);
        bar->addWidget(ATB_1);
    }
    if (!d_.stockFilters && !d_.partnerTypeCaption.isEmpty()) {
        AddLabel(bar, p, d_.partnerTypeCaption, ACB_Type);
        bar->addWidget(ACB_Type);
        ACB_Type->show();
        ACB_Type->installEventFilter(this);
    }
    if (d_.accountCombo) {
        ACB_ACC = new QComboBox(p);
        ACB_ACC->setObjectName(QStringLiteral("ACB_ACC"));
        AddLabel(bar, p, QStringLiteral("结算账户"), ACB_ACC);
        bar->addWidget(ACB_ACC);
        ACB_ACC->installEventFilter(this);
    }
    if (d_.staffCombo) {
        ACB_User = new QComboBox(p);
        ACB_User->setObjectName(QStringLiteral("ACB_User"));
        AddLabel(bar, p, QStringLiteral("经手人"), ACB_User);
        bar->addWidget(ACB_User);
        BindInput(ACB_User);
    }
    if (!d_.codeCaption.isEmpty()) {
        AEDT_IMEIPc = new QLineEdit(p);
        AEDT_IMEIPc->setObjectName(QStringLiteral("AEDT_IMEIPc"));
        AddLabel(bar, p, d_.codeCaption, AEDT_IMEIPc);
        bar->addWidget(AEDT_IMEIPc);
        AEDT_IMEIPc->installEventFilter(this);
    } else if (d_.stockFilters) {
        ACB_Depot->installEventFilter(this);
    }

    ATB_btn2 = new QToolButton(p);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setText(QStringLiteral("查询"));
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFReport::QueryReport);
    bar->addWidget(ATB_btn2);
    ATB_2 = new QToolButton(p);
    ATB_2->setObjectName(QStringLiteral("ATB_2"));
    ATB_2->setText(d_.printCaption);
    auto* menu = new QMenu(ATB_2);
    menu->setObjectName(QStringLiteral("APM_PL"));
    connect(menu->addAction(QStringLiteral("打印预览")), &QAction::triggered, this,
            &TFFBaseGrid::PrintViewClick);
    ATB_2->setMenu(menu);
    ATB_2->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ATB_2, &QToolButton::clicked, this, &TFFBaseGrid::PrintClick);
    bar->addWidget(ATB_2);
    AHL_1 = new QLabel(p);
    AHL_1->setObjectName(QStringLiteral("AHL_1"));
    bar->addWidget(AHL_1);
    bar->addStretch();

    // Without the stock filters Enter in the category box runs the query instead.
    if (d_.stockFilters) {
        BindInput(ACB_Type);
        BindInput(ACB_Tag);
    }
    BindInput(ADT_S);
    if (ADT_E)
        BindInput(ADT_E);
    if (!d_.codeCaption.isEmpty())
        BindInput(ACB_Depot);
    ACHK_1->setText(d_.checkCaption);
    ACHK_1->setVisible(false);
}

void TFFReport::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    if (ADT_E) {
        ADT_E->setDate(today);
        core::SetDateEditChecked(ADT_E, false);
    }
    LoadFilterLists();
    ACHK_1->setVisible(!d_.checkCaption.isEmpty());
    BuildReportColumns();
}

void TFFReport::AReadData(const QString& sJson) {
    TFFBaseGrid::AReadData(sJson);
}

bool TFFReport::AClose() {
    if (d_.saveLayoutOnClose)
        TFFBaseGrid::AClose();
    core::ComboClearItems(ACB_Depot);
    core::ComboClearItems(ACB_Type);
    core::ComboClearItems(ACB_ACC);
    core::ComboClearItems(ACB_User);
    return true;
}

void TFFReport::LoadFilterLists() {
    if (!d_.stockFilters) {
        LoadFinanceFilterLists();
        return;
    }
    ACB_Tag->clear();
    std::string tags;
    if (core::GetBasicInCmmdtTag(tags))
        for (const QString& t : QString::fromStdString(tags).split(
                 QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
            ACB_Tag->addItem(t);
    ACB_Tag->insertItem(0, QString());
    ACB_Tag->setCurrentIndex(0);
    core::FillTypeSelect(ACB_Type, true);
    readDepot(ACB_Depot, true);
}

void TFFReport::LoadFinanceFilterLists() {
    if (!d_.partnerTypeCaption.isEmpty()) {
        // Shown until the categories come; a failed load leaves them.
        ACB_Type->clear();
        ACB_Type->addItems(
            {QStringLiteral("全部圈子"), QStringLiteral("客户类"), QStringLiteral("供应商类")});
        const Json types = core::GetCustTypeList();
        if (types.is_object() && types.contains("Type")) {
            ACB_Type->clear();
            ACB_Type->addItem(QString());
            for (const QString& t : core::JsonText(types["Type"]).split(',', Qt::SkipEmptyParts))
                if (!t.trimmed().isEmpty())
                    ACB_Type->addItem(t.trimmed());
        }
        ACB_Type->setCurrentIndex(0);
    }
    if (ACB_ACC) {
        ACB_ACC->clear();
        std::string accounts;
        if (core::GetBasicInAccount(accounts))
            core::ComboLoadPairs(ACB_ACC, QString::fromStdString(accounts), true);
        else
            ACB_ACC->addItem(QString());
        ACB_ACC->setCurrentIndex(0);
    }
    if (ACB_User && !core::FillUserCombo(ACB_User, true))
        ACB_User->addItem(QString());
}

void TFFReport::BuildReportColumns() {
    dataCol_H = Json::object();
    Json cols = Json::array();
    cols.push_back(
        core::NewColumnDefA("A", QStringLiteral("序"), core::ColAlign::Center, 1, 30, false, 1));
    for (const ReportColumn& c : d_.columns) {
        const core::ColAlign a = c.align == 'R'   ? core::ColAlign::Right
                                 : c.align == 'C' ? core::ColAlign::Center
                                                  : core::ColAlign::Left;
        cols.push_back(core::NewColumnDefA(c.field.isEmpty() ? c.title : c.field, c.title, a, 1,
                                           c.width, c.hidden, 1));
    }
    dataCol_H["ColH"] = cols;
    GridHeadCpt_N(HeadRows() - 1);
    MergeHeaderRows();
}

void TFFReport::MergeHeaderRows() {
    if (d_.groups.empty()) {
        // A one-row heading titles the number column too: a report's columns all have titles.
        if (ASG_Tp->FixedRows() == 1 && dataCol_H.contains("ColH") && !dataCol_H["ColH"].empty())
            ASG_Tp->SetCell(
                0, 0, QString::fromStdString(dataCol_H["ColH"][0].value("title", std::string())));
        return;
    }
    std::vector<bool> grouped(ASG_Tp->ColCount(), false);
    for (const ReportGroup& g : d_.groups) {
        const int a = GetFildColIdx(g.firstField), b = GetFildColIdx(g.lastField);
        if (a < 0 || b < a)
            continue;
        for (int c = a; c <= b; ++c)
            grouped[c] = true;
        ASG_Tp->SetCell(a, 0, g.title);
        ASG_Tp->MergeCells(a, 0, b - a + 1, 1);
    }
    // Every other column repeats its title over both heading rows.
    for (int c = 0; c < ASG_Tp->ColCount(); ++c) {
        if (grouped[c])
            continue;
        ASG_Tp->SetCell(c, 0, ASG_Tp->Cell(c, 1));
        ASG_Tp->MergeCells(c, 0, 1, 2);
    }
}

Json TFFReport::ValueOf(ReportValue v) const {
    const int tag = AEDT_Cmmdt->property("Tag").toInt();
    switch (v) {
    case ReportValue::CommodityId:
        return tag;
    case ReportValue::CommodityText:
        return S(core::IntToTextBlank(tag));
    case ReportValue::CommodityName:
        return S(AEDT_Cmmdt->text());
    case ReportValue::Category:
        return S(core::QuoteCommaList(core::ComboSelValue(ACB_Type)));
    case ReportValue::CategoryText:
        return S(ACB_Type->currentText());
    case ReportValue::Tag:
        return S(core::DropSpecialChars(ACB_Tag->currentText()));
    case ReportValue::Depot:
        return S(core::ComboSelValue(ACB_Depot));
    case ReportValue::DepotText:
        return S(ACB_Depot->currentText());
    case ReportValue::StartDate:
        return S(DateText(ADT_S->date()));
    case ReportValue::EndDate:
        return S(DateText(ADT_E && core::DateEditChecked(ADT_E) ? ADT_E->date() : ADT_S->date()));
    case ReportValue::Code:
        return S(AEDT_IMEIPc ? core::DropSpecialChars(AEDT_IMEIPc->text()) : QString());
    case ReportValue::EndDateOpen:
        return S(ADT_E && core::DateEditChecked(ADT_E) ? DateText(ADT_E->date()) : QString());
    case ReportValue::PartnerId:
        return AEDT_Partner ? AEDT_Partner->property("Tag").toInt() : 0;
    case ReportValue::PartnerName:
        return S(AEDT_Partner ? AEDT_Partner->text() : QString());
    case ReportValue::PartnerType:
        return S(core::DropSpecialChars(ACB_Type->currentText()));
    case ReportValue::Account: {
        if (!ACB_ACC)
            return "";
        const QString value = core::ComboSelValue(ACB_ACC);
        return S(value.isEmpty() ? QString() : value + ' ' + ACB_ACC->currentText());
    }
    case ReportValue::AccountText:
        return S(ACB_ACC ? ACB_ACC->currentText() : QString());
    case ReportValue::Staff:
        return S(ACB_User ? core::ComboSelValue(ACB_User) : QString());
    case ReportValue::StaffText:
        return S(ACB_User ? ACB_User->currentText() : QString());
    case ReportValue::TblType:
        return S(d_.tblType);
    case ReportValue::CheckFlag:
        return ACHK_1->isChecked() ? 1 : 0;
    }
    return "";
}

QString TFFReport::QueryText() const {
    Json q = Json::object();
    for (const ReportKey& k : d_.queryKeys)
        q[S(k.key)] = ValueOf(k.value);
    q["QryType"] = S(d_.qryType);
    return QString::fromStdString(q.dump());
}

QString TFFReport::PairText(ReportValue v, const Json& query) const {
    // Dates as they were sent.
    if (v == ReportValue::StartDate || v == ReportValue::EndDate || v == ReportValue::EndDateOpen)
        for (const ReportKey& k : d_.queryKeys)
            if (k.value == v && query.contains(S(k.key)))
                return core::JsonText(query[S(k.key)]);
    if (v == ReportValue::Code)
        return AEDT_IMEIPc ? AEDT_IMEIPc->text() : QString();
    return core::JsonText(ValueOf(v));
}

Json TFFReport::PrintPairs(const std::vector<ReportKey>& keys, const Json& query) const {
    std::vector<core::TJOSNRec> recs;
    for (const ReportKey& k : keys)
        recs.push_back(core::MakeJsonRec(k.key, PairText(k.value, query)));
    return core::JsonRecsToObj(recs);
}

void TFFReport::QueryReport() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildReportColumns();
    if (!d_.partnerMissing.isEmpty() && AEDT_Partner &&
        AEDT_Partner->property("Tag").toInt() == 0) {
        core::ShowInfoMess(this, d_.partnerMissing);
        AEDT_Partner->setFocus();
        return;
    }
    const QString text = QueryText();
    std::string answer;
    if (!d_.fetch(S(text), answer))
        return;
    Json query;
    core::ParseJsonText(text, query);
    qQryWhere = Json::object();
    qQryWhere["上左"] = PrintPairs(d_.printLeft, query);
    qQryWhere["上右"] = PrintPairs(d_.printRight, query);
    FillReport(QString::fromStdString(answer));
}

void TFFReport::FillReport(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return;
    ASG_Tp->BeginUpdate();
    ASG_Tp->UnhideAllRows();
    ASG_Tp->ClearRowColors();
    ClearGrid();
    for (const QString& f : d_.checkColumns)
        SetColHide(f, !ACHK_1->isChecked());
    MergeHeaderRows();
    const int first = ASG_Tp->FirstDataRow();
    if (rows.size() > 1)
        ASG_Tp->InsertRows(first + 1, int(rows.size()) - 1);
    const int nameCol = GetFildColIdx(QStringLiteral("商品名称"));
    int k = 0;
    for (const Json& e : rows) {
        const int row = first + k;
        if (row > ASG_Tp->LastDataRow())
            break;
        ++k;
        ASG_Tp->SetCell(0, row, QString::number(k));
        if (!e.is_object())
            continue;
        for (auto it = e.begin(); it != e.end(); ++it)
            SetCells(QString::fromStdString(it.key()), row,
                     core::FormatCellText(core::JsonText(it.value())));
        const auto prp = e.find("c_isPrp");
        if (nameCol >= 0 && prp != e.end() && prp->is_number_integer() && prp->get<int>() == 1)
            ASG_Tp->SetCell(nameCol, row,
                            core::JsonMemberText(e, QStringLiteral("商品名称")) + "[" +
                                core::JsonMemberText(e, QStringLiteral("属性")) + "]");
        if (!d_.returnKey.isEmpty() && core::JsonMemberText(e, d_.returnKey) == QLatin1String("1"))
            ASG_Tp->SetRowColor(row, QColor(), QColor(Qt::red));
    }
    if (!d_.sumAfterPaging)
        for (const QString& f : d_.sums)
            SetColSum(f);
    for (const auto& [field, key] : d_.subtotalSums)
        SetColSumS(field, QStringLiteral("小计"), key);
    ASG_Tp->EndUpdate();
    SetGridPageAll(1, 1);
    if (d_.sumAfterPaging) {
        // The total of the rows the first page shows (all rows without paging).
        const int r0 = ASG_Tp->FirstDataRow();
        int r1 = r0;
        while (r1 + 1 <= ASG_Tp->LastDataRow() && !ASG_Tp->IsRowHidden(r1 + 1))
            ++r1;
        for (const QString& f : d_.sums)
            SetColSum(f, r0, r1);
    }
    setStateTxt(d_.footerWord);
}

bool TFFReport::eventFilter(QObject* obj, QEvent* ev) {
    const bool runs = obj == ACB_Depot || (AEDT_IMEIPc && obj == AEDT_IMEIPc) ||
                      (ACB_ACC && obj == ACB_ACC) || (!d_.stockFilters && obj == ACB_Type) ||
                      (d_.endDateRunsQuery && ADT_E && obj == ADT_E);
    if (runs && IsEnter(ev)) {
        QueryReport();
        return true;
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace workspace
