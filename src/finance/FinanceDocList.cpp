/*
 * Runs a finance history list that is described entirely by its FinanceListDef: which filters
 * exist, which service operation is called, which columns are shown and how a document is opened
 * or deleted. The constructor builds the filter bar, ACreate fills the boxes and columns, and
 * QueryData sends QueryText and hands the answer to FillData. Optional filter boxes stay null when
 * the definition leaves them out, and the other methods take that null as the sign that the filter
 * does not exist. The document id kept in the idCol column links a row to edtOneRow and delOneRow.
 */
#include "FinanceDocList.h"

#include <core/gateway/UDataServer.h>
#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace finance {

namespace {

// Turns the column alignment into the number HtmlLines expects; whatever is neither left nor right
// becomes 3.
int AlignCode(core::ColAlign a) {
    return a == core::ColAlign::Left ? 1 : a == core::ColAlign::Right ? 2 : 3;
}

} // namespace

// Fields appear in the bar in the order they are added here. The body reads def_ and not def,
// because def has already been moved from.
TFFFinanceDocList::TFFFinanceDocList(QWidget* parent, FinanceListDef def)
    : TFFDocHistoryList(parent), def_(std::move(def)) {
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    if (def_.partner) {
        AEDT_All = NewFilterEdit(QStringLiteral("AEDT_All"), QStringLiteral("编码/名称/缩写"));
        AddField(QStringLiteral("往来单位"), AEDT_All);
        BindFilterEdit(AEDT_All);
    }
    ADT_S = NewDateEdit("ADT_S");
    AddField(QStringLiteral("单据日期"), ADT_S);
    ADT_E = NewDateEdit("ADT_E");
    AddField(QStringLiteral("至"), ADT_E);
    ATB_1 = NewToolButton("ATB_1", QStringLiteral("本日"));
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    bar->addWidget(ATB_1);
    AEDT_DH = new QLineEdit(p);
    AEDT_DH->setObjectName(QStringLiteral("AEDT_DH"));
    AEDT_DH->installEventFilter(this);
    AddField(QString::fromUtf8(def_.numberLabel), AEDT_DH);
    if (def_.enterOnNumber)
        QueryOnEnter(AEDT_DH);
    if (def_.staff) {
        ACB_User = new QComboBox(p);
        ACB_User->setObjectName(QStringLiteral("ACB_User"));
        ACB_User->installEventFilter(this);
        AddField(QStringLiteral("经手人"), ACB_User);
        // Beside a partner filter Enter in the staff box runs nothing.
        if (!AEDT_All)
            QueryOnEnter(ACB_User);
    }
    if (def_.account) {
        ACB_ACC = new QComboBox(p);
        ACB_ACC->setObjectName(QStringLiteral("ACB_ACC"));
        AddField(QStringLiteral("结算账户"), ACB_ACC);
        QueryOnEnter(ACB_ACC);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ADT_S, ADT_E})
        BindInput(w);
    AddQueryButton([this] { QueryData(); });
    AddPrintButton(QStringLiteral("打印"));
    bar->addStretch();
    CAL_4->setText(QString::fromUtf8(def_.title));
    APNL_5Cpt->setText(QString::fromUtf8(def_.caption));
}

// The boxes are filled here and emptied in AClose, so the screen can be opened again with fresh
// staff and account lists. If the account lookup fails, that box simply stays unfilled.
void TFFFinanceDocList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    StartDates();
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

// Builds the grid columns from the definition, with the field name as heading where no title is
// given. Columns marked auditOnly depend on the auditing setting at this moment, so a later change
// of that setting needs another call.
void TFFFinanceDocList::BuildColumns() {
    std::vector<workspace::DocListColumn> cols;
    for (const FinanceListColumn& c : def_.columns)
        cols.push_back({c.field, QString::fromUtf8(c.title ? c.title : c.field), c.width, c.align,
                        !c.auditOnly || core::UserConfig.isAuditing, c.hidden});
    SetDocColumns(cols);
    qIDCol = GetFildColIdx(QStringLiteral("FID"));
    qReCodeCol = GetFildColIdx(QStringLiteral("FReCode"));
    // A list without these columns falls back to column 0, so both indexes can be used without a
    // check for -1.
    if (qIDCol < 0)
        qIDCol = 0;
    if (qReCodeCol < 0)
        qReCodeCol = 0;
}

