/*
 * Opens one editor widget at a time over a grid cell and styles the cells through a delegate
 * wrapped round the view's own. Keys and focus changes arrive in eventFilter; HandleKey offers a
 * key to the screen's hook, then moves, opens or closes. EditCell asks the providers what to open
 * and sets the editor pointers and edited position that PlaceEditor and CloseEditor work from.
 * CloseEditor clears that state before it writes the text and emits editDone, so a handler may
 * open another editor. Positions are real grid rows, while view indexes leave out the fixed rows
 * and need converting.
 */
#include "GridEditors.h"

#include "platform/QuilloGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace platform {

namespace {

// Paints through the grid's own delegate after applying the screen's colours and font.
class StyleDelegate : public QStyledItemDelegate {
public:
    // The provider is held by pointer, so one set later takes effect without a new delegate.
    StyleDelegate(QuilloGrid* grid, QAbstractItemDelegate* base,
                  const GridEditors::StyleProvider* provider)
        : QStyledItemDelegate(grid), grid_(grid), base_(base), provider_(provider) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        GridCellStyle s;
        if (*provider_) {
            // The view's row 0 is the first row below the fixed ones, hence the offset before the
            // visible row is turned into the real row the provider expects.
            const int row = grid_->RealRowOfVisible(index.row() + grid_->FixedRows());
            s = (*provider_)(index.column(), row);
            if (s.background.isValid())
                opt.backgroundBrush = s.background;
            if (s.text.isValid()) {
                opt.palette.setColor(QPalette::Text, s.text);
                if (s.textWhenSelected) {
                    // The mark keeps its colour on a light tint of the selection, where it reads.
                    opt.palette.setColor(QPalette::HighlightedText, s.text);
                    // Mixes one part selection colour with three parts base in each group: a red
                    // of 40 over a base of 255 gives (40 + 765) / 4 = 201. Active and inactive
                    // windows can have different selection colours, so each is mixed from its own.
                    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
                        const QColor h = opt.palette.color(g, QPalette::Highlight);
                        const QColor b = opt.palette.color(g, QPalette::Base);
                        opt.palette.setColor(g, QPalette::Highlight,
                                             QColor((h.red() + 3 * b.red()) / 4,
                                                    (h.green() + 3 * b.green()) / 4,
                                                    (h.blue() + 3 * b.blue()) / 4));
                    }
                }
            }
            opt.font.setItalic(s.italic);
            opt.font.setStrikeOut(s.strikeOut);
        }
        base_->paint(p, opt, index);
        // Drawn after the base delegate, whose background would otherwise cover the lines.
        // QRect::bottom() is the last row inside the cell, so with top 0, height 20 and width 2
        // the bottom line starts at 18 and fills rows 18 and 19.
        if (s.bottomBorder.isValid() || s.leftBorder.isValid()) {
            p->save();
            const QRect r = option.rect;
            const int w = std::max(1, s.borderWidth);
            if (s.bottomBorder.isValid())
                p->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), s.bottomBorder);
            if (s.leftBorder.isValid())
                p->fillRect(QRect(r.left(), r.top(), w, r.height()), s.leftBorder);
            p->restore();
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return base_->sizeHint(option, index);
    }

private:
    QuilloGrid* grid_;
    QAbstractItemDelegate* base_;
    const GridEditors::StyleProvider* provider_;
};

} // namespace

GridEditors::GridEditors(QuilloGrid* grid) : QObject(grid), grid_(grid) {
    QTableView* view = grid_->View();
    // The view's own editing is switched off, so that a key or click does not open a second editor
    // beside the one from EditCell.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->installEventFilter(this);
    // This is tied to the selection model present now: the view needs its model before this object
    // is built, and a later setModel would bring a selection model that is not connected. With no
    // previous cell, both "from" values are -1.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                const int toRow = grid_->RealRowOfVisible(now.row() + grid_->FixedRows());
                const int fromRow = before.isValid()
                                        ? grid_->RealRowOfVisible(before.row() + grid_->FixedRows())
                                        : -1;
                emit cellChanging(before.column(), fromRow, now.column(), toRow);
            });
    // The editor is a child of the grid, not of the scrolled viewport, so it has to be moved
    // whenever scrolling or a column width shifts its cell.
    auto reposition = [this] { PlaceEditor(); };
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, reposition);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, reposition);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, reposition);
}

GridEditors::~GridEditors() = default;

void GridEditors::SetStyleProvider(StyleProvider p) {
    styleProvider_ = std::move(p);
    ApplyStyle();
}

// The delegate is created once and reused. It is set per column and leaves the view-wide delegate
// alone, so its base is the original delegate and not itself.
void GridEditors::ApplyStyle() {
    QTableView* view = grid_->View();
    if (!styleDelegate_)
        styleDelegate_ = new StyleDelegate(grid_, view->itemDelegate(), &styleProvider_);
    for (int c = 0; c < grid_->ColCount(); ++c)
        view->setItemDelegateForColumn(c, styleDelegate_);
    view->viewport()->update();
}

// An invalid current index gives -1.
int GridEditors::CurrentCol() const {
    return grid_->View()->currentIndex().column();
}

