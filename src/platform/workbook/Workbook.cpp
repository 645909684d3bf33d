/*
 * Recognises a workbook file by its first bytes, has the matching format reader fill it, and then
 * answers cell queries from memory. Open checks size and signature, runs the reader and sorts the
 * merged blocks. Text, Date and CellAt go through Lookup, which tries the addressed cell first and
 * then the top of a merged block in the same column. These searches are binary, so packed cells
 * must be ordered by row and column, and merges by column and row, before the first query.
 */
#include "Workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform::workbook {

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new error without text. The final return covers values outside the enum.
QString ReadErrorText(ReadError error) {
    switch (error) {
    case ReadError::None:
        return {};
    case ReadError::NotFound:
        return QStringLiteral("文件不存在或无法打开！");
    case ReadError::NotWorkbook:
        return QStringLiteral("该文件不是Excel表格文件（*.xls|*.xlsx）！");
    case ReadError::Damaged:
        return QStringLiteral("Excel文件已损坏或不完整，无法读取！");
    case ReadError::Encrypted:
        return QStringLiteral("Excel文件设置了密码保护，请取消密码后再导入！");
    case ReadError::TooLarge:
        return QStringLiteral("Excel文件内容过大，无法读取！");
    case ReadError::Cancelled:
        return QStringLiteral("已取消读取文件。");
    }
    return {};
}

QString NumberText(double value) {
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        return QStringLiteral("0");
    // Shortest text that reads back to the same double, in fixed notation.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    // The buffer holds the longest fixed form of a double, a little over 300 characters, so this
    // branch is a fallback.
    if (res.ec != std::errc())
        return QString::number(value, 'f', 0);
    QString s = QString::fromLatin1(buf, int(res.ptr - buf));
    // Long binary tails (0.1 + 0.2 style) are cut to 15 significant digits like a sheet shows.
    const int dot = s.indexOf(u'.');
    // 0.1 + 0.2 prints as 0.30000000000000004, which is 18 digits. One integer digit leaves 14
    // decimals, giving 0.30000000000000, and trimming the zeros leaves 0.3. Leading zeros count as
    // digits too.
    if (dot >= 0) {
        int digits = 0;
        for (QChar c : s)
            if (c.isDigit())
                ++digits;
        if (digits > 15) {
            const int intDigits = dot - (s.startsWith(u'-') ? 1 : 0);
            const int decimals = std::max(0, 15 - intDigits);
            s = QString::number(value, 'f', decimals);
            if (s.contains(u'.')) {
                while (s.endsWith(u'0'))
                    s.chop(1);
                if (s.endsWith(u'.'))
                    s.chop(1);
            }
        }
    }
    // A tiny negative such as -1.2e-16 rounds to -0.00000000000000 above and is trimmed to "-0".
    if (s == QLatin1String("-0"))
        return QStringLiteral("0");
    return s;
}

QDate SerialToDate(double serial) {
    // A pure time such as 0.5 lies below 1 and has no date. The upper bound is 9999-12-31. An
    // invalid QDate tells callers that the serial is out of range.
    if (!std::isfinite(serial) || serial < 1 || serial > 2958465)
        return {};
    long days = long(std::floor(serial));
    // Serial 60 is the 1900 system's 29 Feb 1900, which never existed; later serials are one
    // day ahead of a plain count from 1899-12-31.
    if (days == 60)
        return QDate(1900, 2, 28);
    // Serial 61 becomes 60 days after 1899-12-31, which is 1 March 1900. Serials up to 59 need no
    // correction.
    if (days > 60)
        --days;
    return QDate(1899, 12, 31).addDays(days);
}

QString Workbook::SheetName(int sheet) const {
    if (sheet < 0 || sheet >= SheetCount())
        return {};
    return sheets_[size_t(sheet)].name;
}

int Workbook::LastRow(int sheet) const {
    if (sheet < 0 || sheet >= SheetCount())
        return -1;
    const Sheet& sh = sheets_[size_t(sheet)];
    // Packed cells are ordered by row, so the last one has the highest row. Sheets filled through
    // rows may end in blank cells and are scanned backwards instead.
    if (sh.rows.empty())
        return sh.packed.empty() ? -1 : int(sh.packed.back().row);
    const auto& rows = sh.rows;
    for (int r = int(rows.size()) - 1; r >= 0; --r)
        for (const Cell& c : rows[size_t(r)])
            if (c.kind != CellKind::Empty)
                return r;
    return -1;
}

