#pragma once
// The report engine: a template (page, parameters, sections, record set, detail columns), the
// records of one print, pagination and rendering with QPainter to a printer, the preview or PDF,
// and export of the records to .xlsx. The template file format is described in Report.cpp, where
// it is read.
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

#include <QFont>
#include <QRectF>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace platform::report {

// Text alignment codes of cells and items, as the print data names them: 33 middle left,
// 34 middle centre, 36 middle right.
enum CellAlign { AlignLeft = 33, AlignCenter = 34, AlignRight = 36 };

// A fixed text of a section; {name} in the text is replaced by the parameter of that name, and
// {页号} / {总页数} by the page number and the page count. Lengths are in centimetres.
struct ReportItem {
    QString text;
    double x = 0, y = 0, w = 0, h = 0.6; // w <= 0: up to the right edge
    int align = AlignLeft;
    double fontSize = 9; // points
    bool bold = false;
};

struct ReportSection {
    QString name;
    double height = 0; // cm; items below the height are not drawn
    std::vector<ReportItem> items;
};

struct ReportField {
    QString name;
    QString dbField;
};

struct ReportColumn {
    QString name;
    QString title;
    QString field;    // name of the record field shown
    double width = 2; // cm
    int titleAlign = AlignCenter;
    int align = AlignLeft;
    bool wordWrap = false;
    bool canGrow = false;
    bool visible = true;
};

struct ReportParameter {
    QString name;
    QString value;
};

// One laid-out page: which records it shows and where.
struct ReportPage {
    bool reportHeader = false;
    bool reportFooter = false;
    bool columnTitles = true;
    int firstRecord = 0;
    std::vector<double> rowHeights; // points, one per record row then the blank rows
    int recordRows = 0;             // rows taken from the records; the rest are blank
};

class Report {
public:
    Report();

    // Template.
    bool Load(const QString& path, QString* error = nullptr);
    bool LoadFromText(const QByteArray& text, QString* error = nullptr);
    QByteArray SaveToText() const;
    bool Save(const QString& path) const;
    void Clear();

    // Page: size name (A4, A5, Letter, …), orientation and margins in cm (left, top, right,
    // bottom).
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{1.5, 1.5, 1.5, 1.5};
    QString fontFamily;
    double fontSize = 9;

    // Parameters: setting a parameter the template lacks does nothing.
    bool HasParameter(const QString& name) const;
    QString Parameter(const QString& name) const;
    void SetParameter(const QString& name, const QString& value);
    void AddParameter(const QString& name, const QString& value = {});
    const std::vector<ReportParameter>& Parameters() const { return params_; }

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // Sections by name: "ReportHeader1", "PageHeader1", "PageFooter1", "ReportFooter1".
    ReportSection* Section(const QString& name);
    const ReportSection* Section(const QString& name) const;
    bool SetSectionHeight(const QString& name, double heightCm);
    ReportSection reportHeader{QStringLiteral("ReportHeader1"), 0, {}};
    ReportSection pageHeader{QStringLiteral("PageHeader1"), 0, {}};
    ReportSection pageFooter{QStringLiteral("PageFooter1"), 0, {}};
    ReportSection reportFooter{QStringLiteral("ReportFooter1"), 0, {}};

    // Detail grid.
    double titleRowHeight = 0.7; // cm
    double rowHeight = 0.6;      // cm, the least height of a row
    bool fillBlankRows = false;
    bool fitToPageWidth = false; // scale the visible columns to the page's printable width
    bool autoColumns = false;    // the columns come from the printed grid's layout

    // Record set.
    int FieldIndex(const QString& name) const;
    int FieldIndexByDbName(const QString& dbField) const;
    void AddField(const QString& name, const QString& dbField = {});
    const std::vector<ReportField>& Fields() const { return fields_; }

    // Columns.
    ReportColumn* Column(const QString& name);
    ReportColumn& AddColumn(const QString& name, const QString& title, const QString& field,
                            double widthCm);
    bool HideColumn(const QString& name);
    const std::vector<ReportColumn>& Columns() const { return columns_; }

    // Records: append, set fields of the record being appended, post it.
    void AppendRecord();
    void SetFieldValue(int fieldIndex, const QString& value);
    void SetFieldValue(const QString& name, const QString& value);
    void SetFieldByDbName(const QString& dbField, const QString& value);
    void PostRecord();
    void ClearRecords();
    int RecordCount() const { return int(records_.size()); }
    QString Value(int record, int fieldIndex) const;
    QString ColumnText(int record, const ReportColumn& column) const;

    // Pagination, for the current page layout; cached until the records, columns, sections or
    // parameters change through the calls above. After changing the public layout fields
    // directly, call Invalidate().
    void Paginate();
    void Invalidate() { paginated_ = false; }
    int PageCount();
    const std::vector<ReportPage>& Pages();
    QPageLayout PageLayout() const; // the paper, without margins (the report draws its own)
    void SetPageLayout(const QPageLayout& layout);

    // Drawing a page (0-based) with the painter's device `dpi` (dots per inch).
    void RenderPage(QPainter* painter, int page, double dpiX, double dpiY);
    // Every page onto a printer or PDF device (newPage between pages); false when nothing could
    // be painted.
    bool RenderAll(QPagedPaintDevice* device, double dpiX, double dpiY);
    bool PrintTo(QPrinter* printer);
    bool ExportPdf(const QString& path, QString* error = nullptr);
    // The records as a workbook: a title row, a row of column titles, one row per record; texts
    // that are plain numbers are written as numbers.
    bool ExportXlsx(const QString& path, QString* error = nullptr);

    // The visible columns with their laid-out widths in points.
    struct LaidColumn {
        const ReportColumn* column;
        double x;
        double width;
    };
    std::vector<LaidColumn> LayoutColumns() const;

private:
    QString Expand(const QString& text, int page, int pageCount) const;
    double RowHeightOf(int record, const std::vector<LaidColumn>& cols) const;
    double TitleRowHeightOf(const std::vector<LaidColumn>& cols) const;
    void DrawSection(QPainter* p, const ReportSection& s, double top, double left, double width,
                     int page, int pageCount) const;
    void DrawRow(QPainter* p, const std::vector<LaidColumn>& cols, double left, double top,
                 double height, int record, bool titles) const;

    QString title_;
    std::vector<ReportParameter> params_;
    std::vector<ReportField> fields_;
    std::vector<ReportColumn> columns_;
    std::vector<std::vector<QString>> records_;
    std::vector<QString> pending_;
    bool appending_ = false;
    std::vector<ReportPage> pages_;
    bool paginated_ = false;
};

// Is the text a plain decimal number (written as a number in workbooks)?
bool IsPlainNumber(const QString& text, double* value = nullptr);

// A title or wrapping text too large for its cell: the largest font, not below 4 points, with
// which it fits, on one line or wrapped, whichever keeps it larger. flags gain or lose
// Qt::TextWordWrap accordingly. A text that fits keeps the font.
QFont FitCellFont(const QFont& font, const QRectF& inner, int& flags, const QString& text);

} // namespace platform::report
