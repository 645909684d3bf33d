/*
 * Runs an entry form that changes the cost amount of stock without a quantity: a line carries an
 * amount, negative to lower the cost, and is saved with zero quantity and price. TipGReturn fills
 * a line from a picked commodity and FillLine from a stored document; PickCostSerials and
 * PickCostBatches then split a line into one per serial or batch through PickRow. The hidden grid
 * columns are the shared state (commodity, depot id, stored id, delete mark, old values), so
 * SyncDepotIds has to follow a change of depot text. On saving, BuildCostRows checks and converts
 * the lines, and SaveCostAdjustment adds the head and leaves the round itself to SaveRound.
 */
#include "TFFCostAdjustment.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/MessageSink.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <core/util/UUnits.h>
#include <platform/grid/NumberBounds.h>
#include <wire/Json.h>
#include <workspace/entry/EntryHooks.h>
#include <workspace/entry/EntryParts.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

namespace inventory {

namespace {

using namespace workspace::entry_columns;

// Serves as field key and as column title at once. GetColIdx and GetCells find the column by this
// text, so changing it in one place alone would break the lookups.
const QString kAdjust = QStringLiteral("调整金额");
// Hidden column with the id that belongs to the depot name shown in kDepot. Saving needs both.
const QString kDepotId = QStringLiteral("DeptID");
// Placeholder in the serial cell of a tracked line until something is picked. It is not empty, so
// a test for a missing serial has to compare with it too.
const QString kPending = QStringLiteral("请选择");

using namespace depot_doc;

// A value that rounds to zero gives an empty footer cell: 0.004 shows nothing, while 0.005 and
// above show two decimals.
QString Total2(double v) {
    return core::RoundHalfAway(v, 2) == 0 ? QString() : core::FloatToTextFixed(2, v);
}

} // namespace

TFFCostAdjustment::TFFCostAdjustment(QWidget* parent) : TFFDepotDocEntry(parent) {
    setObjectName(QStringLiteral("TFFCostAdjustment"));
    ACB_Depot = NewCombo("ACB_Depot");
    ACB_Depot->setMinimumWidth(120);
    AddHeadField(QStringLiteral("调整仓库"), ACB_Depot);
    ADT_Yd = NewDateEdit();
    AddHeadField(QStringLiteral("调整日期"), ADT_Yd);
    ACB_User = NewCombo("ACB_User");
    ACB_User->setProperty("Caption", QStringLiteral("经手人"));
    AddHeadField(QStringLiteral("经手人"), ACB_User);
    AddNoteAndButtons();

    ASG_M->SetEditableTest([this](int c, int r) { return CanEdit(c, r); });
    Editors()->SetEditorProvider([this](int c, int r) { return Editor(c, r); });
    // The depot is chosen by its name, so the hidden id is brought up to date after an edit in
    // whatever column. The total is recomputed here just for the amount column.
    connect(Editors(), &platform::GridEditors::editDone, this, [this](int col, int) {
        SyncDepotIds();
        if (col == GetColIdx(kAdjust))
            SumAdjustments();
    });
    // The serial flag is tested first, so a line with both flags goes to the serial picker. The
    // batch picker gets the rest.
    connect(Editors(), &platform::GridEditors::buttonClicked, this, [this](int, int row) {
        if (Flag(GetCells(QStringLiteral("isIMEI"), row)))
            PickCostSerials(row);
        else
            PickCostBatches(row);
    });
}

Json TFFCostAdjustment::Columns() const {
    Json cols = Json::array();
    // The shown argument is stored inverted as ishide: passing true writes ishide false.
    auto add = [&cols](const QString& field, const QString& title, int w, bool shown,
                       const char* align = "center") {
        cols.push_back({{"field", field.toStdString()},
                        {"title", title.toStdString()},
                        {"width", w},
                        {"ishide", !shown},
                        {"align", align}});
    };
    add(QStringLiteral("A"), QString(), 30, true);
    add(QStringLiteral("操作"), QStringLiteral("操作"), 60, true);
    add(kName, kName, 300, true, "left");
    add(kSpec, kSpec, 80, true, "left");
    add(kDepot, kDepot, 120, true);
    add(kAdjust, kAdjust, 80, true, "right");
    // The serial, production date and shelf life columns start hidden. TipGReturn and FillLine
    // show them once a line needs them.
    add(kSerial, kSerial, 130, false);
    add(kNote, kNote, 300, true, "left");
    add(kProdDate, kProdDate, 120, false);
    add(kShelf, QStringLiteral("保质期(天)"), 90, false);
    add(kUnit, kUnit, 45, false);
    // State of the line that the user does not see. PickRow clears the part that ties a line to
    // its stored record, so a new field of that kind has to be added there as well.
    for (const char* f : {"isUnt", "isShel", "isPrp", "isIMEI", "prpValues", "dDepot", "Units",
                          "UnitsB", "enUnt", "del", "old_CID", "old_DID", "Old_Qty", "Old_Amount",
                          "Old_IMEI", "O_ID", "C_ID", "DeptID"})
        add(QLatin1String(f), QLatin1String(f), 10, false);
    add(QStringLiteral("B"), QString(), 10, true);
    return Json{{"ColH", cols}};
}

// Turns a column index back into a field key, so the rules below don't depend on column order.
// Columns outside this list, such as the production date, give an empty string, which makes
// CanEdit refuse them.
QString TFFCostAdjustment::FieldAt(int col) const {
    for (const QString& f : {kName, kSpec, kDepot, kAdjust, kSerial, kNote, kUnit})
        if (GetColIdx(f) == col)
            return f;
    return {};
}

bool TFFCostAdjustment::CanEdit(int col, int row) const {
    // An audited adjustment is read-only like an audited transfer.
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return false;
    const QString f = FieldAt(col);
    static const QStringList editable = {kName, kAdjust, kDepot, kNote, kSerial};
    if (!editable.contains(f) || GetCells(QStringLiteral("del"), row) == QLatin1String("DEL"))
        return false;
    // A filled O_ID marks a line that is already stored. Its commodity, depot and serial are then
    // fixed, and just the amount and the note stay open.
    const bool stored = !GetCells(QStringLiteral("O_ID"), row).isEmpty();
    if (stored && (f == kName || f == kDepot || f == kSerial))
        return false;
    const bool tracked = Flag(GetCells(QStringLiteral("isIMEI"), row)) ||
                         Flag(GetCells(QStringLiteral("isShel"), row));
    if (f == kSerial && !tracked)
        return false;
    // On a tracked line the depot comes with the picked serial or batch, so it can't be typed
    // separately.
    if (f == kDepot && tracked)
        return false;
    return true;
}

platform::GridEditorChoice TFFCostAdjustment::Editor(int col, int row) const {
    platform::GridEditorChoice s;
    const QString f = FieldAt(col);
    if (f == kName || f == kNote) {
        s.kind = platform::GridEditorKind::Plain;
    } else if (f == kAdjust) {
        s.kind = platform::GridEditorKind::Number;
        s.range = platform::kAmountRange;
    } else if (f == kSerial) {
        // The button raises buttonClicked, which the constructor connects to the two pickers.
        s.kind = platform::GridEditorKind::Button;
    } else if (f == kDepot) {
        s.kind = platform::GridEditorKind::List;
        // Without a commodity on the line the depot list stays empty, so there is nothing to
        // choose yet.
        if (!GetCells(QStringLiteral("C_ID"), row).isEmpty())
            for (int i = 0; i < ACB_Depot->count(); ++i)
                s.items << ACB_Depot->itemText(i);
    }
    return s;
}

void TFFCostAdjustment::SyncDepotIds() {
    SyncDepotId(kDepot, kDepotId);
}

// Writes the footer and also returns the total rounded to cents. Lines without an amount, depot or
// commodity don't count. Amounts of 12.5 and -2.5 give 10, while 12.5 and -12.5 return 0 and leave
// the footer blank.
double TFFCostAdjustment::SumAdjustments() {
    double total = 0;
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        // Lines marked deleted leave the total.
        if (GetCells(QStringLiteral("del"), r) == QLatin1String("DEL") ||
            GetCells(kAdjust, r).trimmed().isEmpty() || GetCells(kDepot, r).trimmed().isEmpty() ||
            GetCells(QStringLiteral("C_ID"), r).isEmpty())
            continue;
        total += Num(GetCells(kAdjust, r));
    }
    const int footer = ASG_M->FooterRow();
    if (footer >= 0 && GetColIdx(kAdjust) >= 0)
        ASG_M->SetCell(GetColIdx(kAdjust), footer, Total2(total));
    return core::RoundHalfAway(total, 2);
}

