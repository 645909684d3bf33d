/*
 * Implements a table widget whose row numbers run through heading rows, data rows and an optional
 * footer, while the inner QTableView holds just the data rows that are not hidden. The heading and
 * footer are painted by widgets of their own from the same grid state. Setters change that state
 * and call Refresh, which rebuilds the row maps, brings the model in line and reapplies widths and
 * spans; BeginUpdate and EndUpdate fold many changes into one Refresh. Data text comes from a
 * shared row source until a row is written to. Markup cells are drawn and hit-tested through
 * cached text documents.
 */
#include "QuilloGrid.h"

#include "Pictures.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace platform {

namespace {

// Registered pictures by lower-case name, shared by all grids in the process. RegisterPicture and
// the lookups both lower the name, so a direct insert must do so too.
QHash<QString, QPixmap>& Pictures() {
    static QHash<QString, QPixmap> pictures;
    return pictures;
}

// A document that finds <IMG src="name"> among the registered pictures.
class GridTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource) {
            // Names match case-insensitively: registered pictures first, then our own set.
            const QString key = name.toString().toLower();
            auto it = Pictures().constFind(key);
            if (it != Pictures().constEnd())
                return *it;
            const QPixmap own = NamedPicture(key);
            if (!own.isNull())
                return own;
        }
        return QTextDocument::loadResource(type, name);
    }
};

void SetupDocument(QTextDocument& doc, const QString& html, const QFont& font, int width,
                   Qt::Alignment align) {
    doc.setDefaultFont(font);
    doc.setDocumentMargin(2);
    QTextOption option = doc.defaultTextOption();
    option.setAlignment(align & Qt::AlignHorizontal_Mask);
    // With wrapping off, the text width set below does not break lines; it gives centred and
    // right-aligned text the space to align in. Extra lines come from the markup itself.
    option.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(QuilloGrid::ToRichText(html));
    // Narrow cells can arrive with a width of 0 or less once their borders are taken off. A width
    // of -1 would mean no fixed width to QTextDocument, so the lower bound is 1.
    doc.setTextWidth(std::max(1, width));
}

// The document's top inside a cell: vertically centred like plain text.
int DocumentTop(const QTextDocument& doc, const QRect& rect) {
    // A document 18 high in a cell 24 high starts 3 below the cell's top; one taller than the cell
    // starts at the top and loses its lower part to the clip.
    const int h = int(doc.size().height());
    return rect.top() + std::max(0, (rect.height() - h) / 2);
}

// Laid-out documents of markup cells by what they show (markup, font, width, alignment): a
// changed cell is a new key. Painting a page of link cells then lays out each distinct cell once
// instead of on every paint. Emptied when it grows large or a picture is registered.
// Each grid keeps its own, so the documents go with the grid, before the application ends.
int g_pictureGeneration = 0;

} // namespace

struct GridDocumentCache {
    static constexpr int kMaxEntries = 1024;
    QHash<QString, std::shared_ptr<QTextDocument>> docs;
    int pictureGeneration = 0;
};

namespace {

const QTextDocument& LaidOut(GridDocumentCache& cache, const QString& html, const QFont& font,
                             int width, Qt::Alignment align) {
    // The cache compares its own generation with the global one, so registering a picture needs no
    // list of grids: each cache empties itself the next time it is used. The returned reference
    // belongs to the cache, and a later call may empty it, so finish with one document before
    // asking for another.
    if (cache.pictureGeneration != g_pictureGeneration) {
        cache.docs.clear();
        cache.pictureGeneration = g_pictureGeneration;
    }
    // The control character keeps the parts apart, so digits at the end of one cannot run into the
    // next. The text colour is not in the key because it is passed in at paint time; a selected
    // and an unselected cell share one document.
    const QString key = html + QChar(0x1F) + font.key() + QChar(0x1F) + QString::number(width) +
                        QChar(0x1F) + QString::number(int(align & Qt::AlignHorizontal_Mask));
    auto it = cache.docs.constFind(key);
    if (it != cache.docs.constEnd())
        return **it;
    // The cache is dropped whole instead of entry by entry; the cells on screen are laid out again
    // on the next paint.
    if (cache.docs.size() >= GridDocumentCache::kMaxEntries)
        cache.docs.clear();
    auto doc = std::make_shared<GridTextDocument>();
    SetupDocument(*doc, html, font, width, align);
    doc->size(); // lays it out now, once
    cache.docs.insert(key, doc);
    return *doc;
}

void PaintHtml(GridDocumentCache& cache, QPainter* p, const QString& html, const QFont& font,
               const QRect& rect, Qt::Alignment align, const QColor& text) {
    const QTextDocument& doc = LaidOut(cache, html, font, rect.width(), align);
    p->save();
    p->translate(rect.left(), DocumentTop(doc, rect));
    QAbstractTextDocumentLayout::PaintContext ctx;
    // This is the colour for text without one of its own; a colour set in the markup still wins.
    ctx.palette.setColor(QPalette::Text, text);
    // After the translation the clip is in document coordinates. For a document taller than the
    // cell the two tops coincide, so the clip ends at the cell's bottom edge and nothing spills
    // into the row below.
    ctx.clip = QRectF(0, 0, rect.width(), rect.height());
    p->setClipRect(ctx.clip);
    doc.documentLayout()->draw(p, ctx);
    p->restore();
}

} // namespace

// The view with its geometry update reachable, so a change of heading rows takes effect at once.
class GridView : public QTableView {
public:
    using QTableView::QTableView;
    void Relayout() { updateGeometries(); }
    bool Editing() const { return state() == EditingState; }
    void CloseEditor() {
        if (state() != EditingState)
            return;
        // Moving the current cell commits and closes the open editor.
        const QModelIndex i = currentIndex();
        // The round trip through an invalid index is what makes the view leave the editor; the
        // second call puts the current cell back.
        setCurrentIndex(QModelIndex());
        setCurrentIndex(i);
    }
};

