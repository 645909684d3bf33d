#pragma once
// The one grid of every list, report and document screen. Rows are numbered as the screens count
// them: heading rows first (FixedRows), then the data rows, then the footer row when the floating
// footer is visible. Model/view underneath: only the rows on screen are painted, and hiding rows
// (paging) rebuilds one index table instead of touching the view row by row.
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class QTextDocument;

namespace platform {

class QuilloGrid;
struct GridDocumentCache;

// Data rows kept compactly: the texts of all cells in one buffer. The grid turns a cell into a
// QString only when it is read or painted, so filling it with many rows allocates nothing per
// cell. Rows fill left to right: a row is complete after ColCount() cells.
class GridRows {
public:
    explicit GridRows(int colCount) : cols_(colCount < 1 ? 1 : colCount) {}
    int ColCount() const { return cols_; }
    int RowCount() const { return int(ends_.size() / size_t(cols_)); }
    void Reserve(int rows, qsizetype chars) {
        ends_.reserve(size_t(rows) * size_t(cols_));
        chars_.reserve(chars);
    }
    void Add(QStringView text) {
        chars_.append(text);
        ends_.push_back(quint32(chars_.size()));
    }
    void Add(QLatin1StringView text) {
        chars_.append(text);
        ends_.push_back(quint32(chars_.size()));
    }
    // A text that repeats down its column (the same links on every row) is held once for the
    // column; a different text in that column is added as by Add.
    void AddRepeated(QStringView text) {
        const size_t col = ends_.size() % size_t(cols_);
        if (repeated_.size() < size_t(cols_))
            repeated_.resize(size_t(cols_));
        Repeated& r = repeated_[col];
        if (!r.set) {
            r.text = text.toString();
            r.set = true;
        }
        if (r.text != text) {
            Add(text);
            return;
        }
        ends_.push_back(quint32(chars_.size()) | kRepeatedMark);
    }
    // UTF-8 text decoded straight into the buffer (no QString per cell), as QString::fromUtf8
    // reads it.
    void AddUtf8(QByteArrayView text) {
        // Numbers and codes are ASCII: widened as they stand, without a decoder.
        if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; })) {
            Add(QLatin1StringView(text.data(), text.size()));
            return;
        }
        if (!text.isEmpty()) {
            const qsizetype old = chars_.size();
            chars_.resize(old + text.size()); // never more UTF-16 units than UTF-8 bytes
            QStringDecoder utf8(QStringConverter::Utf8,
                                QStringConverter::Flag::Stateless |
                                    QStringConverter::Flag::ConvertInitialBom);
            const QChar* end = utf8.appendToBuffer(chars_.data() + old, text);
            chars_.truncate(end - chars_.constData());
        }
        ends_.push_back(quint32(chars_.size()));
    }
    qsizetype CharCount() const { return chars_.size(); }
    // The rows of another part (of as many columns) after these.
    void Append(const GridRows& part) {
        if (!part.repeated_.empty()) {
            for (int r = 0; r < part.RowCount(); ++r)
                for (int c = 0; c < cols_; ++c) {
                    const size_t i = size_t(r) * size_t(cols_) + size_t(c);
                    if (part.ends_[i] & kRepeatedMark)
                        AddRepeated(part.repeated_[size_t(c)].text);
                    else
                        Add(QStringView(part.Text(c, r)));
                }
            return;
        }
        const quint32 base = quint32(chars_.size());
        chars_.append(part.chars_);
        ends_.reserve(ends_.size() + part.ends_.size());
        for (const quint32 end : part.ends_)
            ends_.push_back(base + end);
    }
    // "" outside the rows and columns held.
    QString Text(int col, int row) const {
        if (col < 0 || col >= cols_ || row < 0)
            return {};
        const size_t i = size_t(row) * size_t(cols_) + size_t(col);
        if (i >= ends_.size())
            return {};
        const quint32 end = ends_[i];
        if (end & kRepeatedMark)
            return repeated_[size_t(col)].text;
        const quint32 begin = i ? ends_[i - 1] & ~kRepeatedMark : 0;
        return QString(chars_.constData() + begin, qsizetype(end - begin));
    }

private:
    static constexpr quint32 kRepeatedMark = 0x80000000u;
    struct Repeated {
        QString text;
        bool set = false;
    };
    int cols_;
    QString chars_;
    std::vector<quint32> ends_; // where each cell's text ends in chars_ (marked: its column's)
    std::vector<Repeated> repeated_;
};