void TFFCostAdjustment::ACreate(const QString& sJson) {
    StartEntry(sJson, QStringLiteral("库存成本调整单"), Columns());
    SetTipText(QStringLiteral("请填写调整的金额，成本向下调整请填写负金额！"), true);
    // The depot list has to be loaded before AReadData, because FillLine looks up the names of
    // stored depots in it. Index -1 then leaves no depot chosen in advance.
    readDepot(ACB_Depot);
    ACB_Depot->setCurrentIndex(-1);
    SetUser(ACB_User);
    AReadData(sJson);
}

bool TFFCostAdjustment::ReadStored(const std::string& id, std::string& text) {
    return core::ReadSRData(id, text);
}

bool TFFCostAdjustment::UnAuditStored(const std::string& id, std::string& result) {
    return core::UnCostAdjustment(id, result);
}

// Goes straight to TFFBaseGridInput and ignores its result, so this form never refuses to close.
bool TFFCostAdjustment::AClose() {
    TFFBaseGridInput::AClose();
    return true;
}

void TFFCostAdjustment::CleaAll() {
    // A new adjustment may take any date again.
    ADT_Yd->setEnabled(true);
    TFFDepotDocEntry::CleaAll();
}

// The code passed for the new number is the same one that HeadStart and the rows carry on saving.
// They have to stay equal.
void TFFCostAdjustment::setDh() {
    TFFBaseGridInput::setDh();
    RequestNewNo([](core::TSecondEvent done) {
        return core::GetNewNoCostAdjustment("10010", std::move(done));
    });
}