// Paints the heading rows (several rows, merged cells, markup) over the column sections, which
// keep the sizing and dragging of the ordinary header.
class GridHeading : public QHeaderView {
public:
    GridHeading(QuilloGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignCenter);
    }
    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        // The view takes the heading's height from here: two heading rows of 20 give 41, the extra
        // pixel leaving room for the bottom line. After a change of row count or height the view
        // has to be told to ask again, which Relayout does.
        s.setHeight(grid_->fixedRows_ * grid_->defaultRowHeight_ + 1);
        return s;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        const int rowH = grid_->defaultRowHeight_;
        const QColor back = palette().color(QPalette::Button);
        const QColor line = palette().color(QPalette::Mid);
        const QColor text = palette().color(QPalette::ButtonText);
        p.fillRect(viewport()->rect(), back);
        // Draws the right and bottom lines of a cell and leaves the left and top ones to its
        // neighbours, so adjoining cells share a single line.
        auto paintCell = [&](const QRect& r, const QString& s, int col, int row) {
            p.fillRect(r, back);
            p.setPen(line);
            p.drawLine(r.topRight(), r.bottomRight());
            p.drawLine(r.bottomLeft(), r.bottomRight());
            if (grid_->hints_.contains(QuilloGrid::Key(col, row))) {
                // A note on the cell: a red corner, the text on hover.
                const QPoint tr = r.topRight();
                const QPoint corner[] = {tr - QPoint(6, 0), tr, tr + QPoint(0, 6)};
                p.save();
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(Qt::red));
                p.drawPolygon(corner, 3);
                p.restore();
            }
            if (s.isEmpty())
                return;
            if (QuilloGrid::IsHtml(s)) {
                PaintHtml(*grid_->docCache_, &p, s, font(), r.adjusted(1, 0, -1, 0),
                          Qt::AlignHCenter, text);
            } else {
                p.setPen(text);
                p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignCenter, s);
            }
        };
        for (int r = 0; r < grid_->fixedRows_; ++r) {
            for (int c = 0; c < grid_->colCount_; ++c) {
                if (isSectionHidden(c) || sectionSize(c) == 0)
                    continue;
                // Merged cells are left to the second loop, which paints each merge as one
                // rectangle. The test also covers the merge's top-left cell, so that cell is not
                // painted twice.
                if (grid_->IsMergedCell(c, r))
                    continue;
                const QRect rect(sectionViewportPosition(c), r * rowH, sectionSize(c), rowH);
                if (rect.right() < 0 || rect.left() > viewport()->width())
                    continue;
                paintCell(rect, grid_->heading_[r][c], c, r);
            }
        }
        for (const auto& m : grid_->merges_) {
            // Merges that start in the data rows are shown by the view itself, through the spans
            // set in ApplySpans.
            if (m.row >= grid_->fixedRows_)
                continue;
            int width = 0;
            // Hidden columns add nothing: a merge over columns of 60, 50 (hidden) and 80 is 140
            // wide. With all of them hidden the width is 0 and the merge is skipped.
            for (int c = m.col; c < m.col + m.colSpan && c < grid_->colCount_; ++c)
                width += isSectionHidden(c) ? 0 : sectionSize(c);
            if (width == 0)
                continue;
            int x = 0;
            // A hidden section has no usable position, so the merge starts at its first column
            // that is shown, even when its own left column is hidden.
            for (int c = m.col; c < grid_->colCount_; ++c)
                if (!isSectionHidden(c)) {
                    x = sectionViewportPosition(c);
                    break;
                }
            // Cut to the heading: a merge starting at row 1 with a span of 3 in a two-row heading
            // covers one row here.
            const int rows = std::min(m.rowSpan, grid_->fixedRows_ - m.row);
            paintCell(QRect(x, m.row * rowH, width, rows * rowH), grid_->heading_[m.row][m.col],
                      m.col, m.row);
        }
    }
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            const auto* h = static_cast<QHelpEvent*>(e);
            const int col = logicalIndexAt(h->pos().x());
            // Heading rows are not sections of the header, so the row comes from the height: y =
            // 25 with rows of 20 is row 1. A row height of 0 gives -1, which avoids the division
            // and finds no hint.
            const int row =
                grid_->defaultRowHeight_ > 0 ? h->pos().y() / grid_->defaultRowHeight_ : -1;
            const QString hint = col >= 0 && row >= 0 && row < grid_->fixedRows_
                                     ? grid_->hints_.value(QuilloGrid::Key(col, row))
                                     : QString();
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(h->globalPos(), hint, this);
            // The event counts as handled even without a hint, so the ordinary header does not put
            // up a tip of its own.
            return true;
        }
        return QHeaderView::viewportEvent(e);
    }

private:
    QuilloGrid* grid_;
};

