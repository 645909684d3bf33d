/*
 * Moves stock between warehouses: each line on the screen is sent to the service as two entries,
 * one out of the source and one into the target, tied together by the same CSREID. New lines come
 * in through TipGReturn and, for serials and batches, through the pickers followed by AfterPick;
 * stored ones come through ShowReply and FillLine. Warehouses are shown by name but compared and
 * sent by the hidden ids DeptID and DeptIDTo, so SyncDepotIds has to run after names change.
 * SaveTransfer hands the rows from BuildTransferRows to the save round of the base. ACreate comes
 * first, as it sets up the columns and fills the warehouse lists the rest relies on.
 */
#include "TFFDepotTo.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/MessageSink.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <core/util/UUnits.h>
#include <platform/grid/NumberBounds.h>
#include <wire/Json.h>
#include <workspace/entry/EntryParts.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <cmath>

namespace inventory {

namespace {

using namespace workspace::entry_columns;

const QString kTarget = QStringLiteral("调入仓库");
// The warehouses of a line by id: a name may be shared, or outside the user's list.
const QString kSourceId = QStringLiteral("DeptID");
const QString kTargetId = QStringLiteral("DeptIDTo");

} // namespace

using namespace depot_doc;

TFFDepotTo::TFFDepotTo(QWidget* parent) : TFFDepotDocEntry(parent) {
    setObjectName(QStringLiteral("TFFDepotTo"));
    ADT_Yd = NewDateEdit();
    ADT_Yd->setToolTip(QStringLiteral("【快捷键：F1】"));
    AddHeadField(QStringLiteral("调拨日期"), ADT_Yd);
    ACB_Depot = NewCombo("ACB_Depot");
    ACB_Depot->setMinimumWidth(120);
    AddHeadField(QStringLiteral("调出仓库"), ACB_Depot);
    ACB_Depot_In = NewCombo("ACB_Depot_In");
    ACB_Depot_In->setMinimumWidth(120);
    AddHeadField(QStringLiteral("调入仓库"), ACB_Depot_In);
    ACB_User = NewCombo("ACB_User");
    AddHeadField(QStringLiteral("经手人"), ACB_User);
    AddNoteAndButtons();
    MMO_1->setToolTip(QStringLiteral("单据的备注信息【快捷键：F2】"));

    // The screen's own line rules in place of the base's.
    ASG_M->SetEditableTest([this](int c, int r) { return CanEdit(c, r); });
    Editors()->SetEditorProvider([this](int c, int r) { return Editor(c, r); });
    Editors()->SetStyleProvider([this](int c, int r) { return Style(c, r); });
    // The user picks warehouses by name, so the hidden ids are brought back into step after each
    // finished edit.
    connect(Editors(), &platform::GridEditors::editDone, this,
            [this](int, int) { SyncDepotIds(); });
    // Editor gives a button only to the quantity of serial or batch lines, so a line without the
    // isIMEI flag is taken as a batch line.
    connect(Editors(), &platform::GridEditors::buttonClicked, this, [this](int, int row) {
        if (Flag(GetCells(QStringLiteral("isIMEI"), row)))
            setIMEI(row, 1);
        else
            setShel(row, 1);
        AfterPick(row);
    });
    AddKey(Qt::Key_F1, [this] { SetFocusTo(ADT_Yd); });
}

// Each field that is read or written by name needs an entry here. The order matters as well: Style
// marks cells from the unit column to the right, so moving a column across the unit changes what
// gets marked.
Json TFFDepotTo::Columns() const {
    Json cols = Json::array();
    auto add = [&cols](const QString& field, const QString& title, int w, bool shown) {
        cols.push_back({{"field", field.toStdString()},
                        {"title", title.toStdString()},
                        {"width", w},
                        {"ishide", !shown},
                        {"align", "center"}});
    };
    add(QStringLiteral("A"), QString(), 30, true);
    add(QStringLiteral("操作"), QStringLiteral("操作"), 60, true);
    add(kName, kName, 300, true);
    add(kSpec, kSpec, 80, true);
    add(kQty, kQty, 80, true);
    add(kUnit, kUnit, 45, true);
    add(kDepot, QStringLiteral("调出仓库"), 120, true);
    add(kTarget, kTarget, 120, true);
    add(kNote, kNote, 400, true);
    for (const char* f : {"isUnt", "isShel", "isPrp", "isIMEI", "CSREID"})
        add(QLatin1String(f), QLatin1String(f), 10, false);
    // Starts hidden; TipGReturn and FillLine show it once a line with serial numbers turns up.
    add(kSerial, kSerial, 80, false);
    // O_ID and O_RID keep the stored ids of a line's out-entry and in-entry, and an empty O_ID
    // means the line has not been stored yet. CanEdit and BuildTransferRows both rely on that.
    for (const char* f :
         {"prpValues", "dDepot", "Units", "UnitsB", "enUnt", "del", "old_CID", "old_DID", "Old_Qty",
          "Old_Amount", "Old_IMEI", "O_ID", "O_RID", "C_ID", "DeptID", "DeptIDTo"})
        add(QLatin1String(f), QLatin1String(f), 10, false);
    add(QStringLiteral("B"), QString(), 10, true);
    return Json{{"ColH", cols}};
}

// Style and MoveNextCol use this test too, so a rule changed here also changes which cells are
// greyed and where the entry goes next.
bool TFFDepotTo::CanEdit(int col, int row) const {
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return false;
    const QString f = FieldAt(col);
    static const QStringList editable = {kName, kQty, kUnit, kDepot, kTarget, kNote};
    if (!editable.contains(f) || GetCells(QStringLiteral("del"), row) == QLatin1String("DEL"))
        return false;
    // The unit is open only on lines flagged as having a choice of units; on the others TipGReturn
    // fills it in.
    if (f == kUnit && !Flag(GetCells(QStringLiteral("isUnt"), row)))
        return false;
    // A stored line keeps its commodity, because its id already names an entry of that commodity
    // at the service.
    if (f == kName && !GetCells(QStringLiteral("O_ID"), row).isEmpty())
        return false;
    // Serials and batches were picked from the stock of the line's source.
    if (f == kDepot && (Flag(GetCells(QStringLiteral("isIMEI"), row)) ||
                        Flag(GetCells(QStringLiteral("isShel"), row))))
        return false;
    return true;
}

platform::GridEditorChoice TFFDepotTo::Editor(int col, int row) const {
    platform::GridEditorChoice s;
    const QString f = FieldAt(col);
    if (f == kName || f == kNote) {
        s.kind = platform::GridEditorKind::Plain;
    } else if (f == kQty) {
        const bool tracked = Flag(GetCells(QStringLiteral("isIMEI"), row)) ||
                             Flag(GetCells(QStringLiteral("isShel"), row));
        s.kind = tracked ? platform::GridEditorKind::Button : platform::GridEditorKind::Number;
        s.range = platform::kQtyRange;
    } else if (f == kDepot || f == kTarget) {
        s.kind = platform::GridEditorKind::List;
        // Until the line has a commodity the list stays empty, so no warehouse can be chosen on a
        // blank line. Source and target both offer the names in ACB_Depot.
        if (!GetCells(QStringLiteral("C_ID"), row).isEmpty())
            for (int i = 0; i < ACB_Depot->count(); ++i)
                s.items << ACB_Depot->itemText(i);
    } else if (f == kUnit && Flag(GetCells(QStringLiteral("isUnt"), row))) {
        s.kind = platform::GridEditorKind::List;
        s.items = core::GetUnitNames(GetCells(QStringLiteral("Units"), row));
    }
    return s;
}

platform::GridCellStyle TFFDepotTo::Style(int col, int row) const {
    platform::GridCellStyle s;
    if (!ASG_M->IsDataRow(row))
        return s;
    if (col > 1 && !CanEdit(col, row))
        s.background = QColor(0xF9, 0xF9, 0xF9);
    const QString source = GetCells(kDepot, row);
    // Marks a line whose source and target show the same name. This is only a visual hint based on
    // names; BuildTransferRows decides by the ids.
    if (col >= GetColIdx(kUnit) && !source.isEmpty() && GetCells(kTarget, row) == source)
        s.text = QColor(0xFF, 0, 0);
    // Comes last so that the look of a deleted line wins over the colours set above.
    if (GetCells(QStringLiteral("del"), row) == QLatin1String("DEL")) {
        s.text = QColor(0xFF, 0, 0);
        s.italic = true;
        s.strikeOut = true;
    }
    return s;
}

// Looks up the current position of each name instead of using fixed numbers. Other columns give an
// empty string, which CanEdit refuses and MoveNextCol leaves alone.
QString TFFDepotTo::FieldAt(int col) const {
    for (const QString& f : {kName, kSpec, kQty, kUnit, kDepot, kTarget, kNote, kSerial})
        if (GetColIdx(f) == col)
            return f;
    return {};
}

void TFFDepotTo::SyncDepotIds() {
    SyncDepotId(kDepot, kSourceId);
    SyncDepotId(kTarget, kTargetId);
}

// A line's key pairs its out- and in-entry, so it must be unique in the document: two picks of
// one commodity within a millisecond would otherwise share one and the service would refuse the
// transfer as incomplete.
QString TFFDepotTo::NewLineKey(const QString& cid, int row) {
    QSet<QString> taken;
    // The line's own key is left out of the comparison, as it is about to be replaced.
    for (int r = FirstLine(); r <= LastLine(); ++r)
        if (r != row)
            taken.insert(GetCells(QStringLiteral("CSREID"), r));
    // The key is the commodity id followed by the time in milliseconds. For commodity 25 at 1000
    // it is 251000; if another line has that already, the number counts up and gives 251001.
    qint64 n = core::DateTimeToUnixMs(QDateTime::currentDateTime());
    while (taken.contains(cid + QString::number(n)))
        ++n;
    return cid + QString::number(n);
}

// Tidies up after a picker, which may have split the picked line into several: it hands on the
// target, makes the keys unique, refreshes the warehouse ids and then opens the target cell of the
// picked line.
void TFFDepotTo::AfterPick(int row) {
    if (!ASG_M->IsDataRow(row))
        return;
    // The lines a pick added are copies of the picked line: the same target, keys of their own.
    const QString cid = GetCells(QStringLiteral("C_ID"), row);
    QSet<QString> keys;
    const qint64 now = core::DateTimeToUnixMs(QDateTime::currentDateTime());
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        if (GetCells(QStringLiteral("C_ID"), r).isEmpty())
            continue;
        // Only an empty target is filled, so another line of the same commodity keeps a target
        // chosen earlier.
        if (r != row && GetCells(QStringLiteral("C_ID"), r) == cid &&
            GetCells(kTarget, r).isEmpty()) {
            SetCells(kTarget, r, GetCells(kTarget, row));
            SetCells(kTargetId, r, GetCells(kTargetId, row));
        }
        QString key = GetCells(QStringLiteral("CSREID"), r);
        // The first line with a given key keeps it and later copies get a new one. Adding the row
        // number keeps the new keys of one pass apart: with now at 1000, rows 4 and 5 of commodity
        // 7 get 71004 and 71005.
        if (key.isEmpty() || keys.contains(key)) {
            key = GetCells(QStringLiteral("C_ID"), r) + QString::number(now + r);
            SetCells(QStringLiteral("CSREID"), r, key);
        }
        keys.insert(key);
    }
    // The pickers wrote the warehouse of each picked item into 仓库.
    SyncDepotIds();
    const int target = GetColIdx(kTarget);
    if (target >= 0)
        Editors()->EditCell(target, row);
}