void TFFCostAdjustment::TipGReturn(const QString& sVal) {
    const int row = FillPickedLine(sVal);
    // A negative row means that no line was filled, so there is nothing to complete.
    if (row < 0)
        return;
    ASG_M->BeginUpdate();
    // The new line takes name and id from the depot chosen in the head. Both are written together,
    // so they agree even before the next SyncDepotIds.
    SetCells(kDepot, row, getDepotTxt(ACB_Depot, QString()));
    SetCells(kDepotId, row, core::ComboSelValue(ACB_Depot));
    // Keeps the text before the first bracket: "盒(12瓶)" gives "盒". A text without a bracket is
    // kept whole.
    SetCells(kUnit, row, GetCells(QStringLiteral("Units"), row).section(QLatin1Char('('), 0, 0));
    // An amount left from an earlier commodity on this line must not pass to the new one.
    SetCells(kAdjust, row, QString());
    SetCells(kQty, row, QString());
    const bool serial = Flag(GetCells(QStringLiteral("isIMEI"), row));
    const bool shelf = Flag(GetCells(QStringLiteral("isShel"), row));
    SetCells(kSerial, row, serial || shelf ? kPending : QString());
    ASG_M->EndUpdate();
    if (serial || shelf)
        SetGridColShow(kSerial, true);
    if (shelf) {
        SetGridColShow(kProdDate, true);
        SetGridColShow(kShelf, true);
    }
    AfterPickedLine(row);
}

// Leads the cursor from name to depot, amount, serial and note, leaving out cells that need no
// input. An untracked line goes from the amount straight to the note.
void TFFCostAdjustment::MoveNextCol(int ACol, int AFristEditCol) {
    const int row = ASG_M->CurrentRow() >= 0 ? ASG_M->CurrentRow() : FirstLine();
    const QString f = FieldAt(ACol);
    const bool tracked = Flag(GetCells(QStringLiteral("isIMEI"), row)) ||
                         Flag(GetCells(QStringLiteral("isShel"), row));
    QString next;
    // The depot is skipped when it is already filled or can't be edited, as on a tracked line.
    if (f == kName)
        next =
            !GetCells(kDepot, row).isEmpty() || !CanEdit(GetColIdx(kDepot), row) ? kAdjust : kDepot;
    else if (f == kDepot || f == kUnit)
        next = kAdjust;
    else if (f == kAdjust)
        next = tracked ? kSerial : kNote;
    if (!next.isEmpty()) {
        Editors()->EditCell(GetColIdx(next), row);
    } else if (f == kNote || f == kSerial) {
        if (f == kSerial) {
            Editors()->EditCell(GetColIdx(kNote), row);
        } else {
            // After the note the cursor goes to the next line. On the last line one is added
            // first, so that row + 1 exists.
            if (row >= LastLine())
                AddGridRow();
            Editors()->EditCell(AFristEditCol, row + 1);
        }
    }
    AutoLastColWidth();
}