// The floating footer: one row under the data, scrolled sideways with the grid.
class GridFooter : public QWidget {
public:
    GridFooter(QuilloGrid* grid) : QWidget(grid), grid_(grid) {
        setFixedHeight(grid->defaultRowHeight_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor back = palette().color(QPalette::Button);
        p.fillRect(rect(), back);
        QHeaderView* h = grid_->Heading();
        // Section positions are relative to the view's viewport and already include the sideways
        // scroll; adding the viewport's left edge within the grid lines the footer cells up with
        // the columns above.
        const int offset = grid_->view_->viewport()->mapTo(grid_, QPoint(0, 0)).x();
        for (int c = 0; c < grid_->colCount_; ++c) {
            if (h->isSectionHidden(c) || h->sectionSize(c) == 0)
                continue;
            const QRect r(offset + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(r.topRight(), r.bottomRight());
            const QString& s = grid_->footer_[c];
            if (s.isEmpty())
                continue;
            const Qt::Alignment align = grid_->colAlign_[c];
            if (QuilloGrid::IsHtml(s)) {
                PaintHtml(*grid_->docCache_, &p, s, font(), r.adjusted(1, 0, -1, 0), align,
                          palette().color(QPalette::ButtonText));
            } else {
                p.setPen(palette().color(QPalette::ButtonText));
                p.drawText(r.adjusted(3, 0, -3, 0), int(align | Qt::AlignVCenter), s);
            }
        }
    }

private:
    QuilloGrid* grid_;
};

// Draws markup cells through a text document; plain cells as the style draws them.
class GridCellDelegate : public QStyledItemDelegate {
public:
    GridCellDelegate(QuilloGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (grid_->IsRadioColumn(index.column()) &&
            (opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
            PaintRadio(p, opt);
            return;
        }
        if (!QuilloGrid::IsHtml(opt.text)) {
            // The untouched option is passed on because the base class fills in its own copy from
            // the index.
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const QString html = opt.text;
        // With the text cleared, the style draws the background, the selection and any check box,
        // and the markup goes on top. AnchorAt also clears the text before asking for the text
        // rectangle; keep the two alike, or links will be drawn in one place and clicked in
        // another.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        const QColor text = (opt.state & QStyle::State_Selected)
                                ? opt.palette.color(QPalette::HighlightedText)
                                : opt.palette.color(QPalette::Text);
        PaintHtml(*grid_->docCache_, p, html, opt.font, textRect, opt.displayAlignment, text);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString s = index.data(Qt::DisplayRole).toString();
        if (!QuilloGrid::IsHtml(s))
            return QStyledItemDelegate::sizeHint(option, index);
        // Called when a row is fitted to its contents. The width is that of the column as it
        // stands, so markup cells ask for height, never for a wider column, and the height grows
        // with the lines in the markup.
        const QTextDocument& doc = LaidOut(*grid_->docCache_, s, option.font,
                                           grid_->ColWidth(index.column()), Qt::AlignLeft);
        return QSize(grid_->ColWidth(index.column()), int(doc.size().height()) + 2);
    }

    // The anchor under a point of the viewport, "" when none.
    QString AnchorAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                     const QPoint& pos) const {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (!QuilloGrid::IsHtml(opt.text))
            return {};
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        const QString html = opt.text;
        opt.text.clear();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        const QTextDocument& doc =
            LaidOut(*grid_->docCache_, html, opt.font, textRect.width(), opt.displayAlignment);
        // Takes the viewport point into document coordinates with the same offsets PaintHtml uses.
        // For a text rectangle at left 3, top 40 and height 24 and a document 18 high, the
        // document starts at y = 43, so the point (10, 50) becomes (7, 7).
        const QPointF inDoc(pos.x() - textRect.left(), pos.y() - DocumentTop(doc, textRect));
        return doc.documentLayout()->anchorAt(inDoc);
    }

private:
    // The cell as the style draws it, with a radio indicator in place of the check box.
    static void PaintRadio(QPainter* p, QStyleOptionViewItem opt) {
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        // Measured while the option still has its check indicator; once that feature is cleared
        // below, the style sets no space aside for one.
        const QRect box =
            style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
        const bool on = opt.checkState == Qt::Checked;
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        QStyleOptionButton radio;
        radio.rect = box;
        radio.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        radio.palette = opt.palette;
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, p, opt.widget);
    }
    QuilloGrid* grid_;
};

// ---- model ----

QuilloGridModel::QuilloGridModel(QuilloGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

// The model keeps its own row and column counts, which change inside the begin/end notifications
// of Reset and Follow. The view therefore sees the old size until it has been told of the new one,
// even if the grid's state has already moved on.
int QuilloGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int QuilloGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant QuilloGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // Per-cell and per-row state is keyed by real row, which counts heading rows and hidden rows,
    // so the view's row is translated first.
    const int row = grid_->RealRowOfView(index.row());
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return grid_->Cell(col, row);
    case Qt::ToolTipRole: {
        const QString hint = grid_->hints_.value(QuilloGrid::Key(col, row));
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::TextAlignmentRole: {
        auto it = grid_->cellAlign_.constFind(QuilloGrid::Key(col, row));
        // An alignment set for the cell wins over the column's. Both hold the horizontal part
        // alone; vertical centring is added here for all cells.
        const Qt::Alignment a = it != grid_->cellAlign_.constEnd() ? *it : grid_->colAlign_[col];
        return QVariant::fromValue(Qt::Alignment(a | Qt::AlignVCenter));
    }
    case Qt::BackgroundRole: {
        auto it = grid_->rowColors_.constFind(row);
        if (it != grid_->rowColors_.constEnd() && it->first.isValid())
            return it->first;
        return {};
    }
    case Qt::ForegroundRole: {
        auto it = grid_->rowColors_.constFind(row);
        if (it != grid_->rowColors_.constEnd() && it->second.isValid())
            return it->second;
        return {};
    }
    case Qt::CheckStateRole: {
        auto it = grid_->checks_.constFind(QuilloGrid::Key(col, row));
        // No entry means the cell has no check box, and an empty value makes the view draw none.
        // An entry of 0 is a box that is there but not checked.
        if (it == grid_->checks_.constEnd())
            return {};
        return *it ? Qt::Checked : Qt::Unchecked;
    }
    default:
        return {};
    }
}

bool QuilloGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    const int row = grid_->RealRowOfView(index.row());
    const int col = index.column();
    if (role == Qt::CheckStateRole && grid_->HasCheckBox(col, row)) {
        const bool checked = value.toInt() == Qt::Checked;
        if (grid_->IsRadioColumn(col)) {
            if (!checked)
                return true; // a set radio button stays set
            // SetCheckBoxState also clears the column's other buttons and repaints the cells. It
            // emits no click signal, so the signal is sent here, where the change comes from the
            // user.
            grid_->SetCheckBoxState(col, row, true);
            emit grid_->checkBoxClicked(col, row, true);
            return true;
        }
        grid_->checks_[QuilloGrid::Key(col, row)] = checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit grid_->checkBoxClicked(col, row, checked);
        return true;
    }
    if (role == Qt::EditRole && grid_->IsCellEditable(col, row)) {
        // SetCell tells the model about the change itself, so no dataChanged is sent from here.
        grid_->SetCell(col, row, value.toString());
        return true;
    }
    return false;
}

Qt::ItemFlags QuilloGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const int row = grid_->RealRowOfView(index.row());
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid_->HasCheckBox(index.column(), row))
        f |= Qt::ItemIsUserCheckable;
    if (grid_->IsCellEditable(index.column(), row))
        f |= Qt::ItemIsEditable;
    return f;
}

void QuilloGridModel::Reset() {
    // A full reset makes the view drop its selection, current cell and open editor. Refresh uses
    // that when a cell is being edited.
    beginResetModel();
    rows_ = int(grid_->visible_.size());
    cols_ = grid_->colCount_;
    endResetModel();
}

// Brings the view to the new row count without a reset, so it keeps what it holds per row, such as
// heights. Rows are added or removed at the end wherever the change really was: going from 10
// visible rows to 7 removes view rows 7 to 9, and the dataChanged over the whole table then makes
// the remaining rows show their new contents. A changed column count still takes a full reset.
void QuilloGridModel::Follow() {
    if (cols_ != grid_->colCount_) {
        Reset();
        return;
    }
    const int rows = int(grid_->visible_.size());
    if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    } else if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
    if (rows_ > 0 && cols_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
}

void QuilloGridModel::CellChanged(int viewRow, int col) {
    const QModelIndex i = index(viewRow, col);
    emit dataChanged(i, i);
}

// ---- grid ----