// Model over the visible data rows of the grid (heading and footer rows are painted elsewhere).
class QuilloGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QuilloGridModel(QuilloGrid* grid);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void Reset();
    // Follows a change of the visible rows without a reset: rows added or taken off at the end,
    // and the rest repainted. A reset makes the view rebuild all its rows, which with 100,000
    // rows costs more than a frame.
    void Follow();
    void CellChanged(int viewRow, int col);

private:
    QuilloGrid* grid_;
    int rows_ = 0;
    int cols_ = 0;
};

class QuilloGrid : public QWidget {
    Q_OBJECT
public:
    explicit QuilloGrid(QWidget* parent = nullptr);
    ~QuilloGrid() override;

    // The screen's number for this grid (part of its layout keys in parameter.ini).
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Shape. RowCount counts heading, data and footer rows.
    int ColCount() const { return colCount_; }
    void SetColCount(int n);
    int RowCount() const;
    void SetRowCount(int n);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int n);
    bool FloatingFooterVisible() const { return footerVisible_; }
    void SetFloatingFooterVisible(bool visible);
    int FirstDataRow() const { return fixedRows_; }
    // The last data row (the row before the footer when it is visible).
    int LastDataRow() const;
    int FooterRow() const { return footerVisible_ ? RowCount() - 1 : -1; }
    bool IsDataRow(int row) const { return row >= fixedRows_ && row <= LastDataRow(); }

    // Batch changes: no repaint or model signal until the matching EndUpdate.
    void BeginUpdate();
    void CloseEditor();
    void EndUpdate();

    // Cells by column and row; out-of-range reads give "" and writes are ignored.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Replaces the data rows with the rows held by `rows` (heading rows and footer stay, as after
    // SetRowCount). A cell written afterwards with SetCell overrides the held text.
    void SetDataRows(std::shared_ptr<const GridRows> rows);
    void ClearAll();         // every cell, heading rows included
    void ClearNormalCells(); // the data rows only
    void InsertRows(int row, int count);
    void RemoveRows(int row, int count);

    // Cells by field name, through the name list set with SetFieldNames (upper-cased lookup).
    void SetFieldNames(const QStringList& names);
    int FieldCol(const QString& field) const;
    QString CellByField(const QString& field, int row) const;
    void SetCellByField(const QString& field, int row, const QString& text);

    // Columns.
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    bool IsColHidden(int col) const;
    void SetColHidden(int col, bool hidden);
    void UnhideAllColumns();
    void SetColAlignment(int col, Qt::Alignment align);
    Qt::Alignment ColAlignment(int col) const;
    void SetCellAlignment(int col, int row, Qt::Alignment align);

    // Rows.
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int h);
    bool IsRowHidden(int row) const;
    void SetRowsHidden(int firstRow, int lastRow, bool hidden);
    void UnhideAllRows();
    int VisibleRowCount() const; // heading + visible data rows + footer
    // The real row of the n-th visible row (heading rows count), -1 past the end.
    int RealRowOfVisible(int visibleIndex) const;
    void SetRowColor(int row, const QColor& background, const QColor& text = {});
    void ClearRowColors();
    // Fits a row to its contents until its data is replaced (SetDataRows, ClearNormalCells).
    void FitRowHeight(int row);
    // Rows sized by FitRowHeight go back to the default height.
    void UnfitRowHeights();

    // Merged cells: a heading merge spans heading rows, a data merge data rows.
    void MergeCells(int col, int row, int colSpan, int rowSpan);
    void SplitAllCells();
    void SplitDataCells(); // the heading keeps its merges
    bool IsMergedCell(int col, int row) const;

    // Hints (cell comments).
    void SetHint(int col, int row, const QString& hint);
    QString Hint(int col, int row) const;
    void RemoveAllHints();

    // Check boxes.
    void AddCheckBox(int col, int row, bool checked);
    bool HasCheckBox(int col, int row) const;
    bool CheckBoxState(int col, int row) const;
    void SetCheckBoxState(int col, int row, bool checked);
    void RemoveAllCheckBoxes();
    // A radio column: its boxes are exclusive (setting one clears the others) and drawn as radio
    // buttons; the user cannot clear a set one by clicking it again.
    void SetRadioColumn(int col, bool radio);
    bool IsRadioColumn(int col) const { return radioCols_.contains(col); }
    // The first data row whose box in the column is set; -1 when none.
    int CheckedRow(int col) const;

    // Editing: which cells may be edited. Per column by default; a screen may install a test of
    // its own. The per-column editors come with the document-entry screens.
    void SetColEditable(int col, bool editable);
    void SetEditableTest(std::function<bool(int col, int row)> test);
    bool IsCellEditable(int col, int row) const;

    // Current row (a data row), -1 when none.
    int CurrentRow() const;
    void SetCurrentRow(int row);

    // Named pictures for <IMG src="name"> in HTML cells.
    static void RegisterPicture(const QString& name, const QPixmap& pixmap);
    // The picture registered under the name (case-insensitive); null when none is.
    static QPixmap RegisteredPicture(const QString& name);

    // The href of the anchor at a point of a cell's HTML, "" when none (cell rect coordinates).
    QString AnchorAt(int col, int row, const QPoint& posInCell) const;
    // The hint shown over an anchor (the screen maps its hrefs to texts; "" shows the cell's own
    // hint, if any).
    void SetAnchorHint(std::function<QString(int row, int col, const QString& href)> hint);
    QString AnchorHintAt(int col, int row, const QPoint& posInCell) const;
    // Visual rectangle of a cell in the grid's coordinates (invalid when not on screen).
    QRect CellRect(int col, int row) const;

    QTableView* View() const { return view_; }
    QHeaderView* Heading() const;

    // Cells holding markup (they start with '<').
    static bool IsHtml(const QString& text) { return text.startsWith(QLatin1Char('<')); }
    // Our subset of markup as the rich text the painter understands.
    static QString ToRichText(const QString& html);

