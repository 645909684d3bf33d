/*
 * Treats grid rows as document lines and keeps each line's state in its own cells: O_ID marks a
 * stored line, C_ID a chosen commodity, "del" a pending deletion, and flag cells tell whether
 * serials or batches are tracked. LineGrid reaches named cells through Col, so SetColumns has to
 * run again when the column layout changes. The free functions turn service replies and dialog
 * picks into the plain values that lines are filled from. Adding, deleting and restoring all
 * finish by renumbering, so the visible numbers stay continuous.
 */
#include "LineGrid.h"

#include "EntryParts.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/MessageSink.h>
#include <core/util/UColumnDef.h>
#include <core/util/UPublicFun.h>
#include <core/util/UUnits.h>
#include <platform/QuilloGrid.h>
#include <wire/Json.h>

#include <QComboBox>

namespace workspace {

using namespace workspace::entry_columns;

QString LineText(const LineJson& o, const char* key) {
    if (!o.is_object())
        return {};
    const auto it = o.find(key);
    return it == o.end() ? QString() : QString::fromStdString(wire::ValueText(*it));
}

QString DocumentLinkHtml(core::THtmlBtn kind) {
    auto link = [](const char* a) {
        return QStringLiteral("<A href=\"%1\"><IMG src=\"%1\"></A>").arg(QLatin1String(a));
    };
    switch (kind) {
    case core::htAdd:
    case core::htDel:
    case core::htEdit:
    case core::htCopy:
    case core::htLock:
    case core::htUlck:
    case core::htNoDel:
        return core::HtmlBtnLink(kind);
    case core::htTo:
        return link("zh");
    case core::htZb:
        return link("zb");
    default:
        return {};
    }
}

// A commodity named "Shirt" with c_isPrp "1" and c_PrVal "Red" shows as "Shirt[Red]"; with any
// other c_isPrp it shows as "Shirt".
QString StoredLineName(const LineJson& line) {
    QString name = LineText(line, "c_Name");
    if (LineText(line, "c_isPrp") == QLatin1String("1"))
        name += QLatin1Char('[') + LineText(line, "c_PrVal") + QLatin1Char(']');
    return name;
}

QString CenteredHtml(const QString& html) {
    return QStringLiteral("<P align=\"center\">") + html + QStringLiteral("</P>");
}

// Any text except "" and "0" counts as set, so "2" does too. The multi-unit and property flags are
// tested against exactly "1" instead.
bool IsFlagOn(const QString& flag) {
    return !flag.isEmpty() && flag != QLatin1String("0");
}

bool ReadCommodityJson(const QString& id, LineJson& c) {
    // Emptied before anything can fail, so a caller reusing the object never sees the previous
    // commodity after a false result.
    c = LineJson::object();
    if (id.isEmpty())
        return false;
    std::string text;
    if (!core::ReadCmmdt(id.toStdString(), text) || text.empty())
        return false;
    const wire::ParseResult pr = wire::ParseLenient(text);
    // A reply without a name is no commodity: the line stays empty rather than half filled.
    if (!pr.ok || !pr.value.is_object() || LineText(pr.value, "c_Name").isEmpty())
        return false;
    c = pr.value;
    return true;
}

QString CommodityLineUnit(const LineJson& c) {
    return LineText(c, "c_isUnt") == QLatin1String("1") ? LineText(c, "c_enUnt")
                                                        : LineText(c, "c_UnitsBase");
}

QString ScanCodeKey(const QString& code) {
    return core::DropSpecialChars(code).trimmed();
}

QString CommodityIdOfScanCode(const LineJson& list, const QString& code) {
    const QString wanted = ScanCodeKey(code);
    // A code that is empty after cleaning must stop here, or it would match the first entry that
    // has no scan code.
    if (wanted.isEmpty() || !list.is_object() || !list.contains("data") || !list["data"].is_array())
        return {};
    for (const LineJson& e : list["data"])
        if (ScanCodeKey(LineText(e, "s_QRcode")) == wanted)
            return LineText(e, "c_cmmid");
    return {};
}

QString LineDepot(const QComboBox* depotBox, const QString& defaultDepot) {
    if (!depotBox)
        return {};
    const QString sel = core::ComboSelText(depotBox);
    if (!sel.isEmpty())
        return sel;
    // The default must match an entry of the box exactly, including case; otherwise the line
    // starts without a warehouse.
    return !defaultDepot.isEmpty() && depotBox->findText(defaultDepot) >= 0 ? defaultDepot
                                                                            : QString();
}

// With withDepot, "A1 Main, B2" gives A1 in Main and B2 with no warehouse. Without it, "A1 Main"
// stays one serial. The cut is at the first space, so a warehouse name may contain spaces but a
// serial may not.
QList<SerialPick> SplitSerialPick(const QString& list, bool withDepot) {
    QList<SerialPick> out;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = item.trimmed();
        const int sp = int(t.indexOf(QLatin1Char(' ')));
        SerialPick p;
        p.serial = withDepot && sp >= 0 ? t.left(sp) : t;
        if (withDepot && sp >= 0)
            p.depot = t.mid(sp + 1).trimmed();
        // An item made only of blanks survives SkipEmptyParts and is dropped here.
        if (!p.serial.isEmpty())
            out << p;
    }
    return out;
}

