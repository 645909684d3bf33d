/*
 * Shows a drop-down of partners or commodities under a field and filters it as the user types.
 * ShowTipForEdit and ShowTipForGrid create the box on first need, place it and pass the text to
 * UpdateGridData, which loads the list of that kind once and gives the model the indexes of the
 * matching rows. TipBoxKey forwards keys to KeyToMove, and Pick returns the chosen row through the
 * edit, the callback or both. The last text and kind are remembered between calls so that longer
 * texts search less, and an idle timer closes the box.
 */
#include "UFTipBox.h"

#include "core/gateway/UServiceOps.h"
#include "platform/QuilloGrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace core {

namespace {

// A missing or null member gives an empty text. A value that is not a string gives its JSON form,
// so the id 12 and the id "12" both read as 12.
QString Text(const nlohmann::ordered_json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

const QColor kBand(0x34, 0x7B, 0xB6);

} // namespace

// The count is at least 1, which the wrapping in KeyToMove relies on: without matches n is 1 and
// both arrows land on row 0. A valid parent has no children because the list is flat.
int TipMatchModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(1, int(matches_.size()));
}

QVariant TipMatchModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    const TipRow* r = Row(index.row());
    return r ? QVariant(r->code + QLatin1Char(' ') + r->display) : QVariant(QString());
}

// The model borrows rows and stores indexes into it, so the vector must outlive its use here. The
// reset also drops the view's current row, which the caller has to set again.
void TipMatchModel::SetMatches(const std::vector<TipRow>* rows, std::vector<int> matches) {
    beginResetModel();
    rows_ = rows;
    matches_ = std::move(matches);
    endResetModel();
}

// Only i is checked, not the index stored in matches_. New matches must therefore be set whenever
// the list behind them is reloaded, as LoadRows does.
const TipRow* TipMatchModel::Row(int i) const {
    if (!rows_ || i < 0 || i >= int(matches_.size()))
        return nullptr;
    return &(*rows_)[matches_[i]];
}

TFFTipBox::TFFTipBox(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("TFFTipBox"));
    resize(300, 469);
    setFrameShape(QFrame::Box);
    APNL_Tip = new QFrame(this);
    APNL_Tip->setObjectName(QStringLiteral("APNL_Tip"));
    SHD_Tip = new QLabel(QStringLiteral("——> 商品信息 <——"), APNL_Tip);
    SHD_Tip->setObjectName(QStringLiteral("SHD_Tip"));
    SHD_Tip->setAlignment(Qt::AlignCenter);
    SHD_Tip->setAutoFillBackground(true);
    ASG_Tip = new QListView(APNL_Tip);
    ASG_Tip->setObjectName(QStringLiteral("ASG_Tip"));
    ASG_Tip->setUniformItemSizes(true);
    ASG_Tip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ASG_Tip->setSelectionMode(QAbstractItemView::SingleSelection);
    ASG_Tip->setStyleSheet(QStringLiteral("QListView::item { height: 30px; }"));
    ASG_Tip->setModel(&model_);
    SHD_TipL = new QFrame(APNL_Tip);
    SHD_TipL->setObjectName(QStringLiteral("SHD_TipL"));
    SHD_TipL->setAutoFillBackground(true);
    tmr1 = new QTimer(this);
    tmr1->setInterval(5000);
    tmr1->setSingleShot(true);
    connect(tmr1, &QTimer::timeout, this, [this] {
        tmr1->stop();
        closeTip();
    });
    // Pick reads the current row, so the clicked row is made current before the click is handled
    // as Enter.
    connect(ASG_Tip, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        ASG_Tip->setCurrentIndex(i);
        KeyToMove(13);
    });
    // An explicit hide keeps Qt from showing this child together with its owner.
    hide();
}

// Works from the current size, so it must run after each resize. With a 1 px border, 300 x 469
// gives a panel of 298 x 467: caption 24 px, list 440 px, and the bottom strip at y = 464.
void TFFTipBox::LayoutBox() {
    const int border = frameWidth();
    APNL_Tip->setGeometry(border, border, width() - 2 * border, height() - 2 * border);
    const int w = APNL_Tip->width();
    SHD_Tip->setGeometry(0, 0, w, 24);
    SHD_Tip->setText(ACaption);
    QPalette pal = SHD_Tip->palette();
    pal.setColor(QPalette::Window, kBand);
    pal.setColor(QPalette::WindowText, Qt::white);
    SHD_Tip->setPalette(pal);
    SHD_TipL->setPalette(pal);
    ASG_Tip->setGeometry(0, 24, w, APNL_Tip->height() - 24 - 3);
    SHD_TipL->setGeometry(0, APNL_Tip->height() - 3, w, 3);
}

