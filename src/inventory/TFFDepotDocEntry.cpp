/*
 * Common part of the entry windows for warehouse documents: it builds head boxes, note and
 * buttons, loads a stored document, and runs saving and auditing. Derived classes supply the
 * document's own steps through SaveDocument, ReadStored, UnAuditStored, ShowReply and FillLine.
 * Loading, saving and un-auditing all pass the returned JSON to ShowReply, so the window ends up
 * showing the stored state. A qCID of "0" marks a document not stored yet. The widgets must be
 * created before StartEntry or AReadData runs.
 */
#include "TFFDepotDocEntry.h"
#include "core/util/UControlFun.h"

#include <core/util/MessageSink.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <wire/Json.h>
#include <workspace/entry/EntryParts.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <cmath>

namespace inventory {

namespace depot_doc {

QString Text(const Json& o, const char* key) {
    return workspace::LineText(o, key);
}
double Num(const QString& s) {
    return core::TextToDouble(s.trimmed());
}
// Rounds to the nearest whole number, halves away from zero: "2.5" gives 3. The value passes
// through a double, so ids are exact up to 2^53.
qint64 IntOf(const QString& s) {
    return static_cast<qint64>(std::llround(Num(s)));
}
bool Flag(const QString& s) {
    return s.trimmed() == QLatin1String("1");
}

} // namespace depot_doc

using namespace depot_doc;
using namespace workspace::entry_columns;

TFFDepotDocEntry::TFFDepotDocEntry(QWidget* parent) : TFFBaseGridInput(parent) {}

// MMO_1 and ADT_Yd are used here without a check, so the head boxes and the note must have been
// created first.
void TFFDepotDocEntry::StartEntry(const QString& sJson, const QString& title, const Json& columns) {
    TFFBaseGridInput::ACreate(sJson);
    SetModeEmptyText(MMO_1);
    ADT_Yd->setDate(QDate::currentDate());
    CAL_4->setText(title);
    dataCol_H = columns;
    SetGridHeadCpt_N();
}

// APNL_Top must already have a QHBoxLayout, because the cast is unchecked. Each call moves headAt_
// on by two, which keeps the fields in call order: with headAt_ at 0, the first label and box take
// places 0 and 1, the next pair 2 and 3.
void TFFDepotDocEntry::AddHeadField(const QString& caption, QWidget* field) {
    auto* top = static_cast<QHBoxLayout*>(APNL_Top->layout());
    // The head boxes stand before what the base put into the head.
    auto* l = new QLabel(caption, APNL_Top);
    l->setBuddy(field);
    top->insertWidget(headAt_++, l);
    top->insertWidget(headAt_++, field);
}

QDateEdit* TFFDepotDocEntry::NewDateEdit() {
    return core::NamedDateBox("ADT_Yd", APNL_Top, QDate::currentDate());
}

QComboBox* TFFDepotDocEntry::NewCombo(const char* name) {
    auto* c = new QComboBox(APNL_Top);
    c->setObjectName(QLatin1String(name));
    return c;
}

void TFFDepotDocEntry::AddKey(int key, const std::function<void()>& fn) {
    auto* s = new QShortcut(QKeySequence(key), this);
    // The key works only while the focus is in this window or its children, so other open entry
    // windows can use the same keys.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, fn);
}

void TFFDepotDocEntry::AddNoteAndButtons() {
    MMO_1 = new QPlainTextEdit(APNL_Bttm2);
    MMO_1->setObjectName(QStringLiteral("MMO_1"));
    MMO_1->setMaximumHeight(48);
    APNL_Bttm2->layout()->addWidget(MMO_1);
    BindMemo(MMO_1);
    AGB_Auditing = new QPushButton(QStringLiteral("审核"), APNL_BttmL2);
    AGB_Auditing->setObjectName(QStringLiteral("AGB_Auditing"));
    // Tag 0 means not audited. Audit reads it to choose between auditing and un-auditing.
    AGB_Auditing->setProperty("Tag", 0);
    APNL_BttmL2->layout()->addWidget(AGB_Auditing);
    auto* newBtn = new QToolButton(APNL_tip14);
    newBtn->setObjectName(QStringLiteral("ATB_btn3"));
    newBtn->setText(QStringLiteral("新建单据"));
    APNL_tip14->layout()->addWidget(newBtn);
    connect(newBtn, &QToolButton::clicked, this, [this] { ANewClick(); });
    connect(AGB_Ok, &QPushButton::clicked, this, [this] { SaveDocument(false, false); });
    connect(AGB_OkAndNew, &QPushButton::clicked, this, [this] { SaveDocument(true, false); });
    connect(AGB_Auditing, &QPushButton::clicked, this, [this] { Audit(); });
    AddKey(Qt::Key_F2, [this] { SetFocusTo(MMO_1); });
    AddKey(Qt::Key_F11, [this] { SaveDocument(true, false); });
    AddKey(Qt::Key_F12, [this] { SaveDocument(false, false); });
}

// Opens a stored document or falls back to a blank one. {"type":"edt","ID":"57"} reads document 57
// and stops once ShowReply accepts it; with "ID":"0", or after a failed read or parse, control
// drops to the end, where the id taken from the JSON is replaced by "0".
void TFFDepotDocEntry::AReadData(const QString& sJson) {
    const wire::ParseResult pr = wire::ParseLenient(sJson.toStdString());
    const bool isObj = !sJson.trimmed().isEmpty() && pr.ok && pr.value.is_object();
    AGB_Auditing->setProperty("Tag", 0);
    AGB_Auditing->setText(QStringLiteral("审核"));
    if (isObj) {
        qCID = Text(pr.value, "ID").trimmed();
        qIsCopy = false;
    }
    if (isObj && Text(pr.value, "type") == QLatin1String("edt")) {
        InputState = core::isEdit;
        std::string text;
        const QString id = qCID.trimmed();
        if (!id.isEmpty() && id != QLatin1String("0") && ReadStored(id.toStdString(), text)) {
            const wire::ParseResult r = wire::ParseLenient(text);
            if (r.ok && ShowReply(r.value))
                return;
        }
    }
    // Anything else, or a document that could not be read: a new document.
    InputState = core::isInsert;
    qCID = QStringLiteral("0");
    CleaAll();
}

void TFFDepotDocEntry::CleaAll() {
    ClearGridRows();
    qCID = QStringLiteral("0");
    // HeadStart sends the order id and number with the document, so they must be cleared or the
    // next document would carry the old link.
    qOdresID = QStringLiteral("0");
    qOdresDH.clear();
    qOdresDate.clear();
    qIsCopy = false;
    InputState = core::isInsert;
    AGB_Auditing->setProperty("Tag", 0);
    AGB_Auditing->setText(QStringLiteral("审核"));
    UpdateZtAndClear(nullptr);
}

// Fills the head only; the lines follow in ShowStoredLines. Without SubData it returns false
// before changing any field.
bool TFFDepotDocEntry::ShowStoredHead(const Json& doc) {
    if (!doc.is_object() || !doc.contains("SubData"))
        return false;
    qCID = Text(doc, "SR_ID");
    AEDT_DH->setText(Text(doc, "SR_Code"));
    // Only the date part is parsed: "2024-03-05 14:20:00" is cut to "2024-03-05". An unreadable
    // date shows today, while qOdresDate keeps the full stored text.
    const QDate d = QDate::fromString(Text(doc, "SR_Date").left(10), QStringLiteral("yyyy-MM-dd"));
    ADT_Yd->setDate(d.isValid() ? d : QDate::currentDate());
    qOdresDate = Text(doc, "SR_Date");
    // Cleared first, so the previous document's warehouse does not stay selected when the stored
    // id is not in the list.
    ACB_Depot->setCurrentIndex(-1);
    core::ComboSelectValue(ACB_Depot, Text(doc, "SR_DepotID"));
    // Without a staff id above 0 the person already chosen stays selected.
    if (IntOf(Text(doc, "SR_StaffID")) > 0)
        core::ComboSelectValue(ACB_User, Text(doc, "SR_StaffID"));
    SetNodeTxt(MMO_1, Text(doc, "SR_Node"));
    qOdresID = QStringLiteral("0");
    qOdresDH.clear();
    return true;
}

// Call this after ShowStoredHead has returned true: the lookup in the const document needs SubData
// to exist. If it is not an array, the grid keeps its present lines.
void TFFDepotDocEntry::ShowStoredLines(const Json& doc,
                                       const std::function<bool(const Json&)>& skip,
                                       const std::function<void()>& filled) {
    if (!doc["SubData"].is_array())
        return;
    ClearGrid();
    ClearGridRows();
    ASG_M->BeginUpdate();
    FillLines(
        doc["SubData"], [this](int row, const Json& r) { FillLine(row, r); }, skip);
    ASG_M->EndUpdate();
    UpdateGridHideCol();
    // Runs once all lines are in the grid and the hidden columns are updated, so it can work on
    // the complete set.
    if (filled)
        filled();
    AutoLastColWidth();
}

void TFFDepotDocEntry::FillStoredLine(int row, const Json& r, const QString& depotId) {
    FillStoredLineCells(row, r, depotId);
    // Written after the common cells, so c_Name is what the name cell ends up with.
    SetCells(kName, row, Text(r, "c_Name"));
}

// Returns the filled row, or -1 when the current row holds no data line or the picked value could
// not be put into it.
int TFFDepotDocEntry::FillPickedLine(const QString& sVal) {
    const int row = ASG_M->CurrentRow();
    if (!ASG_M->IsDataRow(row) || !TipDataToGrid(sVal, QStringLiteral("0"), ACB_Depot))
        return -1;
    return row;
}

void TFFDepotDocEntry::AfterPickedLine(int row) {
    UpdateGridHideCol();
    // In QR code mode the line may be merged into another, so the editor opens on the name cell of
    // the row mergeRows returns, or of the line itself if that is negative. Otherwise the cursor
    // moves on from the name column.
    if (GetIsQRCode()) {
        const int at = mergeRows();
        Editors()->EditCell(GetColIdx(kName), at >= 0 ? at : row);
    } else {
        MoveNextCol(GetColIdx(kName), GetColIdx(kName));
    }
}

// Brings the id column in line with the typed names. If warehouses 7 and 9 are both called Main, a
// line storing 7 keeps 7; when its name is changed to North, the id is looked up by the new name.
void TFFDepotDocEntry::SyncDepotId(const QString& nameCol, const QString& idCol) {
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        const QString shown = GetCells(nameCol, r).trimmed();
        const QString stored = GetCells(idCol, r);
        const QString storedName = core::ComboTextOfValue(ACB_Depot, stored);
        // A line keeps its warehouse while its name is unchanged: a name two warehouses
        // share, or one outside the user's list, still names the stored one.
        if (!stored.isEmpty() &&
            (storedName == shown || (storedName.isEmpty() && ACB_Depot->findText(shown) < 0)))
            continue;
        SetCells(idCol, r, shown.isEmpty() ? QString() : core::ComboValueOfText(ACB_Depot, shown));
    }
}