void TFFDepotTo::ACreate(const QString& sJson) {
    StartEntry(sJson, QStringLiteral("库存调拨"), Columns());
    // The lists are filled before AReadData runs, because showing a stored document selects the
    // target in ACB_Depot_In and looks up line names in ACB_Depot.
    readDepot(ACB_Depot);
    readDepot(ACB_Depot_In);
    ACB_Depot->setCurrentIndex(-1);
    ACB_Depot_In->setCurrentIndex(-1);
    SetUser(ACB_User);
    AReadData(sJson);
}

bool TFFDepotTo::ReadStored(const std::string& id, std::string& text) {
    return core::ReadSRDataDB(id, text);
}

bool TFFDepotTo::UnAuditStored(const std::string& id, std::string& result) {
    return core::SaveUnUpAllData(id, result);
}

// ACreate fills these lists again when the screen is next started.
bool TFFDepotTo::AClose() {
    TFFBaseGridInput::AClose();
    ACB_User->clear();
    ACB_Depot->clear();
    ACB_Depot_In->clear();
    return true;
}

void TFFDepotTo::setDh() {
    TFFBaseGridInput::setDh();
    RequestNewNo([](core::TSecondEvent done) { return core::GetNewNoDepotTo(std::move(done)); });
}

// The value handed in is the commodity's id: it goes into C_ID and forms the front of the line's
// key. When no line was filled, nothing is touched.
void TFFDepotTo::TipGReturn(const QString& sVal) {
    const int row = FillPickedLine(sVal);
    if (row < 0)
        return;
    ASG_M->BeginUpdate();
    // A new line starts with the warehouses of the head boxes. Names and ids are written together,
    // so they agree before any edit triggers SyncDepotIds.
    SetCells(kDepot, row, getDepotTxt(ACB_Depot, QString()));
    SetCells(kTarget, row, getDepotTxt(ACB_Depot_In, QString()));
    SetCells(kSourceId, row, core::ComboSelValue(ACB_Depot));
    SetCells(kTargetId, row, core::ComboSelValue(ACB_Depot_In));
    SetCells(QStringLiteral("C_ID"), row, sVal);
    SetCells(QStringLiteral("CSREID"), row, NewLineKey(sVal, row));
    const bool serial = Flag(GetCells(QStringLiteral("isIMEI"), row));
    // Without a choice of units the unit cell is locked, so it is filled here with the text before
    // the first bracket: box(12) gives box.
    if (!Flag(GetCells(QStringLiteral("isUnt"), row)))
        SetCells(kUnit, row,
                 GetCells(QStringLiteral("Units"), row).section(QLatin1Char('('), 0, 0));
    ASG_M->EndUpdate();
    // A line with serial numbers gets a note with question marks, as its serials are still to be
    // picked.
    SetAddComment(kQty, serial ? QStringLiteral("序列号:??") : QString(), row);
    if (serial)
        SetGridColShow(kSerial, true);
    AfterPickedLine(row);
}

