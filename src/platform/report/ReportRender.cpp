// Pagination and drawing. Layout runs in points (1/72 inch) with pixel-sized fonts, so a page
// looks the same on the preview, a printer and PDF; the painter is scaled to the device.
#include "Report.h"

#include <algorithm>

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <xlsxwriter.h>

#include <cmath>

namespace platform::report {

namespace {

// A centimetre is about 28.35 points, so a row height of 0.6 cm comes to about 17 points.
constexpr double kPtPerCm = 72.0 / 2.54;
// Measuring and drawing both take this off the left and right of a cell, so the two must agree or
// text measured as fitting would not fit when drawn.
constexpr double kPad = 2.0; // points of inner cell padding

double Pt(double cm) {
    return cm * kPtPerCm;
}

// The size is rounded to a whole pixel and kept at 1 or more, because QFont rejects a pixel size
// of zero or less: 9.5 becomes 10, 0.2 becomes 1.
QFont MakeFont(const QString& family, double sizePt, bool bold) {
    QFont f;
    // No face named: the system's default with its CJK fallback. (A CJK face first would align
    // mixed lines better, but its subset loses digits in the PDF's text layer.)
    if (!family.isEmpty())
        f.setFamilies({family});
    // A pixel size in our point-based layout space: the painter's scale turns it into points.
    f.setPixelSize(std::max(1, int(std::lround(sizePt))));
    f.setBold(bold);
    return f;
}

// Text is centred vertically whatever the code; a code other than left or right falls back to
// horizontal centring.
Qt::Alignment QtAlign(int code) {
    switch (code) {
    case AlignLeft:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case AlignRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    }
}

} // namespace

QPageLayout Report::PageLayout() const {
    return QPageLayout(QPageSize(pageSize), orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// Takes only the paper size and orientation; the margins of the given layout are ignored and the
// report keeps its own. The cached pages depend on the paper, so they are dropped.
void Report::SetPageLayout(const QPageLayout& layout) {
    pageSize = layout.pageSize().id();
    orientation = layout.orientation();
    Invalidate();
}

// The result points into columns_, so it must not outlive a change to the columns. Each x counts
// from the left margin, not from the paper's edge.
std::vector<Report::LaidColumn> Report::LayoutColumns() const {
    const QRectF paper = PageLayout().fullRectPoints();
    // The floor of 10 points keeps the scale below positive when the margins take up the whole
    // paper width.
    const double avail = std::max(10.0, paper.width() - Pt(margins.left() + margins.right()));
    std::vector<LaidColumn> out;
    double sum = 0;
    for (const ReportColumn& c : columns_)
        if (c.visible && c.width > 0) {
            out.push_back({&c, 0, Pt(c.width)});
            sum += Pt(c.width);
        }
    // Scaling works both ways: with 510 points available, columns adding up to 567 points shrink
    // by 0.9, and columns adding up to 255 points double.
    const double k = (fitToPageWidth && sum > 0) ? avail / sum : 1.0;
    double x = 0;
    for (LaidColumn& lc : out) {
        lc.width *= k;
        lc.x = x;
        x += lc.width;
    }
    return out;
}

// The row is as tall as its tallest cell, but only columns with both canGrow and wordWrap can
// raise it above rowHeight. A negative record means a blank row and gets the plain height.
double Report::RowHeightOf(int record, const std::vector<LaidColumn>& cols) const {
    double h = Pt(rowHeight);
    if (record < 0)
        return h;
    // Pagination calls this once or more per record, so the font is built again only when the
    // family or size changes. Each thread keeps its own copy.
    static thread_local QFont cachedFont;
    static thread_local QString cachedKey;
    const QString key = fontFamily + QString::number(fontSize);
    if (key != cachedKey) {
        cachedFont = MakeFont(fontFamily, fontSize, false);
        cachedKey = key;
    }
    const QFontMetricsF fm(cachedFont);
    for (const LaidColumn& lc : cols) {
        if (!lc.column->canGrow || !lc.column->wordWrap)
            continue;
        const QString t = ColumnText(record, *lc.column);
        if (t.isEmpty())
            continue;
        const double w = lc.width - 2 * kPad;
        // Most texts fit on one line; only those that do not are measured wrapped.
        if (fm.horizontalAdvance(t) <= w && !t.contains(QLatin1Char('\n')))
            continue;
        // The height of 1e6 is in effect unlimited, so the rectangle returned has the full height
        // of the wrapped text. The width is kept at 1 or more for columns narrower than their
        // padding.
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, w), 1e6),
                                         Qt::TextWordWrap | Qt::AlignLeft, t);
        h = std::max(h, r.height() + 2 * kPad);
    }
    return h;
}