// With no rows to ask about it returns true without showing a question.
bool TFFDepotDocEntry::AskAboutRows(const QStringList& rows, const QString& question) {
    return rows.isEmpty() ||
           core::ShowAskMess(this, QStringLiteral("第") +
                                       core::HtmlRedText(rows.join(QLatin1Char(',')), true) +
                                       question);
}

// Cuts the joined names to 12 characters and adds the line count: Pen, Paper and Glue give
// "Pen,Paper,Gl...3项". The dots are added even when nothing was cut.
QString TFFDepotDocEntry::LineSummary(const QStringList& names, int live) {
    return names.join(QLatin1Char(',')).left(12) + QStringLiteral("...") + QString::number(live) +
           QStringLiteral("项");
}

bool TFFDepotDocEntry::CheckSomeLine(int live) {
    if (live > 0)
        return true;
    core::ShowInfoMess(this, QStringLiteral("一行有效数据都没有录入，保存不了啊！！"));
    return false;
}

bool TFFDepotDocEntry::SaveRound(bool andNew, bool audit,
                                 const std::function<bool(std::string&)>& send,
                                 const QString& newTip, const QString& editTip) {
    // An audit keeps the save buttons busy: the audit button's caption follows the document.
    QAbstractButton* btn = andNew ? static_cast<QAbstractButton*>(AGB_OkAndNew)
                                  : static_cast<QAbstractButton*>(AGB_Ok);
    // F11 and F12 reach this point without a click, so a disabled button has to stop them here.
    if (!audit && !btn->isEnabled())
        return false;
    const QString cpt = SaveBtn(btn);
    // The destructor restores the button and its caption on every way out, including a failed
    // send.
    struct Restore {
        TFFDepotDocEntry* s;
        QAbstractButton* b;
        QString c;
        ~Restore() { s->HfSaveBtn(b, c); }
    } restore{this, btn, cpt};
    // Closes the open cell editor before send runs, so the value being typed is in the grid when
    // the rows are collected.
    EndGridEdit();
    std::string result;
    if (!send(result))
        return false;
    // With andNew the reply is not shown: the window is emptied for the next document, and the tip
    // is set after the clearing.
    if (andNew) {
        qCID = QStringLiteral("0");
        CleaAll();
        if (!newTip.isEmpty())
            SetTipText(newTip, true);
        return true;
    }
    qIsCopy = false;
    const wire::ParseResult reply = wire::ParseLenient(result);
    // The send has already succeeded, so an unreadable reply only leaves the screen unrefreshed
    // and the result is still true.
    if (reply.ok)
        ShowReply(reply.value);
    if (!editTip.isEmpty())
        SetTipText(editTip, true);
    return true;
}