int TFFCostAdjustment::PickRow(int row, int k) {
    if (k == 0)
        return row;
    // A copy of the line below it, without the stored line's identity.
    const int at = row + k;
    ASG_M->InsertRows(at, 1);
    for (int c = 0; c < ASG_M->ColCount(); ++c)
        ASG_M->SetCell(c, at, ASG_M->Cell(c, row));
    // With O_ID still set, a copy would be saved under the id of the line it came from. Cleared,
    // it counts as new and its cells can be edited again.
    for (const char* f : {"del", "old_CID", "old_DID", "Old_Qty", "Old_Amount", "Old_IMEI", "O_ID"})
        SetCells(QLatin1String(f), at, QString());
    return at;
}

void TFFCostAdjustment::PickCostSerials(int row) {
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return;
    // The editor is closed before cells are read and rows inserted, so none stays open over a line
    // that moves.
    Editors()->CloseEditor(true);
    const QString cid = GetCells(QStringLiteral("C_ID"), row);
    // The placeholder must not reach the picker as if it were a serial.
    QString list = GetCells(kSerial, row) == kPending ? QString() : GetCells(kSerial, row);
    auto& hooks = workspace::DocumentEntryHooks();
    // A hook that is not set, or a picker that returns false, leaves the line as it was.
    if (!hooks.selectSerials ||
        !hooks.selectSerials(this, cid, GetCells(kDepot, row), list, QString()))
        return;
    struct Item {
        QString serial, depot;
    };
    std::vector<Item> items;
    // Entries are separated by commas, each a serial with an optional depot after the first space.
    // "S1 East,S2" gives S1 in East, and S2 in the depot of the line.
    for (const QString& raw : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = raw.trimmed();
        const int sp = int(t.indexOf(QLatin1Char(' ')));
        const Item it{sp < 0 ? t : t.left(sp), sp < 0 ? GetCells(kDepot, row) : t.mid(sp + 1)};
        // A serial already on another line of the commodity is left out.
        if (!it.serial.isEmpty() && !IsIMEI(cid, it.serial, row))
            items.push_back(it);
    }
    if (items.empty())
        return;
    // The typed amount is spread over the serials to the cent, the remainder on the first.
    const qint64 cents = std::llround(Num(GetCells(kAdjust, row)) * 100);
    // The empty test above keeps n from being zero. It is cast to a signed type because negative
    // cents divided by an unsigned count would wrap around.
    const qint64 n = static_cast<qint64>(items.size());
    // 100.00 over three serials is 10000 cents: each gets 3333 and the first 10000 - 6666 = 3334,
    // so 33.34, 33.33 and 33.33 add up exactly. It works for negative amounts too, as -10000 gives
    // -3333 and -3334.
    const qint64 each = cents / n, first = cents - each * (n - 1);
    ASG_M->BeginUpdate();
    for (qint64 k = 0; k < n; ++k) {
        const int r = PickRow(row, int(k));
        SetCells(kSerial, r, items[k].serial);
        SetCells(kDepot, r, items[k].depot);
        // A line whose amount is still blank is split with blank amounts, so the copies still
        // count as incomplete on saving.
        if (!GetCells(kAdjust, row).trimmed().isEmpty())
            SetCells(kAdjust, r, core::FloatToTextMax(2, double(k == 0 ? first : each) / 100));
        SetAddComment(QStringLiteral("A"), QStringLiteral("序列号:") + items[k].serial, r);
    }
    ASG_M->EndUpdate();
    // PickRow copies the depot id of the source line, while the depot name may have been replaced
    // above. The ids have to be matched again.
    SyncDepotIds();
    SumAdjustments();
    AutoLastColWidth();
}

void TFFCostAdjustment::PickCostBatches(int row) {
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return;
    Editors()->CloseEditor(true);
    const QString cid = GetCells(QStringLiteral("C_ID"), row);
    Json picked = Json::object();
    auto& hooks = workspace::DocumentEntryHooks();
    if (!hooks.selectBatches || !hooks.selectBatches(this, cid, GetCells(kDepot, row), picked))
        return;
    // contains() comes before the index operator, which would add a missing "Data" key to the
    // object.
    if (!picked.is_object() || !picked.contains("Data") || !picked["Data"].is_array() ||
        picked["Data"].empty())
        return;
    // Counts accepted batches alone. A skipped one leaves no gap, and the first accepted one
    // reuses the line itself.
    int k = 0;
    ASG_M->BeginUpdate();
    for (const Json& b : picked["Data"]) {
        const QString sn = Text(b, "SN");
        if (sn.isEmpty() || IsIMEI(cid, sn, row))
            continue;
        const int r = PickRow(row, k++);
        SetCells(kSerial, r, sn);
        SetCells(kProdDate, r, Text(b, "DT"));
        // A batch that names no depot keeps the one copied from the line.
        if (!Text(b, "CK").isEmpty())
            SetCells(kDepot, r, Text(b, "CK"));
    }
    ASG_M->EndUpdate();
    SyncDepotIds();
    SumAdjustments();
}