// Paginate and RenderPage both call this and must get the same height, or the rows would not start
// where pagination placed them. It measures in bold because titles are drawn in bold.
double Report::TitleRowHeightOf(const std::vector<LaidColumn>& cols) const {
    double h = Pt(titleRowHeight);
    // A height of zero or less switches the title row off, and RenderPage then draws no titles.
    if (h <= 0)
        return 0;
    // A title wider than its column wraps: the row grows so that no line is cut off.
    const QFontMetricsF fm(MakeFont(fontFamily, fontSize, true));
    for (const LaidColumn& lc : cols) {
        const QString& t = lc.column->title;
        const double w = lc.width - 2 * kPad;
        if (t.isEmpty() || (fm.horizontalAdvance(t) <= w && !t.contains(QLatin1Char('\n'))))
            continue;
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, w), 1e6),
                                         Qt::TextWordWrap | Qt::AlignLeft, t);
        h = std::max(h, r.height() + 2 * kPad);
    }
    return h;
}

// Walks the records with y as the next free position and opens a page when a row would pass the
// limit. There is at least one page even without records, so pages_.back() is valid throughout.
void Report::Paginate() {
    pages_.clear();
    const QRectF paper = PageLayout().fullRectPoints();
    const double top = Pt(margins.top());
    const double bottom = paper.height() - Pt(margins.bottom());
    const double pageFoot = Pt(pageFooter.height);
    const double limit = bottom - pageFoot; // where the detail and the report footer must end
    const auto cols = LayoutColumns();
    const double titleH = TitleRowHeightOf(cols);
    const double footH = Pt(reportFooter.height);
    const int n = int(records_.size());

    // Returns the position below the headers; callers add the title row themselves. The report
    // header takes space only on the first page, the page header on every page.
    auto newPage = [&](bool first, int firstRecord) {
        ReportPage pg;
        pg.reportHeader = first;
        pg.firstRecord = firstRecord;
        pages_.push_back(pg);
        double y = top + Pt(pageHeader.height) + (first ? Pt(reportHeader.height) : 0);
        return y;
    };

    double y = newPage(true, 0) + titleH;
    int r = 0;
    while (r < n) {
        double h = RowHeightOf(r, cols);
        // The space for rows on the current page if it were empty. It is smaller on the first
        // page, where the report header stands.
        const double room =
            limit - (top + Pt(pageHeader.height) +
                     (pages_.back().reportHeader ? Pt(reportHeader.height) : 0) + titleH);
        h = std::min(h, std::max(Pt(rowHeight), room)); // a row never needs more than one page
        // The record is not advanced here: it is measured again on the new page, where more room
        // may allow a taller row. A page without records takes the row even if it is too tall,
        // otherwise the loop would open pages forever. The 1e-6 absorbs rounding, so an exactly
        // full page still counts as fitting.
        if (y + h > limit + 1e-6 && pages_.back().recordRows > 0) {
            y = newPage(false, r) + titleH;
            continue;
        }
        pages_.back().rowHeights.push_back(h);
        pages_.back().recordRows++;
        y += h;
        ++r;
    }
    // Blank rows go on the last page only and leave room for the report footer. With y at 700, a
    // limit of 800, a footer of 40 and rows of 17, three are added and y ends at 751. They do not
    // count in recordRows, which is how RenderPage tells them from records.
    if (fillBlankRows) {
        const double bh = Pt(rowHeight);
        while (y + bh + footH <= limit + 1e-6) {
            pages_.back().rowHeights.push_back(bh);
            y += bh;
        }
    }
    // A report footer that does not fit gets a page of its own, with no column titles and no rows.
    // A footer without height does not open a page.
    if (y + footH > limit + 1e-6 && footH > 0) {
        newPage(false, n);
        pages_.back().columnTitles = false;
    }
    pages_.back().reportFooter = true;
    paginated_ = true;
}