void TFFDepotDocEntry::Audit() {
    if (!core::ShowAskMess(this, QStringLiteral("确定要") + AGB_Auditing->text() +
                                     QStringLiteral("本单据吗？")))
        return;
    // Auditing goes through a full save, so changes on the screen are stored with it. Un-auditing
    // sends only the document id, and the reply then refreshes the window.
    if (AGB_Auditing->property("Tag").toInt() == 0) {
        SaveDocument(false, true);
        return;
    }
    if (qCID.trimmed().isEmpty())
        return;
    std::string result;
    if (!UnAuditStored(qCID.trimmed().toStdString(), result))
        return;
    qIsCopy = false;
    const wire::ParseResult reply = wire::ParseLenient(result);
    if (reply.ok)
        ShowReply(reply.value);
}

// Starts the head record; HeadEnd adds the note and the audit flag. A new document goes out with
// SR_ID 0, because qCID is then "0".
Json TFFDepotDocEntry::HeadStart(const char* reCode) const {
    Json h = Json::object();
    h["SR_ReCode"] = reCode;
    h["SR_ID"] = IntOf(qCID);
    h["SR_Code"] = AEDT_DH->text().toStdString();
    h["SR_OderID"] = IntOf(qOdresID);
    h["SR_OderCd"] = qOdresDH.toStdString();
    h["SR_OReCode"] = 0;
    h["SR_SuppID"] = 0;
    h["SR_SuppNm"] = "";
    h["SR_Date"] = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    return h;
}