// Leads the entry from name to quantity, source, target and note, then to the next line. The unit
// is not visited on the way, but leaving it goes on to the source.
void TFFDepotTo::MoveNextCol(int ACol, int AFristEditCol) {
    const int row = ASG_M->CurrentRow() >= 0 ? ASG_M->CurrentRow() : FirstLine();
    const QString f = FieldAt(ACol);
    QString next;
    if (f == kName)
        next = kQty;
    else if (f == kQty || f == kUnit)
        next = kDepot;
    else if (f == kDepot)
        next = kTarget;
    else if (f == kTarget)
        next = kNote;
    if (!next.isEmpty()) {
        int col = GetColIdx(next);
        // A column that may not be edited on this line passes the turn on.
        while (col >= 0 && !CanEdit(col, row) && next != kNote) {
            // On a serial or batch line the source is locked, so leaving the quantity tries the
            // source and lands on the target. The note ends the loop whether or not it can be
            // edited, so the search cannot run on for ever.
            next = next == kQty ? kDepot : next == kDepot ? kTarget : kNote;
            col = GetColIdx(next);
        }
        Editors()->EditCell(col, row);
    } else if (f == kNote) {
        // On the last line a new row is added first, so that row + 1 exists when its editor opens.
        if (row >= LastLine())
            AddGridRow();
        Editors()->EditCell(AFristEditCol, row + 1);
    }
    AutoLastColWidth();
}

