/*
 * Builds the filter bar of a document list and turns a JSON reply into grid rows with links. The
 * concrete list hands over its query as a callback kept in query_, which the query button and
 * Enter in a registered filter both run. The reply then goes through FillDocRows, while OpenDoc
 * and DeleteDoc work on a document's id. AddDateFilter has to run before the methods that set or
 * read the dates, because it creates the two date edits they use.
 */
#include "TFFDocHistoryList.h"

#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/UControlFun.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace workspace {

QString TFFDocHistoryList::AuditMark() {
    return QStringLiteral("<P align=\"center\"><IMG src=\"sh\"></P>");
}

// Commas between entries stay, even doubled ones: ",,1,,2," becomes "1,,2", and a string of commas
// alone becomes empty.
QString TFFDocHistoryList::TrimCommas(QString s) {
    while (s.startsWith(QLatin1Char(',')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    return s;
}

void TFFDocHistoryList::AddDateFilter(const QString& caption) {
    ATB_1 = NewToolButton("ATB_1", QStringLiteral("本日"));
    FilterLayout()->addWidget(ATB_1);
    ADT_S = NewDateEdit("ADT_S");
    AddField(caption, ADT_S);
    ADT_E = NewDateEdit("ADT_E");
    AddField(QStringLiteral("至"), ADT_E);
    BindDatePresets(ATB_1, ADT_S, ADT_E);
}

QToolButton* TFFDocHistoryList::AddQueryButton(const std::function<void()>& query) {
    query_ = query;
    ATB_btn2 = NewToolButton("ATB_btn2", QStringLiteral("查询"));
    // The lambda looks up query_ at the click, so the button and the Enter key run the same
    // callback even if it is set again later.
    connect(ATB_btn2, &QToolButton::clicked, this, [this] { query_(); });
    FilterLayout()->addWidget(ATB_btn2);
    return ATB_btn2;
}

void TFFDocHistoryList::AddDepotFilter() {
    ACB_Depot = new QComboBox(APNL_4);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    AddField(QStringLiteral("仓库"), ACB_Depot);
    QueryOnEnter(ACB_Depot);
}

void TFFDocHistoryList::QueryOnEnter(QWidget* w) {
    w->installEventFilter(this);
    enterQuery_ << w;
}

QToolButton* TFFDocHistoryList::AddPrintButton(const QString& caption) {
    ATB_2 = NewPrintButton("ATB_2", caption, APNL_4);
    FilterLayout()->addWidget(ATB_2);
    return ATB_2;
}

void TFFDocHistoryList::AddStateLabel() {
    auto* state = new QLabel(APNL_4);
    state->setObjectName(QStringLiteral("AHL_1"));
    FilterLayout()->addWidget(state);
}

// The end date also holds today, but while unticked it counts as no end date in PutDates and
// AddDateRange.
void TFFDocHistoryList::StartDates() {
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    core::SetDateEditChecked(ADT_E, false);
}

void TFFDocHistoryList::PutDates(Json& q) const {
    q["sDate"] = core::DateToText(ADT_S->date()).toStdString();
    q["eDate"] =
        (core::DateEditChecked(ADT_E) ? core::DateToText(ADT_E->date()) : QString()).toStdString();
}

void TFFDocHistoryList::AddDateRange(std::vector<core::TJOSNRec>& side,
                                     const QString& caption) const {
    side.push_back(core::MakeJsonRec(caption, core::DateToText(ADT_S->date())));
    if (core::DateEditChecked(ADT_E))
        side.push_back(core::MakeJsonRec(QStringLiteral("至"), core::DateToText(ADT_E->date())));
}

// The order of `cols` is the order in the layout. Columns with `hidden` set are still added, so
// the keys of a row can be read from its cells.
void TFFDocHistoryList::SetDocColumns(const std::vector<DocListColumn>& cols) {
    Json list = Json::array();
    for (const DocListColumn& c : cols)
        if (c.shown)
            list.push_back(core::NewColumnDefA(QString::fromUtf8(c.field), c.title, c.align, 1,
                                               c.width, c.hidden, 1));
    dataCol_H = Json::object();
    dataCol_H["ColH"] = list;
    GridHeadCpt_N(0);
}

void TFFDocHistoryList::SetQueryWhere(const std::vector<core::TJOSNRec>& left,
                                      const std::vector<core::TJOSNRec>& right) {
    qQryWhere = Json::object();
    qQryWhere["上左"] = core::JsonRecsToObj(left);
    qQryWhere["上右"] = core::JsonRecsToObj(right);
}

int TFFDocHistoryList::FillDocRows(const QString& answer, const DocRowMarks& marks,
                                   const std::function<void(int, const Json&)>& each,
                                   int* reselect) {
    Json rows;
    // The reply is checked before anything is touched, so on -1 `*reselect` also keeps the value
    // the caller gave it.
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return -1;
    // The current document's id has to be read now, because the rows are about to be reset and
    // filled anew.
    const int current = ASG_Tp->CurrentRow();
    const QString currentId = !marks.idKey.isEmpty() && ASG_Tp->IsDataRow(current)
                                  ? GetCells(marks.idKey, current)
                                  : QString();
    if (reselect)
        *reselect = -1;
    ASG_Tp->BeginUpdate();
    if (marks.clearColors)
        ASG_Tp->ClearRowColors();
    // An empty reply still leaves one data row in the grid, although the method returns 0.
    ResetDataRows(std::max<int>(1, int(rows.size())));
    const int first = ASG_Tp->FirstDataRow();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Json& e = rows[i];
        const int row = first + int(i);
        ASG_Tp->SetCell(0, row, QString::number(i + 1));
        // An entry that is no object keeps its row and number and counts in the result, but gets
        // no links and no call of `each`.
        if (!e.is_object())
            continue;
        // The reply's keys serve as column field names. The writes further down replace some of
        // these raw values, so they must come after this loop.
        for (auto it = e.begin(); it != e.end(); ++it)
            SetCells(QString::fromStdString(it.key()), row, core::FormatJsonCell(it.value()));
        // Read from the reply and not from the cell, since the mark may overwrite that cell. Any
        // text other than "1" counts as not audited.
        const bool audited = core::JsonMemberText(e, marks.auditKey) == QLatin1String("1");
        QString links = GetHtmlBtn(core::htEdit);
        if (marks.copy)
            links += QLatin1Char(' ') + GetHtmlBtn(core::htCopy);
        // An audited document can only be opened (or copied), not deleted.
        if (!audited)
            links += QLatin1Char(' ') + GetHtmlBtn(core::htDel);
        if (!marks.auditCol.isEmpty())
            SetCells(marks.auditCol, row, audited ? AuditMark() : QString());
        if (!audited && !marks.auditDateCol.isEmpty())
            SetCells(marks.auditDateCol, row, QString());
        SetCells(marks.linksCol, row, SetPAlg(links, core::JsonMemberText(e, marks.userKey)));
        // The id is written in the same text form that it is compared in, so the next fill can
        // match it with the cell. If an id occurs twice, the last row wins.
        if (!marks.idKey.isEmpty()) {
            const QString id = core::JsonMemberText(e, marks.idKey);
            SetCells(marks.idKey, row, id);
            if (reselect && !currentId.isEmpty() && id == currentId)
                *reselect = row;
        }
        // Runs last, so the list can override any cell set above, and still inside the grid's
        // update block.
        if (each)
            each(row, e);
    }
    ASG_Tp->EndUpdate();
    return int(rows.size());
}

// `extra` is spliced in before the closing brace and must bring its own leading comma: id 5, type
// "A" and extra ",x:1" give {ID:5,type:"A",x:1}.
void TFFDocHistoryList::OpenDoc(int menuType, const QString& id, const QString& type,
                                const QString& extra) {
    core::SessionHost().OpenMenuItem(menuType, QStringLiteral("{ID:%1,type:\"%2\"").arg(id, type) +
                                                   extra + QLatin1Char('}'));
}

// An empty id returns false without asking. The text `del` puts in `result` is dropped, and the
// grid is not refreshed here.
bool TFFDocHistoryList::DeleteDoc(
    const QString& id, const QString& question,
    const std::function<bool(const std::string&, std::string&)>& del) {
    if (id.isEmpty() || !core::ShowAskMess(this, question))
        return false;
    std::string result;
    return del(id.toStdString(), result);
}

// Returning true consumes the key press, so the widget itself does not get it. Everything else
// goes on to the base class.
bool TFFDocHistoryList::eventFilter(QObject* obj, QEvent* ev) {
    if (query_ && core::IsEnterKeyPress(ev) && enterQuery_.contains(obj)) {
        query_();
        return true;
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace workspace