QuilloGrid::QuilloGrid(QWidget* parent)
    : QWidget(parent), docCache_(std::make_unique<GridDocumentCache>()) {
    auto* view = new GridView(this);
    view_ = view;
    view_->setObjectName(QStringLiteral("gridView"));
    model_ = new QuilloGridModel(this);
    view_->setHorizontalHeader(new GridHeading(this));
    view_->setModel(model_);
    view_->setItemDelegate(new GridCellDelegate(this));
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    // Lets a column shrink to nothing, since a width of 0 is allowed by SetColWidth and the
    // painters skip such columns.
    view_->horizontalHeader()->setMinimumSectionSize(0);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->setWordWrap(false);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Without tracking, mouse moves with no button held would not reach the event filter, and the
    // hand cursor over links would not appear.
    view_->setMouseTracking(true);
    // Mouse and tooltip events of a scroll area go to its viewport, so that is where the filter
    // has to sit.
    view_->viewport()->installEventFilter(this);
    footerBar_ = new GridFooter(this);
    footerBar_->setObjectName(QStringLiteral("gridFooter"));
    footerBar_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
    layout->addWidget(footerBar_);
    heading_.resize(fixedRows_);
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int col, int, int size) {
                // Records widths the user drags. Changes the grid makes itself are shut out by
                // syncing_, and the size 0 reported for a column being hidden is ignored, so its
                // width is still known when it is shown again.
                if (!syncing_ && col >= 0 && col < colCount_ && size > 0 && !colHidden_[col])
                    widths_[col] = size;
                footerBar_->update();
            });
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footerBar_,
            qOverload<>(&QWidget::update));
    connect(view_, &QTableView::clicked, this, &QuilloGrid::OnViewClicked);
    RebuildVisible();
}

// Defined here because the cache's type is complete only in this file, and the unique_ptr that
// owns it needs the full type to delete it.
QuilloGrid::~QuilloGrid() = default;

QHeaderView* QuilloGrid::Heading() const {
    return view_->horizontalHeader();
}

void QuilloGrid::SetColCount(int n) {
    n = std::max(0, n);
    colCount_ = n;
    for (auto& r : heading_)
        r.resize(n);
    // An empty row vector means the row has no text of its own and reads from the row source.
    // Resizing it would make it count as the row's own blank text and hide the source, so such
    // rows are left empty.
    for (auto& r : rows_)
        if (!r.empty())
            r.resize(n);
    footer_.resize(n);
    // Existing columns keep their settings; new ones start 64 wide, shown, left-aligned and not
    // editable.
    widths_.resize(n, 64);
    colHidden_.resize(n, 0);
    colAlign_.resize(n, Qt::AlignLeft);
    colEditable_.resize(n, 0);
    Refresh();
}

// Row numbers throughout the grid follow this count: with 2 heading rows, 5 data rows and a
// footer, the heading is 0 to 1, the data 2 to 6 and the footer 7, which makes 8 rows. Hidden data
// rows keep their numbers.
int QuilloGrid::RowCount() const {
    return fixedRows_ + int(rows_.size()) + (footerVisible_ ? 1 : 0);
}

int QuilloGrid::LastDataRow() const {
    return fixedRows_ + int(rows_.size()) - 1;
}

void QuilloGrid::SetRowCount(int n) {
    // The given count includes heading and footer: 10 rows with 2 heading rows and a footer leave
    // 7 for data. A count too small for those gives no data rows.
    const int data = std::max(0, n - fixedRows_ - (footerVisible_ ? 1 : 0));
    const size_t old = rows_.size();
    rows_.resize(data);
    // The three row vectors run in parallel and must keep the same length. A source row of -1
    // makes a new row blank instead of showing text from the source.
    srcRow_.resize(data, -1);
    rowHidden_.resize(data, 0);
    if (size_t(data) < old) {
        // Forget what belonged to rows that no longer exist.
        const int last = LastDataRow();
        // Keys hold the row in their upper 32 bits and the column in the lower, so the shift gives
        // back the row.
        for (auto it = hints_.begin(); it != hints_.end();)
            it = int(it.key() >> 32) > last && int(it.key() >> 32) >= fixedRows_ ? hints_.erase(it)
                                                                                 : std::next(it);
        for (auto it = checks_.begin(); it != checks_.end();)
            it = int(it.key() >> 32) > last ? checks_.erase(it) : std::next(it);
    }
    Refresh();
}

void QuilloGrid::SetFixedRows(int n) {
    // A new heading count renumbers all data rows, while hints, check boxes, colours and merges
    // stay under the numbers they were stored with. Set the heading rows before adding any of
    // these.
    fixedRows_ = std::max(0, n);
    heading_.resize(fixedRows_);
    for (auto& r : heading_)
        r.resize(colCount_);
    // The heading's height follows the number of rows, and the view asks for it only when its
    // geometry is updated.
    static_cast<GridView*>(view_)->Relayout();
    Refresh();
}

void QuilloGrid::SetFloatingFooterVisible(bool visible) {
    if (visible == footerVisible_)
        return;
    footerVisible_ = visible;
    footerBar_->setVisible(visible);
    Refresh();
}

void QuilloGrid::CloseEditor() {
    static_cast<GridView*>(view_)->CloseEditor();
}

void QuilloGrid::BeginUpdate() {
    // Calls may be nested; the outermost EndUpdate does the refresh.
    ++updating_;
}

void QuilloGrid::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, and nothing is refreshed if no
    // change marked the grid dirty in between.
    if (updating_ > 0 && --updating_ == 0 && dirty_)
        Refresh();
}

void QuilloGrid::Refresh() {
    if (updating_ > 0) {
        dirty_ = true;
        return;
    }
    dirty_ = false;
    // As after a reset, the current cell stays only when its row is still on screen, and an
    // open editor is dropped.
    const QModelIndex current = view_->currentIndex();
    // Translated before RebuildVisible, because the view's row number still belongs to the old
    // map. The real row is looked up again afterwards: if hiding a row above moved it from view
    // row 5 to 4, the current cell follows it.
    const int currentRow = RealRowOfView(current.row());
    RebuildVisible();
    auto* view = static_cast<GridView*>(view_);
    if (view->Editing()) {
        model_->Reset();
    } else {
        model_->Follow();
        // Follow leaves the selection in place, so it is cleared here to match what a reset does.
        // This clears the current cell too, which is why it is restored further down.
        view_->selectionModel()->clear();
    }
    if (unfitRows_) {
        // The view keeps a row's height across new data; a height fitted to the old data
        // (an empty first row, say) must not stay with the rows that replace it.
        unfitRows_ = false;
        QHeaderView* v = view_->verticalHeader();
        for (int r : fittedRows_)
            if (r < v->count())
                v->resizeSection(r, defaultRowHeight_);
        fittedRows_.clear();
    }
    if (const int v = ViewRowOf(currentRow); v >= 0 && current.column() < colCount_)
        view_->setCurrentIndex(model_->index(v, current.column()));
    // Widths and spans come after the model update: a reset rebuilds the header's sections, and
    // spans are set by view row, which is known only once the new map is in place.
    SyncWidths();
    ApplySpans();
    view_->horizontalHeader()->viewport()->update();
    footerBar_->update();
}