QList<BatchPick> ReadBatchPick(const LineJson& picked) {
    QList<BatchPick> out;
    if (!picked.is_object() || !picked.contains("Data") || !picked["Data"].is_array())
        return out;
    for (const LineJson& b : picked["Data"])
        out << BatchPick{LineText(b, "SN"), LineText(b, "DT"), LineText(b, "SL"),
                         LineText(b, "CK")};
    return out;
}

bool ConfirmLinesToSave(QWidget* owner, const QStringList& incomplete, int live) {
    if (!incomplete.isEmpty() &&
        !core::ShowAskMess(owner, QStringLiteral("第") +
                                      core::HtmlRedText(incomplete.join(QLatin1Char(',')), true) +
                                      QStringLiteral("行信息不完整不能保存，还继续保存其他行吗？")))
        return false;
    // Checked even after the user agreed to leave out incomplete lines, since that may leave
    // nothing to save.
    if (live == 0) {
        core::ShowInfoMess(owner, QStringLiteral("一行有效数据都没有录入，保存不了啊！！"));
        return false;
    }
    return true;
}

QString FooterTotalText(double v) {
    // The test is on the rounded value: -0.004 rounds to a zero that may carry a minus sign, yet
    // compares equal to 0 and prints as "0".
    return core::RoundHalfAway(v, 2) == 0 ? QStringLiteral("0") : core::FloatToTextFixed(2, v);
}

void SetDeletedStyle(platform::GridCellStyle& s) {
    s.text = QColor(0xFF, 0, 0);
    s.italic = true;
    s.strikeOut = true;
    s.textWhenSelected = true;
}

// ---- LineGrid ----

LineGrid::LineGrid(platform::QuilloGrid* grid, platform::GridEditors* editors)
    : grid_(grid), editors_(editors) {}

// Both tables are cleared first, so an unusable layout leaves them empty and Col relies on the
// grid's own lookup.
void LineGrid::SetColumns(const LineJson& layout) {
    fields_.clear();
    index_.clear();
    if (!layout.is_object() || !layout.contains("ColH") || !layout["ColH"].is_array())
        return;
    for (const LineJson& e : layout["ColH"]) {
        const QString f = LineText(e, "field");
        // When a field name occurs twice, the first column keeps it.
        if (!f.isEmpty() && !index_.contains(f))
            index_.insert(f, int(fields_.size()));
        // Entries without a name are added too, so that list positions stay equal to column
        // numbers.
        fields_ << f;
    }
}

int LineGrid::Col(const QString& field) const {
    const auto it = index_.constFind(field);
    if (it != index_.constEnd())
        return *it;
    // The grid's own lookup ignores case.
    return grid_->FieldCol(field);
}

QString LineGrid::Field(int col) const {
    return fields_.value(col);
}

// A field without a column reads as "", so in a layout lacking "del" or O_ID no line counts as
// deleted or stored.
QString LineGrid::Cell(const QString& field, int row) const {
    const int c = Col(field);
    return c < 0 ? QString() : grid_->Cell(c, row);
}

