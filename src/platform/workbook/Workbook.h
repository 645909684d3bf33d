#pragma once
// Read-only workbook: .xls (BIFF8) and .xlsx behind one interface.
//
// The whole workbook is read into memory once (on a worker, see WorkbookTask.h); afterwards
// every lookup is cheap and thread-safe. The readers keep cells compactly (a shared text pool and
// small sorted records); books built by hand may fill Sheet::rows instead. The format is found from
// the file's first bytes, never from its name. Cells are addressed by zero-based column and row.
#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::workbook {

enum class ReadError {
    None,
    NotFound,    // missing or unreadable file
    NotWorkbook, // neither an OLE2 compound file nor a zip
    Damaged,     // truncated or malformed content
    Encrypted,   // password protected
    TooLarge,    // over one of the Limits (file, unpacked size, rows, cell size)
    Cancelled
};

// Bounds that keep a hostile or broken file from exhausting the machine.
struct Limits {
    qint64 maxFileBytes = 64LL * 1024 * 1024;
    qint64 maxUnpackedBytes = 512LL * 1024 * 1024; // all xlsx parts together
    qint64 maxPartBytes = 256LL * 1024 * 1024;     // one xlsx part
    int maxRows = 200000;                          // per sheet
    int maxColumns = 256;
    int maxCellChars = 32767; // the spreadsheet programs' own limit
    int maxSheets = 64;
};

// Progress: done and total in arbitrary units; called on the reading thread.
struct ReadControl {
    std::function<void(qint64 done, qint64 total)> progress;
    const std::atomic_bool* cancel = nullptr;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

enum class CellKind : unsigned char { Empty, Text, Number, Date, Boolean, Error };

struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0; // Number, Date (serial day count, already in the 1900 system), Boolean
    QString text;      // Text; for other kinds the text is formatted on demand
};

// One non-empty cell as the readers store it; sheets keep these sorted by (row, col).
struct PackedCell {
    quint32 row = 0;
    quint32 value = 0; // Text, Error: index into Workbook::strings_; else into Sheet::numbers
    quint16 col = 0;
    CellKind kind = CellKind::Empty;
};

// Cells merged over a block: the first cell holds the value.
struct MergedBlock {
    int col = 0, row = 0, lastCol = 0, lastRow = 0;
};

struct Sheet {
    QString name;
    // Merged blocks that span rows: each row of the block reads the value of its first row (a
    // category written once beside several commodities), in the block's first column.
    std::vector<MergedBlock> merges;
    std::vector<std::vector<Cell>> rows; // rows[row][col]; short rows are not padded
    // Used when rows is empty: what the readers fill.
    std::vector<PackedCell> packed;
    std::vector<double> numbers;
};

class Workbook {
public:
    int SheetCount() const { return int(sheets_.size()); }
    QString SheetName(int sheet) const;
    // The last row that holds any cell, -1 for an empty sheet.
    int LastRow(int sheet) const;
    // The cell as the user sees it: numbers without exponent or trailing ".0", dates as
    // yyyy-MM-dd (with hh:mm:ss when there is a time part), booleans as TRUE/FALSE.
    QString Text(int sheet, int col, int row) const;
    // A date cell, or a text cell holding yyyy-MM-dd / yyyy/M/d; nullopt otherwise.
    std::optional<QDate> Date(int sheet, int col, int row) const;
    // For a sheet the readers filled, the cell is a per-thread copy, valid until the next
    // CellAt on the same thread.
    const Cell* CellAt(int sheet, int col, int row) const;

    // Opens and reads the whole file. On failure returns null and fills error/message.
    static std::unique_ptr<Workbook> Open(const QString& path, ReadError* error = nullptr,
                                          QString* message = nullptr,
                                          const ReadControl& control = {},
                                          const Limits& limits = {});

    std::vector<Sheet> sheets_;
    std::vector<QString> strings_; // texts of packed cells, each distinct text once
};

// Orders each sheet's merged blocks for lookups; books built by hand call it after adding them.
void SortMerges(Workbook& book);

// The user-facing text of an error.
QString ReadErrorText(ReadError error);

// 30 -> "30", 13800138000 -> "13800138000", 12.5 -> "12.5", never an exponent.
QString NumberText(double value);

// Serial day count (1900 system, with its phantom 29 Feb 1900) to a date.
QDate SerialToDate(double serial);

// Internal: the two format readers fill a Workbook; they return None on success.
ReadError ReadXlsFile(const QString& path, Workbook& out, QString& message,
                      const ReadControl& control, const Limits& limits);
ReadError ReadXlsxFile(const QString& path, Workbook& out, QString& message,
                       const ReadControl& control, const Limits& limits);

} // namespace platform::workbook