// Builds the two maps between data rows and view rows. With four data rows and the second one
// hidden, visible_ is 0, 2, 3 and viewOfData_ is 0, -1, 1, 2. Both hold indexes counted from the
// first data row, not real row numbers.
void QuilloGrid::RebuildVisible() {
    visible_.clear();
    viewOfData_.assign(rows_.size(), -1);
    visible_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!rowHidden_[i]) {
            viewOfData_[i] = int(visible_.size());
            visible_.push_back(int(i));
        }
}

void QuilloGrid::SyncWidths() {
    QHeaderView* h = view_->horizontalHeader();
    // Hiding and resizing make the header report new sizes; the flag keeps the handler from
    // writing those back over the stored widths.
    syncing_ = true;
    for (int c = 0; c < colCount_; ++c) {
        view_->setColumnHidden(c, colHidden_[c] != 0);
        if (!colHidden_[c] && h->sectionSize(c) != widths_[c])
            h->resizeSection(c, widths_[c]);
    }
    syncing_ = false;
}

void QuilloGrid::ApplySpans() {
    // Spans are tied to view rows, which move when rows are hidden or inserted, so they are all
    // set anew. A merge whose first row is hidden gets no span, and one of a single cell needs
    // none.
    view_->clearSpans();
    for (const auto& m : merges_) {
        if (m.row < fixedRows_)
            continue;
        const int v = ViewRowOf(m.row);
        if (v >= 0 && (m.colSpan > 1 || m.rowSpan > 1))
            view_->setSpan(v, m.col, m.rowSpan, m.colSpan);
    }
}

int QuilloGrid::ViewRowOf(int realRow) const {
    const int d = realRow - fixedRows_;
    // Both sizes are tested because inside an update rows_ may have grown while the map still
    // dates from the last Refresh. Heading rows, the footer and hidden rows all give -1.
    if (d < 0 || d >= int(rows_.size()) || d >= int(viewOfData_.size()))
        return -1;
    return viewOfData_[d];
}

// The inverse of ViewRowOf. An invalid index has row -1 and gives -1 back, so callers can pass a
// view index's row without testing it first.
int QuilloGrid::RealRowOfView(int viewRow) const {
    if (viewRow < 0 || viewRow >= int(visible_.size()))
        return -1;
    return fixedRows_ + visible_[viewRow];
}

QString* QuilloGrid::CellPtr(int col, int row) {
    if (col < 0 || col >= colCount_ || row < 0)
        return nullptr;
    if (row < fixedRows_)
        return &heading_[row][col];
    const int d = row - fixedRows_;
    // DataRow gives the row its own copy of the text, so this pointer is meant for writing.
    // Readers use Cell, which leaves rows on the shared source.
    if (d < int(rows_.size()))
        return &DataRow(d)[col];
    if (footerVisible_ && d == int(rows_.size()))
        return &footer_[col];
    return nullptr;
}

bool QuilloGrid::HasCell(int col, int row) const {
    return col >= 0 && col < colCount_ && row >= 0 && row < RowCount();
}

QString QuilloGrid::Cell(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0)
        return {};
    if (row < fixedRows_)
        return heading_[row][col];
    const int d = row - fixedRows_;
    if (d < int(rows_.size())) {
        const auto& own = rows_[d];
        // A row with its own text is read from there alone; otherwise the text is fetched from the
        // source on each call. A row with neither is blank.
        if (!own.empty())
            return own[col];
        return srcRow_[d] >= 0 && rowSource_ ? rowSource_->Text(col, srcRow_[d]) : QString();
    }
    if (footerVisible_ && d == int(rows_.size()))
        return footer_[col];
    return {};
}

void QuilloGrid::SetCell(int col, int row, const QString& text) {
    QString* p = CellPtr(col, row);
    if (!p)
        return;
    *p = text;
    // The text is stored at once, so Cell returns it even during an update; only the repainting
    // waits for the Refresh.
    if (updating_ > 0) {
        dirty_ = true;
        return;
    }
    // Only the part that shows the cell is repainted. A hidden data row has no view row and needs
    // nothing until it is shown.
    if (row < fixedRows_)
        view_->horizontalHeader()->viewport()->update();
    else if (row == FooterRow())
        footerBar_->update();
    else if (const int v = ViewRowOf(row); v >= 0)
        model_->CellChanged(v, col);
}

void QuilloGrid::ClearAll() {
    for (auto& r : heading_)
        std::fill(r.begin(), r.end(), QString());
    ClearNormalCells();
}

void QuilloGrid::ClearNormalCells() {
    // Swapping with a temporary releases the memory, which clear() would keep, and the empty
    // vector marks the row as having no text of its own. The number of rows stays the same, and
    // the footer texts are blanked below as well.
    for (auto& r : rows_)
        std::vector<QString>().swap(r);
    std::fill(srcRow_.begin(), srcRow_.end(), -1);
    rowSource_.reset();
    std::fill(footer_.begin(), footer_.end(), QString());
    // Fitted heights are not undone here but in the Refresh, once the model has its new rows.
    unfitRows_ = !fittedRows_.empty();
    Refresh();
}

void QuilloGrid::SetDataRows(std::shared_ptr<const GridRows> rows) {
    const int n = rows ? rows->RowCount() : 0;
    // Keeps the refresh inside SetRowCount from running before the new source is in place, so the
    // view goes from the old data to the new in one step.
    BeginUpdate();
    // With 2 heading rows, 500 data rows and a footer this asks for 503. A null source counts as
    // no data rows.
    SetRowCount(fixedRows_ + n + (footerVisible_ ? 1 : 0));
    // Text written into rows earlier would otherwise go on hiding the new source, since a row's
    // own text is read first.
    for (auto& r : rows_)
        std::vector<QString>().swap(r);
    for (int i = 0; i < n; ++i)
        srcRow_[i] = i;
    rowSource_ = std::move(rows);
    unfitRows_ = !fittedRows_.empty();
    dirty_ = true;
    EndUpdate();
}