void TFFDepotTo::FillLine(int row, const Json& r) {
    const QString source = Text(r, "SRE_CDeptcd"), target = Text(r, "SRE_CDeptcdTo");
    // The name in the warehouse list wins over the one stored with the line, so a renamed
    // warehouse shows its present name. The stored name serves when the id is not in the list.
    auto nameOf = [this](const QString& id, const QString& stored) {
        const QString listed = core::ComboTextOfValue(ACB_Depot, id);
        return listed.isEmpty() ? stored : listed;
    };
    FillStoredLine(row, r, source);
    SetCells(kDepot, row, nameOf(source, Text(r, "SRE_CDeptNm")));
    SetCells(kTarget, row, nameOf(target, Text(r, "SRE_CDeptNmTo")));
    // The ids are taken from the stored entry and not looked up by name, so they hold even for a
    // warehouse the list does not offer.
    SetCells(kSourceId, row, source);
    SetCells(kTargetId, row, target);
    SetCells(kQty, row, core::FloatToTextMax(4, Num(Text(r, "SRE_Qty"))));
    // A copy becomes a new document, so its lines must not carry the id of the original's
    // in-entry, which BuildTransferRows would send back as SRE_ID.
    SetCells(QStringLiteral("O_RID"), row, qIsCopy ? QString() : Text(r, "SRE_ORID"));
    SetCells(QStringLiteral("CSREID"), row, Text(r, "SRE_CSREID"));
    if (Flag(Text(r, "SRE_isIMEI"))) {
        SetGridColShow(kSerial, true);
        SetAddComment(kQty, QStringLiteral("序列号:") + Text(r, "SRE_IMEI"), row);
    }
}