// Writing to a field the layout lacks does nothing, which lets FillFromCommodity serve grids with
// fewer columns.
void LineGrid::SetCell(const QString& field, int row, const QString& value) {
    if (const int c = Col(field); c >= 0)
        grid_->SetCell(c, row, value);
}

void LineGrid::SetHint(const QString& field, int row, const QString& hint) {
    if (const int c = Col(field); c >= 0)
        grid_->SetHint(c, row, hint);
}

int LineGrid::FirstLine() const {
    return grid_->FirstDataRow();
}

int LineGrid::LastLine() const {
    return grid_->LastDataRow();
}

bool LineGrid::IsLine(int row) const {
    return grid_->IsDataRow(row);
}

QString LineGrid::LinksHtml(bool restore) {
    return CenteredHtml(restore ? DocumentLinkHtml(core::htNoDel)
                                : DocumentLinkHtml(core::htAdd) + QLatin1Char(' ') +
                                      DocumentLinkHtml(core::htDel));
}

void LineGrid::SetLinks(int row, bool restore) {
    grid_->SetCell(1, row, LinksHtml(restore));
}

void LineGrid::Renumber() {
    // Only changed numbers are written: a batch update would reset the whole view.
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        // Counted from the first data row, whatever its grid index. Lines marked "DEL" keep a
        // number, as they still occupy a row.
        const QString n = QString::number(r - FirstLine() + 1);
        if (grid_->Cell(0, r) != n)
            grid_->SetCell(0, r, n);
    }
}

void LineGrid::ClearLine(int row) {
    for (int c = 0; c < grid_->ColCount(); ++c) {
        // Columns 0 and 1 keep their text but lose their hints. All other cells are emptied,
        // including the ids and flags, so the row no longer counts as stored or as holding a
        // commodity.
        if (c > 1)
            grid_->SetCell(c, row, QString());
        grid_->SetHint(c, row, QString());
    }
}

bool LineGrid::AddLine() {
    if (grid_->ColCount() < 2 || LastLine() < FirstLine())
        return false;
    // The open editor is closed before rows are inserted, while its cell is still where the user
    // was typing.
    if (editors_)
        editors_->CloseEditor(true);
    // An empty link cell in the first row identifies the bare row of a fresh grid. It then gets
    // links and a number instead of a second row being inserted.
    if (!grid_->Cell(1, FirstLine()).isEmpty())
        grid_->InsertRows(LastLine() + 1, 1);
    // LastLine is asked again here because an insertion has moved it to the new row.
    SetLinks(LastLine(), false);
    Renumber();
    return true;
}

LineGrid::Removal LineGrid::DeleteLine(int row, QWidget* asker) {
    if (!IsLine(row) || IsDeleted(row))
        return Removal::None;
    // A line without a commodity goes without a question. Refusing returns None, with the grid and
    // the editor untouched.
    if (HasCommodity(row) && !core::ShowAskMess(asker, QStringLiteral("确认要删除此行吗？")))
        return Removal::None;
    if (editors_)
        editors_->CloseEditor(true);
    Removal done;
    // Tested before the single-line case, so a stored line is marked even when it is the only one.
    // Its other cells stay filled, which is what RestoreLine relies on.
    if (IsStored(row)) {
        SetCell(QStringLiteral("del"), row, kDel());
        SetLinks(row, true);
        done = Removal::Marked;
    } else if (FirstLine() == LastLine()) {
        // The last remaining row is emptied rather than removed, because AddLine needs at least
        // one line to work from.
        ClearLine(row);
        done = Removal::Cleared;
    } else {
        grid_->RemoveRows(row, 1);
        done = Removal::Removed;
    }
    Renumber();
    return done;
}

bool LineGrid::RestoreLine(int row, QWidget* asker) {
    if (!IsLine(row) || !IsStored(row) || !IsDeleted(row))
        return false;
    if (!core::ShowAskMess(asker, QStringLiteral("确认要恢复此行吗？")))
        return false;
    // Clearing the mark and switching the links back is enough, since marking the line left its
    // contents in place.
    SetCell(QStringLiteral("del"), row, QString());
    SetLinks(row, false);
    Renumber();
    return true;
}