int GridEditors::CurrentRow() const {
    return grid_->CurrentRow();
}

// A position outside the data rows or columns is ignored. The row is set first, so the view's
// current index already holds the matching view row and only the column has to be changed.
void GridEditors::SetCurrentCell(int col, int row) {
    if (!grid_->IsDataRow(row) || col < 0 || col >= grid_->ColCount())
        return;
    QTableView* view = grid_->View();
    grid_->SetCurrentRow(row);
    const QModelIndex at = view->model()->index(view->currentIndex().row(), col);
    if (view->currentIndex() != at)
        view->setCurrentIndex(at);
    view->scrollTo(at);
}

// An editor still open is committed first. The current cell moves even when the result is false,
// as for a read-only cell; the row is tested after the commit because editDone handlers run during
// it and may change the grid.
bool GridEditors::EditCell(int col, int row, bool byClick) {
    CloseEditor(true);
    SetCurrentCell(col, row);
    if (!grid_->IsDataRow(row) || !grid_->IsCellEditable(col, row) || !editorProvider_)
        return false;
    const GridEditorChoice choice = editorProvider_(col, row);
    if (choice.kind == GridEditorKind::None)
        return false;
    const QString cell = grid_->Cell(col, row);
    const QString text = editTextProvider_ ? editTextProvider_(col, row, cell) : cell;
    QWidget* parent = grid_;
    line_ = nullptr;
    combo_ = nullptr;
    QWidget* w = nullptr;
    if (choice.kind == GridEditorKind::List) {
        combo_ = new QComboBox(parent);
        combo_->setObjectName(QStringLiteral("gridEditList"));
        combo_->addItems(choice.items);
        // A list starts from the raw cell value, not from the edit text provider. A value missing
        // from the list is put on top, so that closing without a choice keeps it: entries A and B
        // with cell C become C, A, B with C selected.
        combo_->setCurrentIndex(std::max(0, int(choice.items.indexOf(cell))));
        if (!choice.items.contains(cell) && !choice.items.isEmpty() && !cell.isEmpty()) {
            combo_->insertItem(0, cell);
            combo_->setCurrentIndex(0);
        }
        combo_->installEventFilter(this);
        // activated and textEdited fire on user input only, so filling the editor from code, here
        // or through SetEditorText, emits no editChanged.
        connect(combo_, &QComboBox::activated, this, [this, col, row](int) {
            emit editChanged(col, row, combo_ ? combo_->currentText() : QString());
        });
        w = combo_;
    } else {
        // Created without a parent, since the button kind puts it inside a box and the other kinds
        // directly on the grid.
        line_ = new QLineEdit;
        line_->setObjectName(QStringLiteral("gridEdit"));
        line_->setFrame(false);
        if (choice.kind != GridEditorKind::Plain) {
            // A sign typed here belongs to the number, never to the grid.
            if (choice.range.maxAbs > 0 || choice.range.decimals >= 0)
                line_->setValidator(new BoundedNumberValidator(choice.range, line_));
            else
                line_->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[-+]?[0-9]*\\.?[0-9]*")), line_));
            line_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        line_->setText(text);
        line_->installEventFilter(this);
        connect(line_, &QLineEdit::textEdited, this,
                [this, col, row](const QString& t) { emit editChanged(col, row, t); });
        if (choice.kind == GridEditorKind::Button) {
            auto* box = new QWidget(parent);
            box->setObjectName(QStringLiteral("gridEditBox"));
            auto* lay = new QHBoxLayout(box);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->setSpacing(0);
            line_->setParent(box);
            lay->addWidget(line_, 1);
            auto* btn = new QToolButton(box);
            btn->setObjectName(QStringLiteral("gridEditButton"));
            btn->setText(QStringLiteral("..."));
            // A click on the button leaves the focus in the line, so it does not count as leaving
            // the editor.
            btn->setFocusPolicy(Qt::NoFocus);
            lay->addWidget(btn);
            connect(btn, &QToolButton::clicked, this,
                    [this, col, row] { emit buttonClicked(col, row); });
            w = box;
        } else {
            line_->setParent(parent);
            w = line_;
        }
    }
    // The state is set before PlaceEditor, which reads it, and before the focus moves, so that
    // events arriving from then on are matched to this editor.
    editor_ = w;
    editKind_ = choice.kind;
    editCol_ = col;
    editRow_ = row;
    PlaceEditor();
    w->show();
    QWidget* focus = line_ ? static_cast<QWidget*>(line_) : combo_;
    focus->setFocus(Qt::OtherFocusReason);
    if (line_)
        line_->selectAll();
    if (combo_ && byClick)
        QTimer::singleShot(0, combo_, [c = QPointer<QComboBox>(combo_)] {
            if (c)
                c->showPopup();
        });
    return true;
}

void GridEditors::PlaceEditor() {
    if (!editor_)
        return;
    const QRect r = grid_->CellRect(editCol_, editRow_);
    // A cell without a visible rectangle hides the editor but does not itself close it; a later
    // call with a valid rectangle shows it again.
    if (!r.isValid()) {
        editor_->hide();
        return;
    }
    editor_->setGeometry(r);
    editor_->show();
}

QString GridEditors::EditorText() const {
    if (line_)
        return line_->text();
    if (combo_)
        return combo_->currentText();
    return {};
}

void GridEditors::SetEditorText(const QString& text) {
    if (line_)
        line_->setText(text);
    else if (combo_)
        combo_->setCurrentText(text);
}

void GridEditors::CloseEditor(bool commit) {
    if (!editor_ || closing_)
        return;
    // Hiding the widget can move the focus and set off further events. The position and text are
    // copied and the members reset beforehand, so those events find no open editor, and closing_
    // stops a nested call.
    closing_ = true;
    const int col = editCol_, row = editRow_;
    const QString text = EditorText();
    QWidget* w = editor_;
    // Asked before hiding, which takes the focus away. The view gets the focus back only if the
    // editor had it, so a widget the user went to keeps it.
    const bool hadFocus =
        w->isAncestorOf(QApplication::focusWidget()) || w == QApplication::focusWidget();
    editor_ = nullptr;
    line_ = nullptr;
    combo_ = nullptr;
    editKind_ = GridEditorKind::None;
    editCol_ = editRow_ = -1;
    w->hide();
    // Deletion is deferred because this can run inside an event of the widget itself, as when
    // Enter commits.
    w->deleteLater();
    if (hadFocus)
        grid_->View()->setFocus(Qt::OtherFocusReason);
    closing_ = false;
    // The cell is checked again, since it may have gone or become read-only while the editor was
    // open; the text is then dropped without a signal. An unchanged text is not written, yet
    // editDone is still emitted.
    if (commit && grid_->IsDataRow(row) && grid_->IsCellEditable(col, row)) {
        if (grid_->Cell(col, row) != text)
            grid_->SetCell(col, row, text);
        emit editDone(col, row);
    }
}

void GridEditors::Move(int dRow) {
    // Taken before CloseEditor resets the position to -1. Editing row 3 and moving by 1 commits
    // row 3 and opens row 4; if row 4 is no data row, nothing happens and the editor stays open.
    int col = editor_ ? editCol_ : CurrentCol();
    int row = (editor_ ? editRow_ : CurrentRow()) + dRow;
    if (!grid_->IsDataRow(row))
        return;
    CloseEditor(true);
    if (!EditCell(col, row))
        SetCurrentCell(col, row);
}

bool GridEditors::HandleKey(QKeyEvent* ev, bool inEditor) {
    const int col = inEditor ? editCol_ : CurrentCol();
    const int row = inEditor ? editRow_ : CurrentRow();
    // The hook comes before the built-in keys, so it can replace what Enter, Escape or the arrows
    // do.
    if (keyHook_ && keyHook_(col, row, ev, inEditor ? editKind_ : GridEditorKind::None))
        return true;
    switch (ev->key()) {
    case Qt::Key_Escape:
        if (inEditor) {
            CloseEditor(false);
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (inEditor)
            CloseEditor(true);
        else
            EditCell(col, row);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A drop-down list needs the arrows itself to step through its entries.
        if (inEditor && editKind_ == GridEditorKind::List)
            return false;
        Move(ev->key() == Qt::Key_Up ? -1 : 1);
        return true;
    default:
        break;
    }
    if (!inEditor && !ev->text().isEmpty() && ev->text().at(0).isPrint() &&
        !(ev->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Editing is always on: a typed character opens the editor with it.
        if (EditCell(col, row) && line_) {
            // The typed character replaces the old text. The copied key passes through eventFilter
            // again, so the hook sees it a second time, now with the editor's kind, and the
            // validator can still refuse it.
            line_->setText(QString());
            QKeyEvent copy(ev->type(), ev->key(), ev->modifiers(), ev->text());
            QApplication::sendEvent(line_, &copy);
        }
        // The key is swallowed even when no editor opened, which keeps the view from using it for
        // its keyboard search.
        return true;
    }
    return false;
}

bool GridEditors::eventFilter(QObject* obj, QEvent* ev) {
    const bool inEditor = editor_ && (obj == line_ || obj == combo_);
    if (ev->type() == QEvent::KeyPress && (inEditor || obj == grid_->View()))
        return HandleKey(static_cast<QKeyEvent*>(ev), inEditor);
    if (inEditor && ev->type() == QEvent::FocusOut) {
        auto* fe = static_cast<QFocusEvent*>(ev);
        if (fe->reason() != Qt::PopupFocusReason) {
            // The new focus is looked up only after the event loop has settled it. Comparing with
            // editor_ keeps a check queued for an earlier editor from closing a newer one, and
            // focus inside the editor's own box does not count as leaving.
            QTimer::singleShot(0, this, [this, e = QPointer<QWidget>(editor_)] {
                if (!e || e != editor_)
                    return;
                QWidget* f = QApplication::focusWidget();
                if (f && (f == e || e->isAncestorOf(f)))
                    return;
                if (!f || !QApplication::activePopupWidget())
                    CloseEditor(true);
            });
        }
    }
    return QObject::eventFilter(obj, ev);
}

} // namespace platform