// Builds the query from the current state of the boxes. Partner, staff and account go out as ids
// or stored values, not as the text shown. The partner id comes from the Tag property and is 0
// when none has been set.
QString TFFFinanceDocList::QueryText() const {
    Json q = Json::object();
    if (AEDT_All)
        q["CustID"] = AEDT_All->property("Tag").toInt();
    // The two UserID branches exclude each other, so the key is written once at most; they differ
    // only in where it stands among the others.
    if (ACB_User && !AEDT_All)
        q["UserID"] = core::ComboSelValue(ACB_User).toStdString();
    PutDates(q);
    if (ACB_ACC)
        q["Account"] = core::ComboSelValue(ACB_ACC).toStdString();
    if (ACB_User && AEDT_All)
        q["UserID"] = core::ComboSelValue(ACB_User).toStdString();
    // A number sent under "Dh" goes out exactly as typed; under any other key special characters
    // are removed first. The comparison is by content, since comparing the two char pointers would
    // not be reliable.
    const QString number = QLatin1String(def_.numberKey) == QLatin1String("Dh")
                               ? AEDT_DH->text()
                               : core::DropSpecialChars(AEDT_DH->text());
    q[def_.numberKey] = number.toStdString();
    if (def_.tblType)
        q["tblType"] = def_.tblType;
    return QString::fromStdString(wire::DumpCompact(q));
}

// The filter summary is stored only after the service has answered, so a failed call leaves the
// old rows together with the summary that belongs to them. The summary holds the texts shown in
// the boxes, while the query holds ids.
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
    AddDateRange(right, QStringLiteral("日期"));
    SetQueryWhere(left, right);
    FillData(QString::fromStdString(answer));
}

// Remembers the current row before the grid is refilled and selects it again afterwards. It goes
// by row number, not by document, so after a changed result another document may stand there;
// IsDataRow covers a list that has become shorter.
void TFFFinanceDocList::FillData(const QString& answer) {
    const int current = ASG_Tp->CurrentRow();
    workspace::DocRowMarks marks;
    marks.userKey = QString::fromUtf8(def_.userKey);
    marks.auditKey = QString::fromUtf8(def_.auditKey);
    marks.auditCol = def_.auditCol ? QString::fromUtf8(def_.auditCol) : QString();
    marks.clearColors = true;
    const int rows = FillDocRows(answer, marks, [this](int row, const Json& e) {
        // Comma lists are written as HTML with one piece on each line: "A1,A2" becomes two lines
        // in one cell.
        for (const FinanceListColumn& c : def_.columns)
            if (c.lines)
                SetCells(QString::fromUtf8(c.field), row,
                         core::HtmlLines(core::JsonMemberText(e, QString::fromUtf8(c.field)),
                                         QStringLiteral(","), QChar(), AlignCode(c.align)));
        SetCells(QString::fromUtf8(def_.idCol), row,
                 core::JsonMemberText(e, QString::fromUtf8(def_.idKey)));
        SetCells(QStringLiteral("FReCode"), row,
                 core::JsonMemberText(e, QStringLiteral("F_ReCode")));
    });
    // A negative count means the answer could not be used, so heights, selection and state text
    // are left alone.
    if (rows < 0)
        return;
    const int first = ASG_Tp->FirstDataRow();
    // Cells with several lines need taller rows, so a single such column is enough to fit every
    // row, even when fitRows is off.
    if (def_.fitRows || std::any_of(def_.columns.begin(), def_.columns.end(),
                                    [](const FinanceListColumn& c) { return c.lines; }))
        for (int r = first; r < first + rows; ++r)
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
    OpenDoc(def_.openWith, id, QStringLiteral("edt"));
}

// Makes the row current first, so that a requery, which restores the current row number, comes
// back to the same place. The deletion itself goes through the service call chosen by deleteBy.
void TFFFinanceDocList::delOneRow(int aRow) {
    ASG_Tp->SetCurrentRow(aRow);
    auto del = [this](const std::string& id, std::string& result) {
        switch (def_.deleteBy) {
        case FinanceListDef::Delete::Finance:
            return core::CallService("finance_model/DelFnnc", id, result, true, true);
        case FinanceListDef::Delete::WriteOff:
            return core::CallService("financehx_model/DelWriteOff", id, result, true, true);
        case FinanceListDef::Delete::Transfer:
            return core::DelUnUpAllData(id, result);
        }
        return false;
    };
    if (!DeleteDoc(GetCells(QString::fromUtf8(def_.idCol), aRow),
                   QString::fromUtf8(def_.deleteQuestion), del))
        return;
    // Either the whole list is read again or just this row is taken out, as the definition asks.
    if (def_.requeryAfterDelete)
        QueryData();
    else
        delGridRow(aRow);
}

} // namespace finance