int Report::PageCount() {
    if (!paginated_)
        Paginate();
    return int(pages_.size());
}

// The reference stays valid, but its contents are replaced the next time the report is paginated.
const std::vector<ReportPage>& Report::Pages() {
    if (!paginated_)
        Paginate();
    return pages_;
}

void Report::DrawSection(QPainter* p, const ReportSection& s, double top, double left, double width,
                         int page, int pageCount) const {
    for (const ReportItem& it : s.items) {
        // An item is left out whole, not clipped: with y 0.5 and h 0.6 it ends at 1.1 cm and is
        // missing from a section 1 cm high.
        if (it.y + it.h > s.height + 1e-6)
            continue; // below the section's height: not shown
        const QString text = Expand(it.text, page, pageCount);
        if (text.isEmpty())
            continue;
        const double x = left + Pt(it.x);
        const double w = it.w > 0 ? Pt(it.w) : left + width - x;
        p->setFont(MakeFont(fontFamily, it.fontSize, it.bold));
        p->drawText(QRectF(x, top + Pt(it.y), w, Pt(it.h)), int(QtAlign(it.align)), text);
    }
}

// Draws with the font already set on the painter, so the caller chooses bold for titles and
// regular for records. Borders are drawn for blank rows too.
void Report::DrawRow(QPainter* p, const std::vector<LaidColumn>& cols, double left, double top,
                     double height, int record, bool titles) const {
    for (const LaidColumn& lc : cols) {
        const QRectF cell(left + lc.x, top, lc.width, height);
        p->drawRect(cell);
        QString text;
        int align;
        bool wrap = false;
        if (titles) {
            text = lc.column->title;
            align = lc.column->titleAlign;
            wrap = true;
        } else {
            if (record >= 0)
                text = ColumnText(record, *lc.column);
            align = lc.column->align;
            wrap = lc.column->wordWrap;
        }
        if (text.isEmpty())
            continue;
        int flags = int(QtAlign(align));
        const QRectF inner = cell.adjusted(kPad, 0, -kPad, 0);
        // Wrapping lays the text out again; a text that fits on its line does not need it.
        if (wrap && (text.contains(QLatin1Char('\n')) ||
                     QFontMetricsF(p->font()).horizontalAdvance(text) > inner.width()))
            flags |= Qt::TextWordWrap;
        // Without wrapping the font keeps its size, and text too long for the cell is cut at its
        // edge.
        if (!wrap) {
            p->drawText(inner, flags, text);
            continue;
        }
        // Rows keep their height (titles always): a text that would be cut off gets smaller.
        const QFont font = p->font();
        // This call may change flags, so it must come before the text is drawn. The old font is
        // put back afterwards, so a text made smaller does not affect the next cell.
        p->setFont(FitCellFont(font, inner, flags, text));
        p->drawText(inner, flags, text);
        p->setFont(font);
    }
}

