// .xls (BIFF8 in an OLE2 compound file) through FreeXL.
#include "SheetBuilder.h"

#include <QFile>

#include <freexl.h>

namespace platform::workbook {

namespace {

// Closes the FreeXL handle on every return path of the reader.
struct Handle {
    const void* h = nullptr;
    ~Handle() {
        if (h)
            freexl_close(h);
    }
};

// An encrypted .xlsx is an OLE2 file with an EncryptedPackage stream instead of a workbook.
bool HasEncryptedPackage(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Loads the whole file, whose size Open has already checked against maxFileBytes.
    const QByteArray all = f.readAll();
    const QString name = QStringLiteral("EncryptedPackage");
    QByteArray utf16;
    // OLE2 directory names are UTF-16 with the low byte first, so 'E' becomes 45 00. The search is
    // a plain byte match that does not parse the directory.
    for (QChar c : name) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    return all.contains(utf16);
}

// The inverse of SerialToDate. 28 February 1900 gives 59 and 1 March gives 61, leaving 60 for the
// day that never existed. An invalid date gives 0, which SerialToDate refuses.
double DateSerial(const QDate& d) {
    if (!d.isValid())
        return 0;
    if (d < QDate(1900, 3, 1))
        return double(QDate(1899, 12, 31).daysTo(d));
    return double(QDate(1899, 12, 30).daysTo(d));
}

// Types without a case come back as Empty, and the caller skips those.
Cell ConvertCell(const FreeXL_CellValue& v) {
    Cell c;
    switch (v.type) {
    case FREEXL_CELL_INT:
        c.kind = CellKind::Number;
        c.number = double(v.value.int_value);
        break;
    case FREEXL_CELL_DOUBLE:
        c.kind = CellKind::Number;
        c.number = v.value.double_value;
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        // An empty string leaves the cell Empty, so it takes no space in the sheet.
        if (v.value.text_value && *v.value.text_value) {
            c.kind = CellKind::Text;
            c.text = QString::fromUtf8(v.value.text_value);
        }
        break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME: {
        const QString t = QString::fromUtf8(v.value.text_value ? v.value.text_value : "");
        // FreeXL delivers dates as text, so they are parsed back into serials to match the other
        // reader. Text that is not a date is kept as it stands.
        const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) {
            c.kind = CellKind::Text;
            c.text = t;
            break;
        }
        c.kind = CellKind::Date;
        c.number = DateSerial(d);
        // In "2024-01-05 06:00:00" the date fills 10 characters and the time starts at index 11.
        // Six hours are 21600000 ms, which adds 0.25 to the serial.
        if (t.size() > 10) {
            const QTime tm = QTime::fromString(t.mid(11, 8), QStringLiteral("hh:mm:ss"));
            if (tm.isValid())
                c.number += tm.msecsSinceStartOfDay() / 86400000.0;
        }
        break;
    }
    // A time without a date has no serial in the calendar range, so its text is kept.
    case FREEXL_CELL_TIME:
        c.kind = CellKind::Text;
        c.text = QString::fromUtf8(v.value.text_value ? v.value.text_value : "");
        break;
    default:
        break;
    }
    return c;
}

} // namespace

ReadError ReadXlsFile(const QString& path, Workbook& out, QString& message,
                      const ReadControl& control, const Limits& limits) {
    Q_UNUSED(message);
    Handle xl;
    const QByteArray native = QFile::encodeName(path);
    const int rc = freexl_open(native.constData(), &xl.h);
    if (rc != FREEXL_OK) {
        xl.h = nullptr; // a failed open leaves nothing to close
        if (rc == FREEXL_FILE_NOT_FOUND)
            return ReadError::NotFound;
        if (rc == FREEXL_INSUFFICIENT_MEMORY)
            return ReadError::TooLarge;
        // Tested only after a failed open, to tell a password-protected .xlsx from a damaged .xls.
        if (HasEncryptedPackage(path))
            return ReadError::Encrypted;
        return ReadError::Damaged;
    }
    unsigned int info = 0;
    // A protected workbook may still open, so the password property is asked for before any cell
    // is read.
    if (freexl_get_info(xl.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return ReadError::Encrypted;
    unsigned int sheetCount = 0;
    if (freexl_get_info(xl.h, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        return ReadError::Damaged;
    // Checked before anything is sized by this count, which comes from the file.
    if (sheetCount > unsigned(limits.maxSheets))
        return ReadError::TooLarge;

    // Dimensions first, so an oversized sheet is refused before any cell is copied.
    std::vector<std::pair<unsigned, unsigned short>> dims(sheetCount);
    qint64 total = 0;
    for (unsigned s = 0; s < sheetCount; ++s) {
        if (freexl_select_active_worksheet(xl.h, (unsigned short)s) != FREEXL_OK)
            return ReadError::Damaged;
        unsigned rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(xl.h, &rows, &cols) != FREEXL_OK)
            return ReadError::Damaged;
        if (rows > unsigned(limits.maxRows) || cols > limits.maxColumns)
            return ReadError::TooLarge;
        dims[s] = {rows, cols};
        // Progress is measured in rows over all sheets.
        total += rows;
    }

    // Sized once, because the loop holds references to elements that a later resize would leave
    // dangling.
    out.sheets_.resize(sheetCount);
    TextPool pool(out);
    qint64 done = 0;
    for (unsigned s = 0; s < sheetCount; ++s) {
        Sheet& sheet = out.sheets_[s];
        SheetBuilder build(sheet, pool);
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xl.h, (unsigned short)s, &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        // FreeXL reads cells from the active sheet, and the dimension pass left the last one
        // active.
        if (freexl_select_active_worksheet(xl.h, (unsigned short)s) != FREEXL_OK)
            return ReadError::Damaged;
        const auto [rows, cols] = dims[s];
        for (unsigned r = 0; r < rows; ++r) {
            // True on row 0 and then every 256 rows, which keeps cancelling responsive without a
            // check per cell.
            if ((r & 255) == 0) {
                if (control.cancelled())
                    return ReadError::Cancelled;
                if (control.progress)
                    control.progress(done + r, total);
            }
            // Row by row and left to right gives the (row, col) order in which packed cells are
            // kept.
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(xl.h, r, c, &v) != FREEXL_OK)
                    return ReadError::Damaged;
                if (v.type == FREEXL_CELL_NULL)
                    continue;
                const Cell cell = ConvertCell(v);
                // One oversized cell refuses the whole file; the text is not cut.
                if (cell.text.size() > limits.maxCellChars)
                    return ReadError::TooLarge;
                if (cell.kind == CellKind::Empty)
                    continue;
                if (cell.kind == CellKind::Text || cell.kind == CellKind::Error)
                    build.AddText(int(r), c, cell.kind, cell.text);
                else
                    build.AddNumber(int(r), c, cell.kind, cell.number);
            }
        }
        build.Finish();
        done += rows;
    }
    if (control.progress)
        control.progress(total, total);
    return ReadError::None;
}

} // namespace platform::workbook