void TFFCostAdjustment::FillLine(int row, const Json& r) {
    const QString depot = Text(r, "SRE_CDeptcd");
    // Gives the name the list has for the stored id. When the list has none, the name saved with
    // the line is shown instead.
    const QString listed = core::ComboTextOfValue(ACB_Depot, depot);
    const QString prod = Text(r, "SRE_ShSDate");
    FillStoredLine(row, r, depot);
    SetCells(kDepot, row, listed.isEmpty() ? Text(r, "SRE_CDeptNm") : listed);
    SetCells(kDepotId, row, depot);
    // Up to four decimals are shown, though BuildCostRows rounds to two when the line is saved
    // again.
    SetCells(kAdjust, row, core::FloatToTextMax(4, Num(Text(r, "SRE_Amount"))));
    // A stored date that starts with 1900 counts as no date and is shown blank.
    SetCells(kProdDate, row, prod.startsWith(QLatin1String("1900")) ? QString() : prod);
    SetCells(kShelf, row, Text(r, "SRE_CmShel"));
    const bool serial = Flag(Text(r, "SRE_isIMEI")), shelf = Flag(Text(r, "SRE_isShel"));
    if (serial || shelf)
        SetGridColShow(kSerial, true);
    if (shelf) {
        SetGridColShow(kProdDate, true);
        SetGridColShow(kShelf, true);
    }
}

bool TFFCostAdjustment::ShowReply(const Json& doc) {
    // When the head can't be shown, the lines and the date field are left alone.
    if (!ShowStoredHead(doc))
        return false;
    ShowStoredLines(doc, {}, [this] { SumAdjustments(); });
    ShowStoredAudit(doc, AGB_Auditing, nullptr);
    // The date of a stored adjustment stays: its amounts are booked at that place.
    ADT_Yd->setEnabled(false);
    return true;
}