namespace {

// A cell without copying its text.
struct CellView {
    CellKind kind = CellKind::Empty;
    double number = 0;
    // Points into the workbook's own strings, so it is valid only while the book lives and its
    // storage is unchanged.
    const QString* text = nullptr;
};

bool LookupOwn(const Workbook& book, int sheet, int col, int row, CellView& out);

} // namespace

// Column comes first in the order because Lookup searches for blocks within one column. The
// comparison must stay the same as the one in Lookup.
void SortMerges(Workbook& book) {
    for (Sheet& sh : book.sheets_)
        std::sort(sh.merges.begin(), sh.merges.end(),
                  [](const MergedBlock& a, const MergedBlock& b) {
                      return a.col != b.col ? a.col < b.col : a.row < b.row;
                  });
}

namespace {

// A value stored in the addressed cell wins over a merged block. A cell that exists but is Empty
// falls through to the merge search.
bool Lookup(const Workbook& book, int sheet, int col, int row, CellView& out) {
    if (LookupOwn(book, sheet, col, row, out) && out.kind != CellKind::Empty)
        return true;
    if (sheet < 0 || sheet >= book.SheetCount())
        return false;
    // Blocks of one column never overlap: the candidate is the last one starting above.
    const auto& merges = book.sheets_[size_t(sheet)].merges;
    // For B3:B5 (column 1, rows 2 to 4) and a query at column 1, row 4, the search stops just past
    // the block. Stepping back lands on it, and since 2 < 4 <= 4 the value comes from row 2.
    auto it =
        std::lower_bound(merges.begin(), merges.end(), std::pair(col, row),
                         [](const MergedBlock& m, const std::pair<int, int>& key) {
                             return m.col != key.first ? m.col < key.first : m.row < key.second;
                         });
    if (it == merges.begin())
        return false;
    --it;
    // The block before the insertion point may belong to a column further left or may end above
    // the row, so both are checked.
    if (it->col == col && row > it->row && row <= it->lastRow)
        return LookupOwn(book, sheet, it->col, it->row, out);
    return false;
}

// Reads the addressed cell alone, from rows if that is filled and otherwise from packed. With
// rows, an existing Empty cell still returns true.
bool LookupOwn(const Workbook& book, int sheet, int col, int row, CellView& out) {
    if (sheet < 0 || sheet >= book.SheetCount() || col < 0 || row < 0)
        return false;
    const Sheet& sh = book.sheets_[size_t(sheet)];
    if (!sh.rows.empty()) {
        if (size_t(row) >= sh.rows.size())
            return false;
        const auto& r = sh.rows[size_t(row)];
        if (size_t(col) >= r.size())
            return false;
        const Cell& c = r[size_t(col)];
        out = {c.kind, c.number, &c.text};
        return true;
    }
    const auto it = std::lower_bound(sh.packed.begin(), sh.packed.end(), std::pair(row, col),
                                     [](const PackedCell& p, const std::pair<int, int>& key) {
                                         return p.row != quint32(key.first)
                                                    ? p.row < quint32(key.first)
                                                    : p.col < key.second;
                                     });
    // lower_bound gives the first record not before the key, which is a different cell when the
    // wanted one was not stored.
    if (it == sh.packed.end() || it->row != quint32(row) || it->col != col)
        return false;
    out.kind = it->kind;
    // The same field indexes the book's strings or the sheet's numbers, depending on the kind. An
    // index out of range makes the cell count as absent.
    if (it->kind == CellKind::Text || it->kind == CellKind::Error) {
        if (it->value >= book.strings_.size())
            return false;
        out.text = &book.strings_[it->value];
    } else {
        if (it->value >= sh.numbers.size())
            return false;
        out.number = sh.numbers[it->value];
    }
    return true;
}

} // namespace