QFont FitCellFont(const QFont& font, const QRectF& inner, int& flags, const QString& text) {
    // Half a unit of tolerance keeps rounding in the font metrics from shrinking a text that fits.
    const auto fits = [&](const QFont& f, int fl) {
        const QRectF b = QFontMetricsF(f).boundingRect(inner, fl, text);
        return b.height() <= inner.height() + 0.5 && b.width() <= inner.width() + 0.5;
    };
    // Report fonts are sized in pixels of the page's point grid; others in points.
    const bool pixels = font.pixelSize() > 0;
    // QFont reports a size only in the unit it was set in and -1 in the other, so reading and
    // shrinking must use the same unit.
    const auto size = [pixels](const QFont& f) { return pixels ? f.pixelSize() : f.pointSizeF(); };
    const auto smaller = [pixels](QFont& f) {
        if (pixels)
            f.setPixelSize(f.pixelSize() - 1);
        else
            f.setPointSizeF(f.pointSizeF() - 0.5);
    };
    if (size(font) <= 0 || fits(font, flags))
        return font;
    QFont best = font;
    int bestFlags = flags;
    double bestSize = 0;
    // Each layout shrinks separately from the full size. If one line fits at 6 and wrapped text at
    // 8, the wrapped one wins; on a tie the single line, tried first, stays.
    for (const int fl : {flags & ~int(Qt::TextWordWrap), flags | int(Qt::TextWordWrap)}) {
        QFont f = font;
        while (size(f) > 4 && !fits(f, fl))
            smaller(f);
        // The loop may also have stopped at the size limit, so the fit is tested again. If neither
        // layout fits, the original font and flags are returned.
        if (fits(f, fl) && size(f) > bestSize) {
            bestSize = size(f);
            best = f;
            bestFlags = fl;
        }
    }
    flags = bestFlags;
    return best;
}

// Repeats the vertical order Paginate counted on: report header, page header, titles, rows, report
// footer. A change to one must be made in the other. A page number out of range draws nothing.
void Report::RenderPage(QPainter* p, int page, double dpiX, double dpiY) {
    if (!paginated_)
        Paginate();
    if (page < 0 || page >= int(pages_.size()))
        return;
    const ReportPage& pg = pages_[page];
    const int count = int(pages_.size());
    const QRectF paper = PageLayout().fullRectPoints();
    const double left = Pt(margins.left());
    const double width = paper.width() - Pt(margins.left() + margins.right());
    const double top = Pt(margins.top());
    const double bottom = paper.height() - Pt(margins.bottom());

    // Saving and restoring keeps the scale from building up when RenderAll draws several pages
    // with one painter.
    p->save();
    p->scale(dpiX / 72.0, dpiY / 72.0);
    QPen pen(Qt::black);
    pen.setWidthF(0.5);
    // A non-cosmetic pen scales with the page: half a point is about 2 dots at 300 dpi.
    pen.setCosmetic(false);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);

    double y = top;
    if (pg.reportHeader) {
        DrawSection(p, reportHeader, y, left, width, page, count);
        y += Pt(reportHeader.height);
    }
    DrawSection(p, pageHeader, y, left, width, page, count);
    y += Pt(pageHeader.height);

    const auto cols = LayoutColumns();
    if (pg.columnTitles) {
        const double th = TitleRowHeightOf(cols);
        p->setFont(MakeFont(fontFamily, fontSize, true));
        if (th > 0)
            DrawRow(p, cols, left, y, th, -1, true);
        y += th;
        p->setFont(MakeFont(fontFamily, fontSize, false));
        for (size_t i = 0; i < pg.rowHeights.size(); ++i) {
            // With firstRecord 40, recordRows 25 and 28 heights, rows 0 to 24 show records 40 to
            // 64 and the last three get -1, a blank row.
            const int rec = int(i) < pg.recordRows ? pg.firstRecord + int(i) : -1;
            DrawRow(p, cols, left, y, pg.rowHeights[i], rec, false);
            y += pg.rowHeights[i];
        }
    }
    if (pg.reportFooter)
        DrawSection(p, reportFooter, y, left, width, page, count);
    // The page footer is anchored to the bottom margin, whereas the report footer follows directly
    // after the last row.
    DrawSection(p, pageFooter, bottom - Pt(pageFooter.height), left, width, page, count);
    p->restore();
}