// The head goes first because it tells whether the reply holds a document at all; if not, the
// target box and the lines are left alone.
bool TFFDepotTo::ShowReply(const Json& doc) {
    if (!ShowStoredHead(doc))
        return false;
    // The target comes back with the document too.
    ACB_Depot_In->setCurrentIndex(-1);
    core::ComboSelectValue(ACB_Depot_In, Text(doc, "SR_CDepotIDTo"));
    // Each line is stored as its out-entry and its in-entry: the screen shows the out-entry.
    ShowStoredLines(doc, [](const Json& r) { return IntOf(Text(r, "SRE_ReCode")) == 10016; });
    ShowStoredAudit(doc, AGB_Auditing, nullptr);
    return true;
}

// Works in two passes. The first sorts the lines into complete, incomplete and zeroed ones and
// puts the questions to the user; the second builds the entries. A refused question therefore ends
// the save before any entry exists. False means there is nothing to send.
bool TFFDepotTo::BuildTransferRows(bool audit, Json& rows, QString& sources, QString& targets,
                                   QString& summary) {
    // The checks below compare ids, so these must match the names on the screen first.
    SyncDepotIds();
    rows = Json::array();
    QStringList incomplete, zeroed, names, sourceNames, targetNames;
    int live = 0;
    const std::string date = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    struct Line {
        int row;
        bool drop; // a stored line edited to 0 goes as deleted
    };
    std::vector<Line> lines;
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        auto c = [this, r](const QString& f) { return GetCells(f, r).trimmed(); };
        const QString cid = c(QStringLiteral("C_ID"));
        if (cid.isEmpty())
            continue;
        const bool tracked = Flag(c(QStringLiteral("isIMEI"))) || Flag(c(QStringLiteral("isShel")));
        // Source and target must differ by id, since two warehouses may share a name. A serial or
        // batch line also needs its serial text, except at quantity 0, where nothing is moved.
        const bool complete = !c(kName).isEmpty() && !c(kUnit).isEmpty() && !c(kQty).isEmpty() &&
                              !c(kTarget).isEmpty() && !c(kDepot).isEmpty() &&
                              !c(kSourceId).isEmpty() && !c(kTargetId).isEmpty() &&
                              c(kSourceId) != c(kTargetId) &&
                              (!tracked || !c(kSerial).isEmpty() || Num(c(kQty)) == 0);
        if (!complete) {
            // Counts from the first line as 1, the way the user sees it: with the first line at
            // row 2, row 4 is reported as 3.
            incomplete << QString::number(r - FirstLine() + 1);
            continue;
        }
        const bool stored = !c(QStringLiteral("O_ID")).isEmpty();
        // A line that was never stored and has quantity 0 moves nothing, so it is left out without
        // a question.
        if (Num(c(kQty)) == 0) {
            if (!stored || c(QStringLiteral("del")) == QLatin1String("DEL"))
                continue;
            zeroed << QString::number(r - FirstLine() + 1);
            lines.push_back({r, true});
            continue;
        }
        lines.push_back({r, false});
    }
    if (!AskAboutRows(incomplete, QStringLiteral("行信息不完整不能保存，还继续保存其他行吗？")))
        return false;
    // A stored line set to 0 is taken out of the transfer, never dropped without a word.
    if (!AskAboutRows(zeroed, QStringLiteral("行数量为0，保存时将删除该行，确定吗？")))
        return false;
    for (const Line& l : lines) {
        auto c = [this, &l](const QString& f) { return GetCells(f, l.row).trimmed(); };
        const QString del = l.drop ? QStringLiteral("DEL") : c(QStringLiteral("del"));
        const QString unit = c(kUnit), units = c(QStringLiteral("Units"));
        const double qty = Num(c(kQty));
        const QString oldQty = c(QStringLiteral("Old_Qty"));
        Json out = Json::object();
        out["SRE_CmID"] = IntOf(c(QStringLiteral("C_ID")));
        out["SRE_CDeptcd"] = IntOf(c(kSourceId));
        out["SRE_CDeptNm"] = c(kDepot).toStdString();
        out["SRE_CDeptcdTo"] = IntOf(c(kTargetId));
        out["SRE_CDeptNmTo"] = c(kTarget).toStdString();
        out["SRE_CmUnt"] = core::DropSpecialChars(unit).toStdString();
        out["SRE_CmUns"] = units.toStdString();
        out["SRE_CmUntb"] = c(QStringLiteral("UnitsB")).toStdString();
        out["SRE_Qty"] = c(kQty).toStdString();
        out["SRE_Price"] = "0";
        out["SRE_Amount"] = "0";
        out["SRE_Fre"] = "0";
        // SRE_Qty carries the quantity as typed in the chosen unit, while this and SRE_CostQty
        // carry it multiplied by that unit's rate: 2 boxes at a rate of 12 go as 24.
        out["SRE_BQty"] = core::MulUnitRate(unit, units, qty);
        out["SRE_BPrice"] = "0";
        out["SRE_BAmount"] = "0";
        out["SRE_CostQty"] = core::MulUnitRate(unit, units, qty);
        out["SRE_Tax"] = "0";
        // Read directly and not through the trimming helper, so the note keeps its leading and
        // trailing blanks.
        out["SRE_Node"] = GetCells(kNote, l.row).toStdString();
        out["SRE_CmShel"] = "0";
        out["SRE_ShSDate"] = "";
        out["SRE_ShEDate"] = "";
        out["SRE_isShel"] = c(QStringLiteral("isShel")).toStdString();
        out["SRE_CSREID"] = c(QStringLiteral("CSREID")).toStdString();
        out["SRE_isIMEI"] = c(QStringLiteral("isIMEI")).toStdString();
        out["SRE_IMEI"] = c(kSerial).toStdString();
        PutNoPartner(out);
        out["SRE_ReCode"] = "10007";
        out["SRE_Date"] = date;
        out["SRE_ID"] = c(QStringLiteral("O_ID")).toStdString();
        out["SRE_IsDell"] = del.toStdString();
        out["SRE_OEID"] = 0;
        out["SRE_OEReCode"] = 0;
        PutOldValues(out, l.row);
        // Written after PutOldValues, so these values stand even if that call used the same keys.
        out["SRE_Old_Qty"] = oldQty.isEmpty() ? "0" : oldQty.toStdString();
        out["SRE_Old_Amount"] = "0";
        out["SRE_Old_Date"] = qOdresDate.toStdString();
        out["SRE_Auditing"] = audit ? 1 : 0;
        // The in-entry is copied from the finished out-entry, so quantity, date and CSREID agree;
        // a value both need must be set above this line. Only the warehouses, the code and the
        // stored id then differ: a move from 3 to 5 gives an out-entry 3 to 5 and an in-entry 5 to
        // 3.
        Json in = out;
        in["SRE_CDeptcd"] = out["SRE_CDeptcdTo"];
        in["SRE_CDeptNm"] = out["SRE_CDeptNmTo"];
        in["SRE_CDeptcdTo"] = out["SRE_CDeptcd"];
        in["SRE_CDeptNmTo"] = out["SRE_CDeptNm"];
        in["SRE_ReCode"] = "10016";
        in["SRE_ID"] = c(QStringLiteral("O_RID")).toStdString();
        // Moved only now, because the in-entry still reads the warehouses from it above.
        rows.push_back(std::move(out));
        rows.push_back(std::move(in));
        if (!sourceNames.contains(c(kDepot)))
            sourceNames << c(kDepot);
        if (!targetNames.contains(c(kTarget)))
            targetNames << c(kTarget);
        // Deleted lines are sent too, so that the service learns of them, but they count neither
        // for the summary nor as lines left in the document.
        if (del != QLatin1String("DEL")) {
            names << c(kName);
            ++live;
        }
    }
    summary = LineSummary(names, live);
    // The sources get a comma at both ends and the targets do not: sources A and B give ,A,B,
    // while targets A and B give A,B.
    sources = QLatin1Char(',') + sourceNames.join(QLatin1Char(',')) + QLatin1Char(',');
    targets = targetNames.join(QLatin1Char(','));
    return CheckSomeLine(live);
}