const Cell* Workbook::CellAt(int sheet, int col, int row) const {
    CellView v;
    if (!Lookup(*this, sheet, col, row, v))
        return nullptr;
    const Sheet& sh = sheets_[size_t(sheet)];
    if (!sh.rows.empty())
        return &sh.rows[size_t(row)][size_t(col)];
    // Packed records contain no Cell, so one is assembled here. Being thread-local, it is not
    // overwritten by lookups on other threads.
    thread_local Cell copy;
    copy.kind = v.kind;
    copy.number = v.number;
    copy.text = v.text ? *v.text : QString();
    return &copy;
}

static QString DateText(double serial) {
    const QDate d = SerialToDate(serial);
    // A serial without a calendar date, such as 0.5, is shown as the plain number.
    if (!d.isValid())
        return NumberText(serial);
    const double frac = serial - std::floor(serial);
    // 45000.25 has a fraction of 0.25, so 21600 seconds, and shows as 2023-03-15 06:00:00. A whole
    // serial shows the date alone.
    const int secs = int(std::lround(frac * 86400.0));
    if (secs == 0 || secs >= 86400)
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    return d.toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
           QTime(0, 0).addSecs(secs).toString(QStringLiteral("hh:mm:ss"));
}

QString Workbook::Text(int sheet, int col, int row) const {
    CellView c;
    if (!Lookup(*this, sheet, col, row, c))
        return {};
    switch (c.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Text:
    case CellKind::Error:
        return c.text ? *c.text : QString();
    case CellKind::Number:
        return NumberText(c.number);
    case CellKind::Date:
        return DateText(c.number);
    case CellKind::Boolean:
        return c.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return {};
}

std::optional<QDate> Workbook::Date(int sheet, int col, int row) const {
    CellView c;
    if (!Lookup(*this, sheet, col, row, c))
        return std::nullopt;
    if (c.kind == CellKind::Date) {
        const QDate d = SerialToDate(c.number);
        if (d.isValid())
            return d;
        return std::nullopt;
    }
    if (c.kind == CellKind::Text && c.text) {
        // Compiled once and shared by later calls. "2024年3月5日" yields 2024, 3 and 5; a time after
        // a blank or T is accepted and ignored.
        static const QRegularExpression re(
            QStringLiteral(R"(^\s*(\d{4})[-/.年](\d{1,2})[-/.月](\d{1,2})日?(?:[ T].*)?\s*$)"));
        const auto m = re.match(*c.text);
        if (m.hasMatch()) {
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            // The pattern checks only the shape, so 2024-13-01 matches but is refused here.
            if (d.isValid())
                return d;
        }
    }
    return std::nullopt;
}

std::unique_ptr<Workbook> Workbook::Open(const QString& path, ReadError* error, QString* message,
                                         const ReadControl& control, const Limits& limits) {
    // Either output pointer may be null. A reader's own message takes precedence over the standard
    // text for the error.
    auto fail = [&](ReadError e, const QString& detail = {}) -> std::unique_ptr<Workbook> {
        if (error)
            *error = e;
        if (message)
            *message = detail.isEmpty() ? ReadErrorText(e) : detail;
        return nullptr;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(ReadError::NotFound);
    if (f.size() > limits.maxFileBytes)
        return fail(ReadError::TooLarge);
    // Eight bytes cover both signatures. A shorter or empty file matches neither and stays
    // NotWorkbook.
    const QByteArray head = f.read(8);
    f.close();
    static const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    auto book = std::make_unique<Workbook>();
    QString detail;
    ReadError e = ReadError::NotWorkbook;
    if (head == ole2)
        e = ReadXlsFile(path, *book, detail, control, limits);
    else if (head.startsWith("PK\x03\x04"))
        e = ReadXlsxFile(path, *book, detail, control, limits);
    // Catches a cancel that arrives after the reader's last check, so a cancelled read does not
    // return a book.
    if (e == ReadError::None && control.cancelled())
        e = ReadError::Cancelled;
    if (e != ReadError::None)
        return fail(e, detail);
    // Readers append merged blocks in file order, while Lookup needs them sorted.
    SortMerges(*book);
    if (error)
        *error = ReadError::None;
    if (message)
        message->clear();
    return book;
}

} // namespace platform::workbook