signals:
    void anchorClicked(int row, int col, const QString& href);
    void cellClicked(int col, int row);
    void checkBoxClicked(int col, int row, bool checked);

private:
    friend class QuilloGridModel;
    friend class GridHeading;
    friend class GridFooter;
    friend class GridCellDelegate;

    struct Merge {
        int col, row, colSpan, rowSpan;
    };
    static quint64 Key(int col, int row) { return (quint64(quint32(row)) << 32) | quint32(col); }
    // The cell to write; a data row held compactly becomes a row of its own first.
    QString* CellPtr(int col, int row);
    bool HasCell(int col, int row) const;
    int ViewRowOf(int realRow) const; // -1 when hidden or not a data row
    int RealRowOfView(int viewRow) const;
    void RebuildVisible();
    void ShiftRowState(int from, int dropped, int delta);
    void ApplySpans();
    void Refresh();
    void SyncWidths();
    void OnViewClicked(const QModelIndex& index);
    void HandleRelease(const QPoint& viewportPos);
    bool eventFilter(QObject* obj, QEvent* ev) override;
    std::vector<QString>& DataRow(int dataIndex);

    int tag_ = 0;
    int colCount_ = 0;
    int fixedRows_ = 1;
    bool footerVisible_ = false;
    int defaultRowHeight_ = 24;
    std::vector<std::vector<QString>> heading_;
    // Per data row: its own cells, or none while it reads from rowSource_ (srcRow_ >= 0) or is
    // empty (srcRow_ < 0); a row gets cells of its own when one of them is written.
    std::vector<std::vector<QString>> rows_;
    std::vector<int> srcRow_;
    std::shared_ptr<const GridRows> rowSource_;
    std::vector<QString> footer_;
    std::vector<char> rowHidden_; // per data row
    std::vector<int> visible_;    // data index of every visible data row
    std::vector<int> viewOfData_; // view row of every data row, -1 when hidden
    std::vector<int> widths_;
    std::vector<char> colHidden_;
    std::vector<Qt::Alignment> colAlign_;
    std::vector<char> colEditable_;
    QHash<quint64, Qt::Alignment> cellAlign_;
    QHash<quint64, QString> hints_;
    QHash<quint64, char> checks_;
    QSet<int> radioCols_;
    QHash<int, QPair<QColor, QColor>> rowColors_;
    QHash<QString, int> fieldCols_;
    std::vector<Merge> merges_;
    std::function<bool(int, int)> editableTest_;
    std::function<QString(int, int, const QString&)> anchorHint_;
    int updating_ = 0;
    bool dirty_ = false;
    std::vector<int> fittedRows_; // view rows sized by FitRowHeight
    bool unfitRows_ = false;
    bool syncing_ = false;
    QTableView* view_ = nullptr;
    QuilloGridModel* model_ = nullptr;
    QWidget* footerBar_ = nullptr;
    std::unique_ptr<GridDocumentCache> docCache_;
};

} // namespace platform