// Fills rows, depots, summary and total even when it returns false, so the caller may use them
// only after true.
bool TFFCostAdjustment::BuildCostRows(bool audit, Json& rows, QString& depots, QString& summary,
                                      double& total) {
    // The completeness test below needs the depot id, so the ids are matched first.
    SyncDepotIds();
    rows = Json::array();
    QStringList incomplete, names, depotNames;
    int live = 0;
    total = 0;
    const std::string date = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        auto c = [this, r](const QString& f) { return GetCells(f, r).trimmed(); };
        const QString cid = c(QStringLiteral("C_ID"));
        const bool tracked = Flag(c(QStringLiteral("isIMEI"))) || Flag(c(QStringLiteral("isShel")));
        // A serial or batch line still waiting for its pick is not complete.
        const bool complete = !c(kName).isEmpty() && !c(kUnit).isEmpty() && !c(kAdjust).isEmpty() &&
                              !c(kDepot).isEmpty() && !cid.isEmpty() && !c(kDepotId).isEmpty() &&
                              (!tracked || (!c(kSerial).isEmpty() && c(kSerial) != kPending));
        if (!complete) {
            // A line with a commodity is reported by its position, the first line being 1. A line
            // without one is passed over silently.
            if (!cid.isEmpty())
                incomplete << QString::number(r - FirstLine() + 1);
            continue;
        }
        // A deleted line is still sent, with its mark in SRE_IsDell, but it stays out of the
        // total, the summary and the live count.
        const bool del = c(QStringLiteral("del")) == QLatin1String("DEL");
        // Rounding comes before adding, so the head total equals the sum of the rows sent. Two
        // amounts of 1.234 give 1.23 + 1.23 = 2.46, where rounding the sum alone would give 2.47.
        const double amount = core::RoundHalfAway(Num(c(kAdjust)), 2);
        const QString oldAmount = c(QStringLiteral("Old_Amount"));
        Json o = Json::object();
        o["SRE_CmID"] = IntOf(cid);
        o["SRE_CDeptcd"] = IntOf(c(kDepotId));
        o["SRE_CDeptNm"] = c(kDepot).toStdString();
        o["SRE_CmUnt"] = core::DropSpecialChars(c(kUnit)).toStdString();
        o["SRE_CmUns"] = c(QStringLiteral("Units")).toStdString();
        o["SRE_CmUntb"] = c(QStringLiteral("UnitsB")).toStdString();
        for (const char* k :
             {"SRE_Qty", "SRE_Price", "SRE_Fre", "SRE_BQty", "SRE_BPrice", "SRE_Tax"})
            o[k] = 0;
        for (const char* k : {"SRE_Amount", "SRE_BAmount", "SRE_CostAmount"})
            o[k] = amount;
        o["SRE_Node"] = GetCells(kNote, r).toStdString();
        o["SRE_CmShel"] = c(kShelf).toStdString();
        o["SRE_ShSDate"] = c(kProdDate).toStdString();
        o["SRE_ShEDate"] = "";
        o["SRE_isShel"] = c(QStringLiteral("isShel")).toStdString();
        o["SRE_isIMEI"] = c(QStringLiteral("isIMEI")).toStdString();
        o["SRE_IMEI"] = c(kSerial).toStdString();
        PutNoPartner(o);
        o["SRE_ReCode"] = "10010";
        o["SRE_SRReCode"] = "10010";
        o["SRE_Date"] = date;
        o["SRE_ID"] = c(QStringLiteral("O_ID")).toStdString();
        o["SRE_IsDell"] = c(QStringLiteral("del")).toStdString();
        PutOldValues(o, r);
        // These assignments come after PutOldValues, so they decide the old quantity, amount and
        // date that are sent.
        o["SRE_Old_Qty"] = "0";
        o["SRE_Old_Amount"] = oldAmount.isEmpty() ? "0" : oldAmount.toStdString();
        o["SRE_Old_Date"] = qOdresDate.toStdString();
        o["SRE_Auditing"] = audit ? 1 : 0;
        rows.push_back(std::move(o));
        if (!depotNames.contains(c(kDepot)))
            depotNames << c(kDepot);
        if (!del) {
            total += amount;
            names << c(kName);
            ++live;
        }
    }
    summary = LineSummary(names, live);
    // Each name ends up with a comma on both sides: East and West give ",East,West,". Depots of
    // deleted lines are included.
    depots = QLatin1Char(',') + depotNames.join(QLatin1Char(',')) + QLatin1Char(',');
    if (!AskAboutRows(incomplete, QStringLiteral("行信息不完整不能保存，还继续保存其他行吗？")) ||
        !CheckSomeLine(live))
        return false;
    // Adding doubles can leave a tiny remainder even when each amount was rounded, so the sum is
    // rounded once more.
    total = core::RoundHalfAway(total, 2);
    const int footer = ASG_M->FooterRow();
    if (footer >= 0)
        ASG_M->SetCell(GetColIdx(kAdjust), footer, Total2(total));
    return true;
}

bool TFFCostAdjustment::SaveCostAdjustment(bool andNew, bool audit) {
    // Does the checks and the service call for SaveRound. False means that nothing was sent or
    // that the service call failed.
    auto send = [this, audit](std::string& result) {
        // A true result means that the handler field failed the check, so the save stops before
        // the lines are read.
        if (core::CheckComboInput(this, ACB_User))
            return false;
        Json rows;
        QString depots, summary;
        double total = 0;
        if (!BuildCostRows(audit, rows, depots, summary, total))
            return false;
        if (rows.empty()) {
            core::ShowInfoMess(this, QStringLiteral("请输入需要调整成本的商品！"));
            return false;
        }
        Json h = HeadStart("10010");
        // The head takes the depot id from the combo, while SR_DeptNm lists the depots found on
        // the lines. The two can differ.
        h["SR_DepotID"] = IntOf(core::ComboSelValue(ACB_Depot));
        h["SR_DeptNm"] = depots.toStdString();
        h["SR_State"] = "库存成本调整单";
        h["SR_StaffID"] = IntOf(core::ComboSelValue(ACB_User));
        h["SR_Cmmdts"] = summary.toStdString();
        h["SR_CmmDtAmount"] = 0;
        h["SR_Disr"] = 100;
        for (const char* k : {"SR_Disj", "SR_Dism", "SR_Deposit", "SR_Fre", "SR_Paym"})
            h[k] = 0;
        h["SR_Amount"] = total;
        HeadEnd(h, audit);
        h["SR_TSID"] = 0;
        return core::CostAdjustment(Payload(std::move(h), std::move(rows), audit), result);
    };
    return SaveRound(andNew, audit, send);
}

} // namespace inventory