bool Report::RenderAll(QPagedPaintDevice* device, double dpiX, double dpiY) {
    if (!paginated_)
        Paginate();
    QPainter p;
    if (!p.begin(device))
        return false;
    p.setRenderHint(QPainter::TextAntialiasing);
    const int n = int(pages_.size());
    for (int i = 0; i < n; ++i) {
        // The device already has its first page once painting begins, so a new one is started only
        // before the second and later pages.
        if (i > 0)
            device->newPage();
        RenderPage(&p, i, dpiX, dpiY);
    }
    p.end();
    return true;
}

bool Report::PrintTo(QPrinter* printer) {
    // With full page set, the origin is the corner of the paper, which suits a report that adds
    // its own margins. Both settings must be made before painting starts.
    printer->setFullPage(true);
    printer->setPageLayout(PageLayout());
    return RenderAll(printer, printer->logicalDpiX(), printer->logicalDpiY());
}

bool Report::ExportPdf(const QString& path, QString* error) {
    QPdfWriter pdf(path);
    pdf.setResolution(300);
    pdf.setTitle(title_);
    pdf.setCreator(QStringLiteral("QuilloStock"));
    pdf.setPageLayout(PageLayout());
    if (!RenderAll(&pdf, pdf.resolution(), pdf.resolution())) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // RenderAll has ended the painter by now, so the size on disk shows whether anything was
    // written.
    return QFileInfo(path).size() > 0;
}

bool Report::ExportXlsx(const QString& path, QString* error) {
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    // The same test as in LayoutColumns, so the workbook has the columns of the printed page.
    std::vector<const ReportColumn*> cols;
    for (const ReportColumn& c : columns_)
        if (c.visible && c.width > 0)
            cols.push_back(&c);
    worksheet_write_string(ws, 0, 0, title_.toUtf8().constData(), bold);
    // Each column as wide as its widest text (a wide character counts two), within bounds.
    auto textWidth = [](const QString& t) {
        int w = 0;
        for (const QChar ch : t)
            w += ch.unicode() >= 0x1100 ? 2 : 1;
        return w;
    };
    std::vector<int> widths(cols.size(), 0);
    for (size_t c = 0; c < cols.size(); ++c) {
        widths[c] = textWidth(cols[c]->title);
        for (int r = 0; r < int(records_.size()); ++r)
            widths[c] = std::max(widths[c], textWidth(ColumnText(r, *cols[c])));
    }
    for (size_t c = 0; c < cols.size(); ++c) {
        worksheet_write_string(ws, 1, lxw_col_t(c), cols[c]->title.toUtf8().constData(), bold);
        // Two characters are added as space, then the width is held between 6 and 60: four wide
        // characters count 8 and give 10, while a text of 200 gives 60.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::clamp(widths[c] + 2, 6, 60),
                             nullptr);
    }
    for (int r = 0; r < int(records_.size()); ++r)
        for (size_t c = 0; c < cols.size(); ++c) {
            // Empty values leave the cell unwritten. Records start at row 2, below the title and
            // the column titles.
            const QString t = ColumnText(r, *cols[c]);
            if (t.isEmpty())
                continue;
            double v = 0;
            if (IsPlainNumber(t, &v))
                worksheet_write_number(ws, lxw_row_t(r + 2), lxw_col_t(c), v, nullptr);
            else
                worksheet_write_string(ws, lxw_row_t(r + 2), lxw_col_t(c), t.toUtf8().constData(),
                                       nullptr);
        }
    // Closing writes the file and frees the workbook with its sheet and formats, also on failure,
    // so none of them may be used after this.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

} // namespace platform::report