void QuilloGrid::InsertRows(int row, int count) {
    // A position above the data inserts at its start and one past the end appends.
    const int d = std::clamp(row - fixedRows_, 0, int(rows_.size()));
    if (count <= 0)
        return;
    rows_.insert(rows_.begin() + d, size_t(count), std::vector<QString>());
    srcRow_.insert(srcRow_.begin() + d, size_t(count), -1);
    rowHidden_.insert(rowHidden_.begin() + d, size_t(count), 0);
    // The new rows push down everything keyed from this row on and drop nothing; a footer's hint
    // moves along with the footer.
    ShiftRowState(fixedRows_ + d, 0, count);
    Refresh();
}

void QuilloGrid::RemoveRows(int row, int count) {
    const int d = row - fixedRows_;
    if (d < 0 || d >= int(rows_.size()) || count <= 0)
        return;
    // Cut to the rows there are: removing 5 from the last 2 removes 2. Because srcRow_ loses the
    // same entries, the remaining rows still read their own lines of the source.
    const int n = std::min(count, int(rows_.size()) - d);
    rows_.erase(rows_.begin() + d, rows_.begin() + d + n);
    srcRow_.erase(srcRow_.begin() + d, srcRow_.begin() + d + n);
    rowHidden_.erase(rowHidden_.begin() + d, rowHidden_.begin() + d + n);
    ShiftRowState(row, n, -n);
    Refresh();
}

// Hints, check boxes, alignments, colours and merges stay with their rows when rows come or go:
// rows from `from` on are dropped (the first `dropped` of them) or moved by `delta`.
void QuilloGrid::ShiftRowState(int from, int dropped, int delta) {
    // Removing 2 rows at row 5 calls this with from 5, dropped 2 and delta -2: keys for rows 0 to
    // 4 stay, 5 and 6 go, and row 7 becomes 5. The result is built in a new hash because shifting
    // in place could overwrite an entry not yet moved, or move one twice.
    auto shiftKeys = [&](auto& hash) {
        std::remove_reference_t<decltype(hash)> moved;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            const int r = int(it.key() >> 32);
            const int c = int(quint32(it.key()));
            if (r < from)
                moved.insert(it.key(), it.value());
            else if (r >= from + dropped)
                moved.insert(Key(c, r + delta), it.value());
        }
        hash = std::move(moved);
    };
    shiftKeys(hints_);
    shiftKeys(checks_);
    shiftKeys(cellAlign_);
    QHash<int, QPair<QColor, QColor>> colors;
    for (auto it = rowColors_.cbegin(); it != rowColors_.cend(); ++it) {
        if (it.key() < from)
            colors.insert(it.key(), it.value());
        else if (it.key() >= from + dropped)
            colors.insert(it.key() + delta, it.value());
    }
    rowColors_ = std::move(colors);
    std::vector<Merge> merges;
    for (Merge m : merges_) {
        // A merge goes with its first row. One that starts above the change stays and keeps its
        // span, even if the change falls inside it.
        if (m.row >= from + dropped)
            m.row += delta;
        else if (m.row >= from)
            continue;
        merges.push_back(m);
    }
    merges_ = std::move(merges);
}

void QuilloGrid::SetFieldNames(const QStringList& names) {
    fieldCols_.clear();
    // Names are compared in upper case. If a name occurs twice, the later column wins.
    for (int i = 0; i < names.size(); ++i)
        fieldCols_.insert(names[i].toUpper(), i);
}

int QuilloGrid::FieldCol(const QString& field) const {
    // An unknown field gives column -1, which Cell answers with an empty text and SetCell ignores.
    return fieldCols_.value(field.toUpper(), -1);
}

QString QuilloGrid::CellByField(const QString& field, int row) const {
    return Cell(FieldCol(field), row);
}

void QuilloGrid::SetCellByField(const QString& field, int row, const QString& text) {
    SetCell(FieldCol(field), row, text);
}

int QuilloGrid::ColWidth(int col) const {
    return col >= 0 && col < colCount_ ? widths_[col] : 0;
}

void QuilloGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= colCount_)
        return;
    widths_[col] = std::max(0, width);
    // A hidden column just remembers the width, and SetColHidden applies it when the column is
    // shown.
    if (!colHidden_[col])
        view_->horizontalHeader()->resizeSection(col, widths_[col]);
}

bool QuilloGrid::IsColHidden(int col) const {
    return col >= 0 && col < colCount_ && colHidden_[col];
}

void QuilloGrid::SetColHidden(int col, bool hidden) {
    if (col < 0 || col >= colCount_)
        return;
    colHidden_[col] = hidden;
    // Unhiding reports the header's own width: ours is the one that counts.
    syncing_ = true;
    view_->setColumnHidden(col, hidden);
    if (!hidden)
        view_->horizontalHeader()->resizeSection(col, widths_[col]);
    syncing_ = false;
    footerBar_->update();
}

void QuilloGrid::UnhideAllColumns() {
    for (int c = 0; c < colCount_; ++c)
        if (colHidden_[c])
            SetColHidden(c, false);
}

void QuilloGrid::SetColAlignment(int col, Qt::Alignment align) {
    if (col >= 0 && col < colCount_) {
        colAlign_[col] = align & Qt::AlignHorizontal_Mask;
        view_->viewport()->update();
    }
}

Qt::Alignment QuilloGrid::ColAlignment(int col) const {
    return col >= 0 && col < colCount_ ? colAlign_[col] : Qt::AlignLeft;
}

void QuilloGrid::SetCellAlignment(int col, int row, Qt::Alignment align) {
    cellAlign_.insert(Key(col, row), align & Qt::AlignHorizontal_Mask);
    view_->viewport()->update();
}

int QuilloGrid::DefaultRowHeight() const {
    return defaultRowHeight_;
}

void QuilloGrid::SetDefaultRowHeight(int h) {
    // One height serves data rows, heading rows and the footer, so all three are updated together;
    // values below 8 are raised to 8.
    defaultRowHeight_ = std::max(8, h);
    view_->verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    footerBar_->setFixedHeight(defaultRowHeight_);
    static_cast<GridView*>(view_)->Relayout();
}

bool QuilloGrid::IsRowHidden(int row) const {
    const int d = row - fixedRows_;
    return d >= 0 && d < int(rows_.size()) && rowHidden_[d];
}