// Parsing reports errors by a discarded value instead of an exception. A text that is no array
// returns false before the old list is touched; array entries that are no objects are skipped.
bool TFFTipBox::LoadRows(TTipType tipType, const QString& arrayText) {
    const auto parsed = nlohmann::ordered_json::parse(arrayText.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return false;
    std::vector<TipRow>& list = lists_[tipType];
    list.clear();
    list.reserve(parsed.size());
    for (const auto& r : parsed) {
        if (!r.is_object())
            continue;
        TipRow row;
        row.code = Text(r, "s_Code");
        row.name = Text(r, "s_Name");
        row.py = Text(r, "s_Py");
        row.id = Text(r, "c_cmmid");
        // An empty c_PID, "0" or the row's own id keeps the plain name. With c_cmmid 7, c_PID 3,
        // s_Name Pen and c_PrVal Red the display is Pen[Red].
        const QString pid = Text(r, "c_PID");
        // A commodity variant reads as name[property values].
        row.display = (!pid.isEmpty() && pid != QLatin1String("0") && pid != row.id)
                          ? row.name + QLatin1Char('[') + Text(r, "c_PrVal") + QLatin1Char(']')
                          : row.name;
        // Code, initials and name upper-cased in one text: one search per row and key. The
        // separator never occurs in typed text, so no match spans two fields.
        row.hayU = row.code.toUpper() + QChar(1) + row.py.toUpper() + QChar(1) + row.name.toUpper();
        if (row.display != row.name)
            row.variant = row.display;
        list.push_back(std::move(row));
    }
    loaded_[tipType] = true;
    model_.SetMatches(&list, {});
    // The old matches are gone, so the next filter has to search the whole new list.
    filtered_ = false;
    return true;
}

// fetches_ counts attempts, failed ones included. Only LoadRows sets loaded_, so an answer that
// cannot be parsed is fetched again just like a failed call.
bool TFFTipBox::EnsureList(TTipType tipType) {
    if (loaded_[tipType])
        return true;
    ++fetches_;
    std::string answer;
    bool ok = false;
    switch (tipType) {
    case ttSupp:
        ok = GetSuppJsonSupp(answer);
        break;
    case ttCust:
        ok = GetSuppJsonCust(answer);
        break;
    case ttAll:
        ok = GetSuppJsonAll(answer);
        break;
    case ttCmmdt:
        ok = GetSuppJsonCmmdt(answer);
        break;
    }
    // A failed fetch leaves the list unloaded, so the next key tries again.
    return ok && LoadRows(tipType, QString::fromStdString(answer));
}

// Typing "a" and then "ab" tests only the matches of "a". Going back to "a", or changing the kind,
// scans the full list, since the new text no longer extends the last one. The early return leaves
// lastText_ at the text that was last searched.
void TFFTipBox::UpdateGridData(const QString& text, TTipType tipType) {
    // Nothing matched the text before and this one extends it: it cannot match more. A box
    // that has not filtered yet (a pasted text) always searches.
    if (text.size() > 1 && filtered_ && model_.FirstEmpty() && tipType == lastType_ &&
        text.startsWith(lastText_))
        return;
    // closeTip keeps the box open while its list has the focus; the extra hide closes it in that
    // case too.
    if (!EnsureList(tipType)) {
        closeTip();
        hide();
        return;
    }
    const QString up = text.toUpper();
    const std::vector<TipRow>& list = lists_[tipType];
    // The variant text is compared as typed, with case, and lets a text such as Pen[Re match
    // across the name and the bracket, which hayU does not hold.
    auto hit = [&](const TipRow& r) {
        return r.hayU.contains(up) || (!r.variant.isEmpty() && r.variant.contains(text));
    };
    std::vector<int> matches;
    // A text that extends the last one can only keep some of its matches.
    if (filtered_ && tipType == lastType_ && !lastText_.isEmpty() && text.startsWith(lastText_)) {
        for (int i : model_.Matches())
            if (hit(list[i]))
                matches.push_back(i);
    } else {
        for (int i = 0; i < int(list.size()); ++i)
            if (hit(list[i]))
                matches.push_back(i);
    }
    model_.SetMatches(&list, std::move(matches));
    // With the first row current, Enter takes the top match at once. Without matches the empty row
    // becomes current.
    ASG_Tip->setCurrentIndex(model_.index(0, 0));
    filtered_ = true;
    lastText_ = text;
    lastType_ = tipType;
}

QString TFFTipBox::MatchText(int i) const {
    const TipRow* r = model_.Row(i);
    return r ? r->code + QLatin1Char(' ') + r->display : QString();
}
QString TFFTipBox::MatchName(int i) const {
    const TipRow* r = model_.Row(i);
    return r ? r->display : QString();
}
QString TFFTipBox::MatchId(int i) const {
    const TipRow* r = model_.Row(i);
    return r ? r->id : QString();
}
int TFFTipBox::CurrentIndex() const {
    return ASG_Tip->currentIndex().isValid() ? ASG_Tip->currentIndex().row() : -1;
}

// The empty row is a valid pick: it clears the edit, sets its Tag to 0 and passes "" to the
// callback. The callback must not delete the box, which is still used after it returns.
void TFFTipBox::Pick() {
    const int i = CurrentIndex();
    if (i < 0)
        return;
    const QString id = MatchId(i);
    if (IsEditOrGrid && AEdit) {
        AEdit->setText(MatchName(i));
        AEdit->setProperty("Tag", id.toInt());
        AEdit->setCursorPosition(AEdit->text().size());
    }
    if (AReturnTipFun)
        AReturnTipFun(id);
    hide();
    tmr1->stop();
}

// Keys are Windows virtual key numbers, not Qt::Key values: 9 Tab, 13 Enter, 32 Space, 38 Up, 40
// Down. A hidden box ignores them, and any other key only restarts the timer.
void TFFTipBox::KeyToMove(int key) {
    if (!isVisible())
        return;
    tmr1->start();
    const int n = model_.rowCount();
    const int cur = CurrentIndex();
    switch (key) {
    case 9:
    case 13:
    case 32:
        Pick();
        break;
    case 38:
        // With 3 rows, Up from row 0 or from no row goes to row 2; Down from row 2 goes to row 0.
        ASG_Tip->setCurrentIndex(model_.index(cur <= 0 ? n - 1 : cur - 1, 0));
        break;
    case 40:
        ASG_Tip->setCurrentIndex(model_.index(cur < 0 || cur >= n - 1 ? 0 : cur + 1, 0));
        break;
    default:
        break;
    }
}

void TFFTipBox::closeTip() {
    tmr1->stop();
    // Moving the focus into the list must not close it.
    if (!ASG_Tip->hasFocus())
        hide();
}

namespace {
// The pointer belongs to the caller, but the owner is the Qt parent and deletes the box, so the
// pointer must not be used after the owner is gone.
TFFTipBox* EnsureBox(TFFTipBox*& box, QWidget* owner, const QString& caption) {
    if (!box) {
        box = new TFFTipBox(owner);
        box->AFrame = owner;
        box->ACaption = caption;
    }
    return box;
}
} // namespace

void ShowTipForEdit(TFFTipBox*& box, QWidget* owner, QLineEdit* edit, TTipType tipType, int key,
                    const QString& caption, TReturnTipFun fn) {
    // Esc closes the box (the edit's key-down handling): its key-up must not open it again.
    if (!edit || !owner || key == 13 || key == 38 || key == 40 || key == Qt::Key_Escape)
        return;
    // Has to be read before EnsureBox, which leaves box non-null.
    const bool isNew = !box;
    EnsureBox(box, owner, caption);
    // An open box is only refiltered; its place, edit and callback stay those it was opened with.
    if (!isNew && box->isVisible()) {
        if (edit->text().isEmpty())
            box->hide();
        else
            box->UpdateGridData(edit->text(), tipType);
        return;
    }
    // An edited name is never paired with the id picked before.
    edit->setProperty("Tag", 0);
    if (edit->text().isEmpty()) {
        box->hide();
        return;
    }
    const QPoint at = edit->mapTo(owner, QPoint(0, 0));
    box->resize(std::max(edit->width(), 300), box->height());
    box->move(at.x() - 1, at.y() + edit->height() + 1);
    box->ACaption = caption;
    box->LayoutBox();
    box->AReturnTipFun = std::move(fn);
    box->AEdit = edit;
    box->IsEditOrGrid = true;
    // Shown before filtering, because UpdateGridData hides the box again when the list cannot be
    // loaded.
    box->show();
    box->raise();
    box->UpdateGridData(edit->text(), tipType);
    box->tmr1->start();
}

void ShowTipForGrid(TFFTipBox*& box, QWidget* owner, platform::QuilloGrid* grid, int col, int row,
                    const QString& text, TTipType tipType, const QString& caption,
                    TReturnTipFun fn) {
    if (!grid || !owner)
        return;
    EnsureBox(box, owner, caption);
    // The stored id is cleared before the empty check, so changed or erased text does not stay
    // paired with an earlier id.
    grid->SetCell(grid->ColCount() - 2, row, QString());
    if (text.isEmpty()) {
        box->hide();
        return;
    }
    box->resize(std::max(grid->ColWidth(col), 300), box->height());
    // Makes Pick leave AEdit alone; in a grid the callback is the only way the choice gets back.
    box->IsEditOrGrid = false;
    box->ACaption = caption;
    box->LayoutBox();
    // A cell without a valid rectangle puts the box at the grid's top left corner.
    const QRect cell = grid->CellRect(col, row);
    const QPoint at = grid->mapTo(owner, cell.isValid() ? cell.bottomLeft() : QPoint(0, 0));
    box->move(at.x() - 1, at.y() + 2);
    box->AReturnTipFun = std::move(fn);
    box->show();
    box->raise();
    box->UpdateGridData(text, tipType);
    box->tmr1->start();
}

void CloseTipBox(TFFTipBox* box) {
    if (box && box->isVisible())
        box->closeTip();
}

// The box is created on demand, so keys may arrive while the pointer is still null.
void TipBoxKey(TFFTipBox* box, int key) {
    if (box)
        box->KeyToMove(key);
}

} // namespace core