void TFFDepotDocEntry::HeadEnd(Json& h, bool audit) const {
    h["SR_Frend"] = "";
    h["SR_Account"] = "";
    h["SR_Node"] = GetNodeTxt(MMO_1).toStdString();
    h["SR_Auditing"] = audit ? 1 : 0;
}

// The audit flag travels twice, here as IsAuditing and in the head as SR_Auditing, so pass the
// same value here and to HeadEnd.
std::string TFFDepotDocEntry::Payload(Json head, Json rows, bool audit) {
    Json payload = Json::parse("{\"MainData\":{},\"SubData\":{}}");
    payload["MainData"] = std::move(head);
    payload["SubData"] = std::move(rows);
    payload["IsAuditing"] = audit;
    return wire::DumpCompact(payload);
}

void TFFDepotDocEntry::PutNoPartner(Json& o) {
    o["SRE_SuppID"] = 0;
    o["SRE_CustID"] = 0;
    o["SRE_SuppNm"] = "";
    o["SRE_CustNm"] = "";
}

// The old ids are sent as trimmed text, unlike the numeric ids of the head.
void TFFDepotDocEntry::PutOldValues(Json& o, int row) const {
    o["SRE_Old_CID"] = GetCells(QStringLiteral("old_CID"), row).trimmed().toStdString();
    o["SRE_Old_DID"] = GetCells(QStringLiteral("old_DID"), row).trimmed().toStdString();
    o["SRE_Old_IMEI"] = GetCells(QStringLiteral("Old_IMEI"), row).trimmed().toStdString();
}

} // namespace inventory