void QuilloGrid::SetRowsHidden(int firstRow, int lastRow, bool hidden) {
    // The range is in real rows and includes its last row. With 2 heading rows, hiding 0 to 4
    // hides the first three data rows; heading rows and the footer fall outside the limits and
    // cannot be hidden this way.
    const int a = std::max(0, firstRow - fixedRows_);
    const int b = std::min(int(rows_.size()) - 1, lastRow - fixedRows_);
    if (a > b)
        return;
    std::fill(rowHidden_.begin() + a, rowHidden_.begin() + b + 1, char(hidden));
    Refresh();
}

void QuilloGrid::UnhideAllRows() {
    std::fill(rowHidden_.begin(), rowHidden_.end(), 0);
    Refresh();
}

// Together with RealRowOfVisible this walks the rows on display from top to bottom. With 1 heading
// row, 3 data rows of which the middle one is hidden, and a footer, the count is 4 and the
// positions give rows 0, 1, 3 and the footer. It reads the map of the last Refresh, so rows
// changed inside an update are not yet counted.
int QuilloGrid::VisibleRowCount() const {
    return fixedRows_ + int(visible_.size()) + (footerVisible_ ? 1 : 0);
}

int QuilloGrid::RealRowOfVisible(int i) const {
    if (i < 0)
        return -1;
    if (i < fixedRows_)
        return i;
    const int d = i - fixedRows_;
    if (d < int(visible_.size()))
        return fixedRows_ + visible_[d];
    if (footerVisible_ && d == int(visible_.size()))
        return FooterRow();
    return -1;
}

void QuilloGrid::SetRowColor(int row, const QColor& background, const QColor& text) {
    // An invalid colour for either part leaves that part to the view's own palette. The colour
    // belongs to the real row and moves with it when rows are inserted or removed.
    rowColors_.insert(row, {background, text});
    view_->viewport()->update();
}

void QuilloGrid::ClearRowColors() {
    rowColors_.clear();
    view_->viewport()->update();
}

void QuilloGrid::FitRowHeight(int row) {
    const int v = ViewRowOf(row);
    if (v >= 0) {
        view_->resizeRowToContents(v);
        // Remembered by view row, since the view's height belongs to the position and not to the
        // data shown there.
        if (std::find(fittedRows_.begin(), fittedRows_.end(), v) == fittedRows_.end())
            fittedRows_.push_back(v);
    }
}

void QuilloGrid::UnfitRowHeights() {
    // Restores the heights at once, while setting unfitRows_ leaves the same work to the next
    // Refresh; the flag is cleared so that it is not done twice.
    QHeaderView* v = view_->verticalHeader();
    for (int r : fittedRows_)
        if (r < v->count())
            v->resizeSection(r, defaultRowHeight_);
    fittedRows_.clear();
    unfitRows_ = false;
}

void QuilloGrid::MergeCells(int col, int row, int colSpan, int rowSpan) {
    if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount())
        return;
    // Cut to the columns there are: a span of 5 from column 4 in a six-column grid becomes 2.
    colSpan = std::clamp(colSpan, 1, colCount_ - col);
    rowSpan = std::max(1, rowSpan);
    // A cell starts at most one merge, so merging it again replaces the earlier span.
    merges_.erase(std::remove_if(merges_.begin(), merges_.end(),
                                 [&](const Merge& m) { return m.col == col && m.row == row; }),
                  merges_.end());
    merges_.push_back({col, row, colSpan, rowSpan});
    if (updating_ > 0) {
        dirty_ = true;
        return;
    }
    ApplySpans();
    view_->horizontalHeader()->viewport()->update();
}

void QuilloGrid::SplitAllCells() {
    merges_.clear();
    view_->clearSpans();
    view_->horizontalHeader()->viewport()->update();
}

void QuilloGrid::SplitDataCells() {
    // Heading merges are kept, unlike in SplitAllCells.
    merges_.erase(std::remove_if(merges_.begin(), merges_.end(),
                                 [&](const Merge& m) { return m.row >= fixedRows_; }),
                  merges_.end());
    Refresh();
}

bool QuilloGrid::IsMergedCell(int col, int row) const {
    // True for the merge's own top-left cell as well as for those it covers.
    for (const auto& m : merges_)
        if (col >= m.col && col < m.col + m.colSpan && row >= m.row && row < m.row + m.rowSpan)
            return true;
    return false;
}

void QuilloGrid::SetHint(int col, int row, const QString& hint) {
    // An empty hint removes the entry instead of storing it, because the heading draws its red
    // corner wherever an entry exists.
    if (hint.isEmpty())
        hints_.remove(Key(col, row));
    else
        hints_.insert(Key(col, row), hint);
}

QString QuilloGrid::Hint(int col, int row) const {
    return hints_.value(Key(col, row));
}

void QuilloGrid::RemoveAllHints() {
    hints_.clear();
}

void QuilloGrid::AddCheckBox(int col, int row, bool checked) {
    if (!HasCell(col, row))
        return;
    checks_.insert(Key(col, row), checked);
    if (const int v = ViewRowOf(row); v >= 0 && updating_ == 0)
        model_->CellChanged(v, col);
}

bool QuilloGrid::HasCheckBox(int col, int row) const {
    return checks_.contains(Key(col, row));
}

bool QuilloGrid::CheckBoxState(int col, int row) const {
    return checks_.value(Key(col, row), 0) != 0;
}

void QuilloGrid::SetCheckBoxState(int col, int row, bool checked) {
    auto it = checks_.find(Key(col, row));
    // Setting a state does not create a check box; a cell without one is left alone.
    if (it == checks_.end())
        return;
    if (checked && IsRadioColumn(col)) {
        // In a radio column, checking one button clears whichever other was set. The loop changes
        // values but adds and removes no entries, so the iterator found above stays valid for the
        // assignment after it.
        for (auto o = checks_.begin(); o != checks_.end(); ++o)
            if (int(o.key() & 0xffffffffu) == col && *o && o.key() != it.key()) {
                *o = 0;
                if (const int v = ViewRowOf(int(o.key() >> 32)); v >= 0 && updating_ == 0)
                    model_->CellChanged(v, col);
            }
    }
    *it = checked;
    if (const int v = ViewRowOf(row); v >= 0 && updating_ == 0)
        model_->CellChanged(v, col);
}

void QuilloGrid::SetRadioColumn(int col, bool radio) {
    if (radio)
        radioCols_.insert(col);
    else
        radioCols_.remove(col);
    view_->viewport()->update();
}

int QuilloGrid::CheckedRow(int col) const {
    int found = -1;
    for (auto it = checks_.constBegin(); it != checks_.constEnd(); ++it)
        if (int(it.key() & 0xffffffffu) == col && *it) {
            const int row = int(it.key() >> 32);
            // A hash has no row order, so all entries are looked at and the lowest checked data
            // row is kept. Boxes in the heading do not count, and with none checked the result is
            // -1.
            if (IsDataRow(row) && (found < 0 || row < found))
                found = row;
        }
    return found;
}

