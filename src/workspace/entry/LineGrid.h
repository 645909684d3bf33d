#pragma once
// The line logic every document grid shares, on whichever grid it is given: lines by field name,
// their links ("add"/"del"/"hf"), adding, deleting (stored lines are marked "DEL") and restoring
// lines, filling a line from a commodity, the duplicate tests, and the serial and batch picks.
// Line numbers sit in column 0 and the links in column 1 of the grid.
#include <core/util/UColumnDef.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <platform/grid/GridEditors.h>

class QComboBox;
class QWidget;

namespace platform {
class QuilloGrid;
}

namespace workspace {

using LineJson = nlohmann::ordered_json;

// A member of a reply object as text; "" when it is missing or null.
QString LineText(const LineJson& o, const char* key);

// A document screen's link markup (<A href="add"><IMG src="add"></A> and the like); "" for a
// kind it has none of.
QString DocumentLinkHtml(core::THtmlBtn kind);
// Markup centred in its cell.
QString CenteredHtml(const QString& html);

// A cell flag such as isIMEI or isShel is set.
bool IsFlagOn(const QString& flag);

// One commodity read from the cache; false (c left empty) when the read fails or names none.
bool ReadCommodityJson(const QString& id, LineJson& c);
// The name a stored line shows: the commodity's, its property value in brackets when it has
// properties.
QString StoredLineName(const LineJson& line);
// The unit a new line starts in: the entry unit of a multi-unit commodity, else its base unit.
QString CommodityLineUnit(const LineJson& c);
// A scan code as lines compare it: special characters dropped and trimmed, on both sides.
QString ScanCodeKey(const QString& code);
// The id of the commodity with that scan code in a cached list ({data:[{c_cmmid, s_QRcode}]});
// "" when none has it.
QString CommodityIdOfScanCode(const LineJson& list, const QString& code);
// The warehouse a new line takes: the one chosen in the box, else the commodity's default when
// the box offers it.
QString LineDepot(const QComboBox* depotBox, const QString& defaultDepot);

// Items of a serial pick ("serial" or, from stock, "serial warehouse"), comma-separated.
struct SerialPick {
    QString serial;
    QString depot; // empty when the item names none
};
QList<SerialPick> SplitSerialPick(const QString& list, bool withDepot);

// Batches of a batch pick ({Data:[{SN, DT, SL, CK}]}).
struct BatchPick {
    QString batch, date, qty, depot;
};
QList<BatchPick> ReadBatchPick(const LineJson& picked);

// The last check of the lines before a save: the user may go on without the incomplete lines
// (their numbers), and a save needs at least one live line. False stops the save.
bool ConfirmLinesToSave(QWidget* owner, const QStringList& incomplete, int live);

// A footer total: two decimals, "0" for what rounds to nothing (never "-0.00").
QString FooterTotalText(double v);

// Marks a cell of a line deleted with "DEL": red, italic, struck, and still red when selected.
void SetDeletedStyle(platform::GridCellStyle& s);

class LineGrid {
public:
    LineGrid(platform::QuilloGrid* grid, platform::GridEditors* editors);

    platform::QuilloGrid* Grid() const { return grid_; }

    // Columns by field from a layout {ColH:[{field}, ...]}, rebuilt with the grid's head.
    void SetColumns(const LineJson& layout);
    int Col(const QString& field) const;
    QString Field(int col) const;
    QString Cell(const QString& field, int row) const;
    void SetCell(const QString& field, int row, const QString& value);
    void SetHint(const QString& field, int row, const QString& hint);

    // The lines: the grid's data rows.
    int FirstLine() const;
    int LastLine() const;
    bool IsLine(int row) const;
    bool IsDeleted(int row) const { return Cell(QStringLiteral("del"), row) == kDel(); }
    bool IsStored(int row) const { return !Cell(QStringLiteral("O_ID"), row).isEmpty(); }
    bool HasCommodity(int row) const { return !Cell(QStringLiteral("C_ID"), row).isEmpty(); }
    bool IsSerialLine(int row) const { return IsFlagOn(Cell(QStringLiteral("isIMEI"), row)); }
    bool IsBatchLine(int row) const { return IsFlagOn(Cell(QStringLiteral("isShel"), row)); }
    static QString kDel() { return QStringLiteral("DEL"); }

    // Links and numbers.
    static QString LinksHtml(bool restore);
    void SetLinks(int row, bool restore);
    void Renumber();
    // Empties a line but its number and links.
    void ClearLine(int row);
    // A line after the last (the bare first line of a fresh grid is taken instead).
    bool AddLine();
    enum class Removal { None, Marked, Removed, Cleared };
    // A stored line is marked "DEL" and offered back; another goes, the only line is emptied.
    // A line with a commodity is deleted only when the user confirms.
    Removal DeleteLine(int row, QWidget* asker);
    // Takes back the "DEL" mark of a stored line when the user confirms.
    bool RestoreLine(int row, QWidget* asker);

    // The first line other than skipRow with that commodity, -1 when none.
    int FindCommodity(const QString& id, int skipRow) const;
    // Another line than skipRow holds that serial or batch of that commodity.
    bool HasSerial(const QString& commodityId, const QString& serial, int skipRow) const;
    struct Tracked {
        bool serial = false;
        bool batch = false;
    };
    // Which kinds of tracked lines the grid holds.
    Tracked TrackedLines() const;

    // Writes what a line shows of commodity id (read as c), its unit and warehouse into a
    // cleared line; the quantity starts at 1.
    void FillFromCommodity(int row, const QString& id, const LineJson& c, const QString& depot);
    // The quantity editor: a button opening the serial or batch dialog on a tracked line, else
    // a number within what the service takes.
    platform::GridEditorChoice QtyEditor(int row) const;
    // The unit editor of a multi-unit line, none otherwise.
    platform::GridEditorChoice UnitEditor(int row) const;
    // What was scanned into the name cell of the row (the open editor's text while it is open
    // there); the editor is closed without writing it and the name cell made current.
    QString TakeScannedCode(int row);

private:
    platform::QuilloGrid* grid_;
    platform::GridEditors* editors_;
    QStringList fields_;
    QHash<QString, int> index_;
};

} // namespace workspace