bool TFFDepotTo::SaveTransfer(bool andNew, bool audit) {
    // Runs inside SaveRound, while the pressed button is busy. Returning false, be it from a
    // declined question, a refusal or the service, means that nothing was saved.
    auto send = [this, audit](std::string& result) {
        Json rows;
        QString sources, targets, summary;
        if (!BuildTransferRows(audit, rows, sources, targets, summary))
            return false;
        if (rows.empty()) {
            core::ShowInfoMess(this, QStringLiteral("要有调拨货品哦！"));
            return false;
        }
        Json h = HeadStart("10007");
        // The head's ids come from the two boxes, but the names beside them are gathered from the
        // lines, which may use other warehouses than the head.
        h["SR_DepotID"] = IntOf(core::ComboSelValue(ACB_Depot));
        h["SR_DeptNm"] = sources.toStdString();
        h["SR_CDepotIDTo"] = IntOf(core::ComboSelValue(ACB_Depot_In));
        h["SR_CDeptNmTo"] = targets.toStdString();
        h["SR_State"] = "仓库调拨";
        h["SR_StaffID"] = IntOf(core::ComboSelValue(ACB_User));
        h["SR_Cmmdts"] = summary.toStdString();
        for (const char* k : {"SR_CmmDtAmount", "SR_Disj", "SR_Dism", "SR_Amount", "SR_Deposit",
                              "SR_Fre", "SR_Paym"})
            h[k] = 0;
        h["SR_Disr"] = 100;
        HeadEnd(h, audit);
        // Head and rows are moved into the payload, so neither may be used after this call.
        return core::SaveUpAllData(Payload(std::move(h), std::move(rows), audit), result);
    };
    return SaveRound(andNew, audit, send, QStringLiteral("保存成功，请继续录入下张单据..."),
                     QStringLiteral("保存成功，您可继续修改本单据..."));
}

} // namespace inventory