void QuilloGrid::RemoveAllCheckBoxes() {
    checks_.clear();
    view_->viewport()->update();
}

void QuilloGrid::SetColEditable(int col, bool editable) {
    if (col >= 0 && col < colCount_)
        colEditable_[col] = editable;
}

void QuilloGrid::SetEditableTest(std::function<bool(int, int)> test) {
    editableTest_ = std::move(test);
}

bool QuilloGrid::IsCellEditable(int col, int row) const {
    if (!IsDataRow(row) || col < 0 || col >= colCount_)
        return false;
    // When a test is set, it alone decides and the column flags are not consulted. Heading and
    // footer cells are ruled out before it is asked.
    if (editableTest_)
        return editableTest_(col, row);
    return colEditable_[col] != 0;
}

int QuilloGrid::CurrentRow() const {
    return RealRowOfView(view_->currentIndex().row());
}

void QuilloGrid::SetCurrentRow(int row) {
    const int v = ViewRowOf(row);
    if (v < 0)
        return;
    // The current column is kept; with no current cell the first one is used. A hidden row has no
    // view row, so the call leaves the current cell where it was.
    const int col = std::max(0, view_->currentIndex().column());
    view_->setCurrentIndex(model_->index(v, std::min(col, std::max(0, colCount_ - 1))));
}

void QuilloGrid::RegisterPicture(const QString& name, const QPixmap& pixmap) {
    Pictures().insert(name.toLower(), pixmap);
    ++g_pictureGeneration; // documents showing the name lay out again with the picture
}

QPixmap QuilloGrid::RegisteredPicture(const QString& name) {
    return Pictures().value(name.toLower());
}

QString QuilloGrid::ToRichText(const QString& html) {
    // The painter reads P align, A href, IMG src, FONT color, B and BR as they are; tags it does
    // not know (such as IND) are skipped.
    return html;
}

QRect QuilloGrid::CellRect(int col, int row) const {
    const int v = ViewRowOf(row);
    if (v < 0 || col < 0 || col >= colCount_)
        return {};
    const QRect r = view_->visualRect(model_->index(v, col));
    // The view answers in viewport coordinates; the result is in the grid's own, and empty for
    // rows that are hidden or not data.
    return QRect(view_->viewport()->mapTo(this, r.topLeft()), r.size());
}

QString QuilloGrid::AnchorAt(int col, int row, const QPoint& posInCell) const {
    const int v = ViewRowOf(row);
    if (v < 0 || col < 0 || col >= colCount_)
        return {};
    const QModelIndex index = model_->index(v, col);
    QStyleOptionViewItem opt;
    // Rebuilds the option the view would paint the cell with. Font, rectangle and widget all
    // affect the layout, so a difference here would put links in other places than the ones drawn.
    opt.initFrom(view_->viewport());
    opt.widget = view_;
    opt.rect = view_->visualRect(index);
    opt.font = view_->font();
    // The cast relies on the delegate set in the constructor; replacing it with another type would
    // break the lookup.
    auto* delegate = static_cast<GridCellDelegate*>(view_->itemDelegate());
    return delegate->AnchorAt(opt, index, opt.rect.topLeft() + posInCell);
}

void QuilloGrid::SetAnchorHint(std::function<QString(int, int, const QString&)> hint) {
    anchorHint_ = std::move(hint);
}

QString QuilloGrid::AnchorHintAt(int col, int row, const QPoint& posInCell) const {
    if (!anchorHint_)
        return {};
    const QString href = AnchorAt(col, row, posInCell);
    // The callback takes the row before the column, as anchorClicked does, while most methods here
    // take the column first.
    return href.isEmpty() ? QString() : anchorHint_(row, col, href);
}

void QuilloGrid::OnViewClicked(const QModelIndex& index) {
    if (index.isValid())
        emit cellClicked(index.column(), RealRowOfView(index.row()));
}

// Runs from the event filter, before the view handles the release, so anchorClicked comes ahead of
// cellClicked for the same click. A click on a link therefore sends both signals.
void QuilloGrid::HandleRelease(const QPoint& pos) {
    const QModelIndex index = view_->indexAt(pos);
    if (!index.isValid())
        return;
    const int row = RealRowOfView(index.row());
    const QRect r = view_->visualRect(index);
    const QString href = AnchorAt(index.column(), row, pos - r.topLeft());
    if (!href.isEmpty())
        emit anchorClicked(row, index.column(), href);
}

bool QuilloGrid::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == view_->viewport()) {
        if (ev->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(ev);
            if (me->button() == Qt::LeftButton)
                HandleRelease(me->position().toPoint());
        } else if (ev->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(ev);
            const QPoint pos = me->position().toPoint();
            const QModelIndex index = view_->indexAt(pos);
            bool onAnchor = false;
            if (index.isValid()) {
                const QRect r = view_->visualRect(index);
                onAnchor = !AnchorAt(index.column(), RealRowOfView(index.row()), pos - r.topLeft())
                                .isEmpty();
            }
            view_->viewport()->setCursor(onAnchor ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (ev->type() == QEvent::ToolTip) {
            auto* he = static_cast<QHelpEvent*>(ev);
            const QModelIndex index = view_->indexAt(he->pos());
            if (index.isValid()) {
                const QRect r = view_->visualRect(index);
                const QString hint = AnchorHintAt(index.column(), RealRowOfView(index.row()),
                                                  he->pos() - r.topLeft());
                // Without a hint for the link the event goes on to the view, which shows the
                // cell's own hint from the model.
                if (!hint.isEmpty()) {
                    // Given the cell's rectangle, the tip disappears when the pointer leaves the
                    // cell.
                    QToolTip::showText(he->globalPos(), hint, view_->viewport(), r);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(obj, ev);
}

std::vector<QString>& QuilloGrid::DataRow(int dataIndex) {
    auto& own = rows_[dataIndex];
    // The first write to a row copies all its columns from the source, not just the one being
    // changed, because from then on Cell reads the row's own text alone. The shared source itself
    // is not altered.
    if (own.empty()) {
        own.resize(colCount_);
        const int src = srcRow_[dataIndex];
        if (src >= 0 && rowSource_)
            for (int c = 0; c < colCount_; ++c)
                own[c] = rowSource_->Text(c, src);
    }
    return own;
}

} // namespace platform