int LineGrid::FindCommodity(const QString& id, int skipRow) const {
    // Without this check an empty id would match the first blank line.
    if (id.isEmpty())
        return -1;
    for (int r = FirstLine(); r <= LastLine(); ++r)
        if (r != skipRow && Cell(QStringLiteral("C_ID"), r) == id)
            return r;
    return -1;
}

// The commodity and the serial must both match, so the same serial under two commodities is no
// duplicate. Lines marked "DEL" are compared as well.
bool LineGrid::HasSerial(const QString& commodityId, const QString& serial, int skipRow) const {
    for (int r = FirstLine(); r <= LastLine(); ++r)
        if (r != skipRow && Cell(QStringLiteral("C_ID"), r) == commodityId &&
            Cell(kSerial, r) == serial)
            return true;
    return false;
}

LineGrid::Tracked LineGrid::TrackedLines() const {
    Tracked t;
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        if (!HasCommodity(r))
            continue;
        // Each flag stays true once a line has set it, and both can be true for one grid.
        t.serial = t.serial || IsSerialLine(r);
        t.batch = t.batch || IsBatchLine(r);
    }
    return t;
}

// Values missing from c are written as "", replacing what the cells held. Price, amount, O_ID and
// "del" are not touched, so the caller must deal with those.
void LineGrid::FillFromCommodity(int row, const QString& id, const LineJson& c,
                                 const QString& depot) {
    SetCell(QStringLiteral("C_ID"), row, id);
    SetCell(kName, row, LineText(c, "c_Name"));
    SetCell(kSpec, row, LineText(c, "c_spec"));
    SetCell(kShelf, row, LineText(c, "c_Shel"));
    SetCell(kDepot, row, depot);
    SetCell(kQty, row, QStringLiteral("1"));
    SetCell(kUnit, row, CommodityLineUnit(c));
    // Pairs of grid field and commodity member. Keeping these values in the row lets IsSerialLine,
    // IsBatchLine, QtyEditor and UnitEditor decide later without reading the commodity again.
    static const std::pair<const char*, const char*> kFlags[] = {
        {"isUnt", "c_isUnt"},   {"isShel", "c_isShel"},       {"isPrp", "c_isPrp"},
        {"isIMEI", "c_isIMEI"}, {"prpValues", "c_prpValues"}, {"dDepot", "c_dDepot"},
        {"Units", "c_Units"},   {"UnitsB", "c_UnitsB"},       {"enUnt", "c_enUnt"}};
    for (const auto& [cell, key] : kFlags)
        SetCell(QString::fromLatin1(cell), row, LineText(c, key));
}

platform::GridEditorChoice LineGrid::QtyEditor(int row) const {
    platform::GridEditorChoice s;
    s.kind = IsSerialLine(row) || IsBatchLine(row) ? platform::GridEditorKind::Button
                                                   : platform::GridEditorKind::Number;
    s.range = platform::kQtyRange;
    return s;
}

QString LineGrid::TakeScannedCode(int row) {
    const int nameCol = Col(kName);
    QString code = grid_->Cell(nameCol, row);
    // The typed text is read before the editor closes below, because closing with false discards
    // it. If no editor is open on a name cell, the cell's own text is used.
    if (editors_ && editors_->IsEditing() && editors_->EditCol() == nameCol)
        code = editors_->EditorText();
    if (editors_) {
        editors_->CloseEditor(false);
        editors_->SetCurrentCell(nameCol, row);
    }
    return code;
}

platform::GridEditorChoice LineGrid::UnitEditor(int row) const {
    platform::GridEditorChoice s;
    // The list comes from the row's own Units cell, so the line must have been filled first. For
    // any flag but "1" the default choice is returned unchanged.
    if (Cell(QStringLiteral("isUnt"), row) == QLatin1String("1")) {
        s.kind = platform::GridEditorKind::List;
        s.items = core::GetUnitNames(Cell(QStringLiteral("Units"), row));
    }
    return s;
}

} // namespace workspace
