/*
 * Shared behaviour for screen frames built around a QuilloGrid and a set of input widgets. A JSON
 * column definition is laid out as grid columns, and the cell helpers then reach those columns by
 * field name through the index made from it. Paging works in two steps: GetGridPageNum cuts the
 * visible rows into page ranges, and SetGridPage hides the rows outside one of them, so the count
 * has to be redone whenever the rows change. Inputs and memos registered with the frame send their
 * events through eventFilter, which drives Enter-key movement and the memo placeholder. Print
 * parameters gather in one JSON object.
 */
#include "TFFBase.h"

#include "GridLayoutSettings.h"

#include <core/cache/TSQLiteDB.h>
#include <core/dialogs/TFHelpDlg.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/UPublicFun.h>
#include <wire/Json.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>

namespace workspace {

namespace {

// Accepts ASCII digits alone, so a sign, a blank or a decimal point fails. Callers still have to
// expect 0 from toInt when the number is too large.
bool AllDigits(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Text counts as true just for the exact strings "1" and "true"; null, arrays and objects are
// false.
bool JsonFlag(const Json& v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_string())
        return v == "1" || v == "true";
    return false;
}

// Text must be a whole integer after trimming: " 12 " gives 12, while "12.5" gives the fallback.
// Booleans and null give the fallback too.
int JsonInt(const Json& v, int fallback) {
    if (v.is_number())
        return v.get<int>();
    if (v.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v.get<std::string>()).trimmed().toInt(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

QString Json2Q(const Json& v) {
    return QString::fromStdString(wire::ValueText(v));
}

std::string SessionText(const char* section, const char* key) {
    return core::SessionHost().GetUserDataStr(section, key);
}

// Dynamic property set on a memo while the text in it is the placeholder. The flag decides, not
// the text, so a note that happens to equal the placeholder still counts as a note.
const char* kMemoState = "quilloPlaceholder";

} // namespace

TFFBase::TFFBase(QWidget* parent) : QFrame(parent) {}

TFFBase::~TFFBase() = default;

// metaObject is virtual, so a derived frame with its own Q_OBJECT reports its own name. The
// namespace is cut off: "workspace::TFFBase" becomes "TFFBase". The result is part of the key for
// stored column widths, so renaming a frame class loses its saved widths.
QString TFFBase::ClassName() const {
    QString name = QString::fromLatin1(metaObject()->className());
    const int i = name.lastIndexOf(QLatin1String("::"));
    return i >= 0 ? name.mid(i + 2) : name;
}

// ---- cells by field name ----

int TFFBase::GetColIdxB(QuilloGrid*, const QString& fildNm) const {
    // Once the index is an object it alone decides; a name absent from it gives -1 without trying
    // the scan below. Its keys are upper case, which makes the lookup case-insensitive.
    if (dataCol_H_Idx.is_object()) {
        auto it = dataCol_H_Idx.find(fildNm.toUpper().toStdString());
        return it != dataCol_H_Idx.end() ? JsonInt(*it, -1) : -1;
    }
    if (dataCol_H.is_object() && dataCol_H.contains("ColH") && dataCol_H["ColH"].is_array()) {
        for (const Json& e : dataCol_H["ColH"])
            if (e.is_object() &&
                Json2Q(e.value("field", Json())).compare(fildNm, Qt::CaseInsensitive) == 0)
                return JsonInt(e.value("ColIdx", Json()), -1);
    }
    return -1;
}

// An unknown field or a null grid reads as an empty string, the same result as an empty cell.
QString TFFBase::GetCellsB(QuilloGrid* grid, const QString& tName, int iRow) const {
    const int c = GetColIdxB(grid, tName);
    return c < 0 || !grid ? QString() : grid->Cell(c, iRow);
}

// Writing to an unknown field does nothing and reports nothing.
void TFFBase::SetCellsB(QuilloGrid* grid, const QString& tName, int iRow, const QString& value) {
    const int c = GetColIdxB(grid, tName);
    if (c >= 0 && grid)
        grid->SetCell(c, iRow, value);
}

bool TFFBase::ISCellsEditB(QuilloGrid* grid, const QString& tName, int iRow) const {
    const int c = GetColIdxB(grid, tName);
    return c >= 0 && grid && grid->IsCellEditable(c, iRow);
}

// Unknown names stay in the result as -1, so its positions match the names in the list. "A, B"
// works because the names are trimmed.
TColArr TFFBase::GetColsB(QuilloGrid* grid, const QString& colNameList) const {
    TColArr cols;
    for (const QString& name : colNameList.split(QLatin1Char(',')))
        cols.push_back(GetColIdxB(grid, name.trimmed()));
    return cols;
}

// Despite its name, sColCpt is looked up as a field name, not as a heading. The return value is
// the column index, or -1 if the field is unknown.
int TFFBase::SetColShow(QuilloGrid* grid, const QString& sColCpt, bool isShow) {
    const int c = GetColIdxB(grid, sColCpt);
    if (c >= 0 && grid)
        grid->SetColHidden(c, !isShow);
    return c;
}

// ---- grid layout ----

void TFFBase::ClearGridB(QuilloGrid* grid, Json& colH, Json& colHIdx, int sumTextCol) {
    if (!grid)
        return;
    grid->BeginUpdate();
    grid->CloseEditor();
    // Items split as a delimited text: commas and blanks both separate them.
    QStringList saved;
    // An empty item keeps its place as an empty string, so later widths stay with their columns:
    // "40,,80 90" gives 40, empty, 80, 90, and column 1 then takes its width from the definition.
    for (const QString& item : ReadColW_B(grid).split(QLatin1Char(','))) {
        const QStringList parts =
            item.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            saved << QString();
        else
            saved << parts;
    }
    grid->UnhideAllColumns();
    grid->RemoveAllHints();
    grid->SplitAllCells();
    grid->ClearAll();
    // Without a usable "ColH" array the grid stays cleared and colHIdx keeps its former content.
    // EndUpdate must still pair with BeginUpdate on this early exit.
    if (!colH.is_object() || !colH.contains("ColH") || !colH["ColH"].is_array()) {
        grid->EndUpdate();
        return;
    }
    colHIdx = Json::object();
    Json& cols = colH["ColH"];
    const int n = int(cols.size());
    grid->SetColCount(n);
    // The titles go into the lowest heading row; the value is -1 when the grid has no fixed rows.
    const int titleRow = grid->FixedRows() - 1;
    // Leaves one blank data row, plus the footer row if it is shown. With one heading row and a
    // footer that makes 3 rows, the shape SetGridEmptyState_ checks for.
    grid->SetRowCount(grid->FixedRows() + 1 + (grid->FloatingFooterVisible() ? 1 : 0));
    QStringList fields;
    for (int i = 0; i < n; ++i)
        fields << (cols[i].is_object() ? Json2Q(cols[i].value("field", Json())) : QString());
    grid->SetFieldNames(fields);
    // Running from right to left makes the leftmost column win when a field name occurs twice: for
    // A, B, A the index of A is first 2 and then overwritten with 0.
    for (int i = n - 1; i >= 0; --i) {
        Json& e = cols[i];
        if (!e.is_object())
            e = Json::object();
        // With a single heading row, the title of column 0 is not written.
        if (titleRow >= 0 && (i > 0 || grid->FixedRows() >= 2))
            grid->SetCell(i, titleRow, Json2Q(e.value("title", Json())));
        // A saved width wins over the definition. Missing, non-numeric, zero or overflowing saved
        // values fall through to "width", and to 100 if that is absent or not a number.
        int width = 0;
        if (i < saved.size() && AllDigits(saved[i]))
            width = saved[i].toInt();
        if (width <= 0)
            width = e.contains("width") ? JsonInt(e["width"], 100) : 100;
        grid->SetColWidth(i, width);
        const QString align = Json2Q(e.value("align", Json())).toLower();
        grid->SetColAlignment(i, align == QLatin1String("right")    ? Qt::AlignRight
                                 : align == QLatin1String("center") ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft);
        // Stored in the definition as well, because the scan in GetColIdxB reads "ColIdx" when no
        // index object exists.
        e["ColIdx"] = i;
        colHIdx[fields[i].toUpper().toStdString()] = i;
        grid->SetColHidden(i, e.contains("ishide") && JsonFlag(e["ishide"]));
    }
    if (grid->FloatingFooterVisible())
        grid->SetCell(sumTextCol, grid->RowCount() - 1, QStringLiteral("合计"));
    grid->EndUpdate();
    grid->SetCurrentRow(grid->FirstDataRow());
    if (grid->RowCount() > grid->FixedRows())
        grid->FitRowHeight(grid->FirstDataRow());
}

// Keeps columns, widths and headings, unlike ClearGridB. Rows hidden by SetGridPage are shown
// again.
void TFFBase::RecoveryGrid(QuilloGrid* grid) {
    if (!grid)
        return;
    grid->BeginUpdate();
    grid->UnhideAllRows();
    grid->ClearNormalCells();
    // The empty-list notice spans its row; left merged, it would hide the first row filled.
    grid->SplitDataCells();
    grid->EndUpdate();
}

void TFFBase::SetGridEmptyState_(QuilloGrid* grid, const QString& emptyStr) {
    if (!grid)
        return;
    // The notice is written just when the grid holds exactly one data row: FixedRows + 1 rows, or
    // FixedRows + 2 with the footer.
    const int wanted = grid->FloatingFooterVisible() ? 3 : 2;
    if (grid->RowCount() != grid->FixedRows() + wanted - 1)
        return;
    const int row = grid->FirstDataRow();
    QString joined;
    // Column 0 is left out of the test, so a value there does not keep the notice away.
    for (int c = 1; c < grid->ColCount(); ++c)
        joined += grid->Cell(c, row);
    if (!joined.trimmed().isEmpty() || grid->ColCount() < 3)
        return;
    // The span starts at column 1 and stops before the last column: with 8 columns it covers 1 to
    // 6. The check for fewer than 3 columns above keeps the span at one column or more.
    grid->MergeCells(1, row, grid->ColCount() - 2, 1);
    grid->SetCell(
        1, row,
        emptyStr.isEmpty()
            ? QStringLiteral("请选择或输入查询条件，点击“查询”按钮来获得您想要的数据！！！")
            : emptyStr);
}

// Looks for a filled cell the user can edit, from column 2 on. Text in read-only cells, or in
// columns 0 and 1, does not count as data.
bool TFFBase::CheckGridIsData(QuilloGrid* grid) const {
    if (!grid)
        return false;
    for (int r = grid->FirstDataRow(); r <= grid->LastDataRow(); ++r)
        for (int c = 2; c < grid->ColCount(); ++c)
            if (grid->IsCellEditable(c, r) && !grid->Cell(c, r).isEmpty())
                return true;
    return false;
}

// On Enter, opens the editor in column fCol of the first row where that column is empty. If no
// such row is found, it goes to the first data row. The search ends at RowCount - 2, leaving out
// the last row.
void TFFBase::SetFocusToGridBase(QuilloGrid* grid, QChar& key, int fCol) {
    if (!grid || key != QChar(13))
        return;
    int row = grid->FirstDataRow();
    if (grid->RowCount() >= 3) {
        for (int r = grid->FirstDataRow(); r <= grid->RowCount() - 2; ++r)
            if (grid->Cell(fCol, r).isEmpty()) {
                row = r;
                break;
            }
    }
    grid->SetCurrentRow(row);
    grid->setFocus();
    const QModelIndex idx = grid->View()->model()->index(grid->View()->currentIndex().row(), fCol);
    if (idx.isValid()) {
        grid->View()->setCurrentIndex(idx);
        grid->View()->edit(idx);
    }
}

QString TFFBase::ReadColW_B(QuilloGrid* grid) const {
    if (!grid)
        return {};
    return GridLayoutSettings::ReadText(
        GridLayoutSettings::ColWKey(ClassName(), grid->objectName(), grid->Tag()));
}

// Saves widths as comma-separated text under the key that ReadColW_B reads, for ClearGridB to
// apply at the next layout. Columns hidden before the call are visible afterwards.
void TFFBase::WriteColW_NB() {
    for (QuilloGrid* grid : findChildren<QuilloGrid*>()) {
        grid->BeginUpdate();
        grid->UnhideAllColumns();
        GridLayoutSettings::Write(
            GridLayoutSettings::ColWKey(ClassName(), grid->objectName(), grid->Tag()),
            GetColWidthStrB(grid, 0, grid->ColCount() - 1, 0));
        grid->EndUpdate();
    }
}

// Columns sCol to eCol are both included. A tCol above 0 adds that column's width at the end, and
// 0 adds nothing. The grid is changed by the call, since its hidden columns are shown first.
QString TFFBase::GetColWidthStrB(QuilloGrid* grid, int sCol, int eCol, int tCol) const {
    if (!grid)
        return {};
    grid->UnhideAllColumns();
    QStringList widths;
    for (int c = sCol; c <= eCol; ++c)
        widths << QString::number(grid->ColWidth(c));
    QString s = widths.join(QLatin1Char(','));
    if (tCol > 0)
        s += QLatin1Char(',') + QString::number(grid->ColWidth(tCol));
    return s;
}

// ---- paging ----

void TFFBase::GetGridPageNum(QuilloGrid* grid, int n) {
    if (!grid)
        return;
    // A page size below 1 would divide by zero: such a grid is one page.
    qMaxRow = grid->RowCount() - 1;
    // Rows hidden by an earlier page must be visible again before counting, or they would be
    // missing from the total.
    grid->UnhideAllRows();
    const int fixed = grid->FixedRows();
    qGridRowCount = grid->VisibleRowCount() - fixed - (grid->FloatingFooterVisible() ? 1 : 0);
    if (n < 1)
        n = std::max(1, qGridRowCount);
    // Rounds up: 25 rows at 10 a page give 2 full pages and one more, so 3. With no data rows
    // there are 0 pages and SetGridPage does nothing.
    qPageNum = qGridRowCount / n + (qGridRowCount % n ? 1 : 0);
    qPageSERow.assign(qPageNum, {});
    // A position past the last visible row comes back negative and is taken as the last row, which
    // closes the final page.
    auto realOr = [&](int visible) {
        const int r = grid->RealRowOfVisible(visible);
        return r < 0 ? qMaxRow : r;
    };
    for (int i = 0; i < qPageNum; ++i) {
        qPageSERow[i].BeginRow = realOr(n * i + fixed);
        // EndRow is the first row of the following page, not the last row of this one. With one
        // heading row, 25 data rows and 10 a page, page 1 is 1 to 11, page 2 is 11 to 21 and page
        // 3 begins at 21.
        qPageSERow[i].EndRow = std::min(qMaxRow, realOr(n * (i + 1) + fixed));
    }
}

// aPageIdx counts from 1, while qPageIdx is kept from 0. Relies on the ranges from the last
// GetGridPageNum. In the 25-row example, page 2 hides rows 1 to 10 and 21 to 25 and leaves 11 to
// 20. A page number out of range changes nothing.
void TFFBase::SetGridPage(QuilloGrid* grid, int aPageIdx, int aRow) {
    if (!grid || aPageIdx < 1 || aPageIdx > qPageNum)
        return;
    const TGridPageR& page = qPageSERow[aPageIdx - 1];
    grid->BeginUpdate();
    grid->UnhideAllRows();
    if (aPageIdx != 1)
        grid->SetRowsHidden(grid->FirstDataRow(), page.BeginRow - 1, true);
    if (aPageIdx != qPageNum)
        grid->SetRowsHidden(page.EndRow, qMaxRow, true);
    grid->EndUpdate();
    // aRow counts the rows on screen, heading rows included.
    grid->SetCurrentRow(grid->RealRowOfVisible(aRow + grid->FixedRows() - 1));
    qPageIdx = aPageIdx - 1;
}

// Handles the links made by GetPageStrList: "P:3" opens page 3 with its first row current. A
// number too large for int converts to 0, which SetGridPage rejects.
void TFFBase::SetPageIdxClick(QuilloGrid* grid, const QString& anchor) {
    const int colon = anchor.indexOf(QLatin1Char(':'));
    if (colon < 0 || anchor.left(colon) != QLatin1String("P"))
        return;
    const QString num = anchor.mid(colon + 1);
    if (!AllDigits(num))
        return;
    SetGridPage(grid, num.toInt(), 1);
}

QString TFFBase::GetPageNumStr() const {
    return QStringLiteral("<IND x=\"10\">每页显示             行，共<FONT color=\"#0000FF\">") +
           QString::number(qGridRowCount) +
           QStringLiteral("</FONT>条数据，第 <FONT color=\"#0000FF\">") +
           QString::number(qPageIdx + 1) + QLatin1Char('/') + QString::number(qPageNum) +
           QStringLiteral("</FONT>  页");
}

// The links carry "P:" and a page number counted from 1, the form SetPageIdxClick parses. First
// and previous are plain text on page 1, next and last on the final page.
QString TFFBase::GetPageStrList() const {
    const int current = qPageIdx + 1;
    const QString gap = QStringLiteral("  ");
    QString back = current <= 1
                       ? QStringLiteral(" 首页  上一页")
                       : QStringLiteral("<A href=\"P:1\">首页</A>  <A href=\"P:") +
                             QString::number(current - 1) + QStringLiteral("\">上一页</A>");
    QString forward = current >= qPageNum
                          ? QStringLiteral("下一页  尾页")
                          : QStringLiteral("<A href=\"P:") + QString::number(current + 1) +
                                QStringLiteral("\">下一页</A>  <A href=\"P:") +
                                QString::number(qPageNum) + QStringLiteral("\">尾页</A>");
    auto piece = [&](int n) {
        if (n == current)
            return QStringLiteral("   ") + QString::number(n);
        return QStringLiteral("   <A href=\"P:") + QString::number(n) + QStringLiteral("\">") +
               QString::number(n) + QStringLiteral("</A>");
    };
    QString numbers;
    int entries = 0;
    // Up to three pages before the current one, then the current one itself.
    for (int n = current - 3; n <= current; ++n)
        if (n >= 1) {
            numbers += piece(n);
            ++entries;
        }
    numbers = numbers.trimmed();
    // entries also grows for pages past the end, so the loop finishes. Page 5 of 20 lists 2 to 8,
    // page 1 lists 1 to 7, and page 19 lists 16 to 20.
    for (int k = 1; entries < 7; ++k, ++entries)
        if (current + k <= qPageNum)
            numbers += piece(current + k);
    numbers = numbers.trimmed();
    return QStringLiteral("<P align=\"right\">") + gap + back + gap + numbers + gap + forward +
           gap + QStringLiteral("</P>");
}

// Estimates how many data rows fit: a height of 400 with rows of 25 gives 16 - 1 = 15, or 14 when
// the visible columns are wider than the grid and need sideways scrolling. A very low grid can
// give less than 1, which GetGridPageNum treats as a single page.
int TFFBase::GetGridSizeToRowNum(QuilloGrid* grid) const {
    if (!grid)
        return 0;
    int n = grid->height() / std::max(1, grid->DefaultRowHeight()) - 1;
    int total = 0;
    for (int c = 0; c < grid->ColCount(); ++c)
        total += grid->IsColHidden(c) ? 0 : grid->ColWidth(c);
    if (total > grid->width())
        --n;
    return n;
}

// ---- query-condition pairs ----

namespace {
// Finds the caption through the buddy link, searching the whole window, so the label need not
// share a parent with the control. Without a buddy label the caption is empty.
QString LabelOf(const QWidget* control) {
    if (!control || !control->window())
        return {};
    for (const QLabel* label : control->window()->findChildren<QLabel*>())
        if (label->buddy() == control)
            return label->text();
    return {};
}
} // namespace

// A caption passed in wins over the buddy label. The overloads for combo boxes and dates follow
// the same rule, and a null control gives an empty value.
core::TJOSNRec TFFBase::GetPrmTJT(QLineEdit* edit, const QString& cpt) const {
    return {cpt.isEmpty() ? LabelOf(edit) : cpt, edit ? edit->text() : QString()};
}

core::TJOSNRec TFFBase::GetPrmTJT(QComboBox* combo, const QString& cpt) const {
    return {cpt.isEmpty() ? LabelOf(combo) : cpt, combo ? combo->currentText() : QString()};
}

core::TJOSNRec TFFBase::GetPrmTJT(QDateEdit* date, const QString& cpt) const {
    return {cpt.isEmpty() ? LabelOf(date) : cpt,
            date ? date->date().toString(QStringLiteral("yyyy-MM-dd")) : QString()};
}

// Has no label fallback, so an empty cpt stays empty. Reading through GetNodeTxt keeps the
// placeholder out of the query condition.
core::TJOSNRec TFFBase::GetPrmTJT(QPlainTextEdit* memo, const QString& cpt) const {
    return {cpt, GetNodeTxt(memo)};
}

// ---- note memo ----

QString TFFBase::MemoPlaceholder() {
    return QStringLiteral("单据备注信息......");
}

namespace {
// Sets colour, italics and the state flag together, so the look and the flag agree.
void StyleMemo(QPlainTextEdit* memo, bool placeholder) {
    QPalette pal = memo->palette();
    pal.setColor(QPalette::Text, placeholder ? QColor(0x91, 0x91, 0x91) : QColor(Qt::black));
    memo->setPalette(pal);
    QFont f = memo->font();
    f.setItalic(placeholder);
    memo->setFont(f);
    memo->setProperty(kMemoState, placeholder);
}
} // namespace

// Leaves real text alone; it acts just on an empty memo or one already showing the placeholder.
void TFFBase::SetModeEmptyText(QPlainTextEdit* memo) {
    if (!memo)
        return;
    const bool showing = memo->property(kMemoState).toBool();
    if (memo->toPlainText().isEmpty() || showing) {
        memo->setPlainText(MemoPlaceholder());
        StyleMemo(memo, true);
    }
}

void TFFBase::SetNodeTxt(QPlainTextEdit* memo, const QString& str) {
    if (!memo)
        return;
    if (str.isEmpty()) {
        memo->clear();
        // The flag has to be lowered together with the text; SetModeEmptyText then sees an empty
        // memo and puts the placeholder back.
        memo->setProperty(kMemoState, false);
        SetModeEmptyText(memo);
        return;
    }
    memo->setPlainText(str);
    StyleMemo(memo, false);
}

QString TFFBase::GetNodeTxt(QPlainTextEdit* memo) const {
    if (!memo || memo->property(kMemoState).toBool())
        return {};
    return core::DropSpecialChars(memo->toPlainText());
}

void TFFBase::SetMemoSize(QPlainTextEdit* memo) {
    if (memo && memo->parentWidget())
        memo->setFixedWidth(memo->parentWidget()->width() - 4);
}

// Removes the placeholder when the user enters, so typing starts in an empty memo with normal
// style. MMOExit restores it if nothing was typed.
void TFFBase::MMOEnter(QPlainTextEdit* memo) {
    if (memo && memo->property(kMemoState).toBool()) {
        memo->clear();
        StyleMemo(memo, false);
    }
}

void TFFBase::MMOExit(QPlainTextEdit* memo) {
    SetModeEmptyText(memo);
}

void TFFBase::BindMemo(QPlainTextEdit* memo) {
    if (!memo)
        return;
    // This mark is how eventFilter tells a bound memo from other inputs; without it the memo would
    // be handled as an Enter-moves-on field.
    memo->setProperty("quilloMemo", true);
    memo->installEventFilter(this);
}

// ---- save buttons ----

QString TFFBase::SaveBtn(QAbstractButton* bt) {
    if (!bt)
        return {};
    const QString caption = bt->text();
    bt->setEnabled(false);
    bt->setText(caption + QStringLiteral("中..."));
    bt->repaint();
    // Lets the changed button be drawn before a long save. User input is held back meanwhile, so a
    // second click is not handled here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return caption;
}

void TFFBase::HfSaveBtn(QAbstractButton* bt, const QString& cpt) {
    if (!bt)
        return;
    bt->setEnabled(true);
    bt->setText(cpt);
}

// ---- edit state ----

void TFFBase::SetAuditingState_(QWidget* panel, bool isReadOnly) {
    if (!panel)
        return;
    for (QWidget* w : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->objectName() == QLatin1String("AEDT_DH"))
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setReadOnly(isReadOnly);
        else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QDateEdit*>(w) ||
                 qobject_cast<QComboBox*>(w))
            w->setEnabled(!isReadOnly);
    }
}

// One of three conditions is enough: the US_EditDj flag, being the user named by itUserID, or the
// US_IsMain flag.
bool TFFBase::checkUserEditIt(const QString& itUserID) const {
    if (SessionText("S", "US_EditDj") == "1" || itUserID.toStdString() == SessionText("S", "US_ID"))
        return true;
    return SessionText("S", "US_IsMain") == "1";
}

// Just a JSON null counts as missing; an empty object or array does not. With isMsg the form is
// cleared before the message appears, so the old record is not left on screen.
bool TFFBase::IsNull(const Json& checkSO, bool isMsg) {
    const bool missing = checkSO.is_null();
    if (missing && isMsg) {
        NewAndClear_();
        core::ShowInfoMess(core::SessionHost().MainWindow(),
                           QStringLiteral("没有找到数据，可能已被删除！请返回刷新后重试"));
    }
    return missing;
}

// ---- inputs and focus ----

void TFFBase::SetFocusTo(QWidget* c) {
    if (c && c->isVisible() && c->isEnabled() &&
        (!c->parentWidget() || c->parentWidget()->isVisible()))
        c->setFocus();
}

// Runs once per qIsNowShow cycle, and the flag is set even if no field took the focus. Call it
// when the frame is on screen, since fields not yet visible are skipped.
void TFFBase::AEnter() {
    if (qIsNowShow)
        return;
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (edit->isEnabled() && edit->isVisible() && (edit->focusPolicy() & Qt::TabFocus)) {
            edit->setFocus();
            break;
        }
    }
    qIsNowShow = true;
}

void TFFBase::setCommboxValueOn(QComboBox* combo, const QString& value) {
    if (!combo)
        return;
    int i = combo->findText(value);
    if (i < 0) {
        combo->addItem(value);
        i = combo->count() - 1;
    }
    // Setting the same index again emits nothing in Qt, so the signal is sent by hand; handlers
    // thus run even when the value was already selected.
    if (combo->currentIndex() == i)
        emit combo->currentIndexChanged(i);
    else
        combo->setCurrentIndex(i);
}

// With two fields the range is seven days including today: on 10 March it runs from 4 to 10 March.
// A single field gets today.
void TFFBase::setSelData(QDateEdit* sDate, QDateEdit* eDate) {
    const QDate today = QDate::currentDate();
    if (eDate) {
        if (sDate)
            sDate->setDate(today.addDays(-6));
        eDate->setDate(today);
    } else if (sDate) {
        sDate->setDate(today);
    }
}

void TFFBase::SetInputMinDate() {
    // The account's start date as the main window reads it (1900-01-01 when not a date).
    const QDate start = core::TextToDate(QString::fromStdString(SessionText("M", "OR_Date")));
    // Qt also moves a date already below the new minimum up to it.
    for (QDateEdit* d : findChildren<QDateEdit*>())
        d->setMinimumDate(start);
}

void TFFBase::MoveNextKeyPressBase(QWidget* sender, QChar key) {
    if (!sender || key != QChar(13) || !sender->parentWidget())
        return;
    // The next input of the same panel in tab order.
    QWidget* parent = sender->parentWidget();
    // The focus chain is a ring, so the search ends on returning to sender. Widgets of other
    // panels, and those that do not take Tab focus, are passed over.
    for (QWidget* w = sender->nextInFocusChain(); w && w != sender; w = w->nextInFocusChain())
        if (w->parentWidget() == parent && (w->focusPolicy() & Qt::TabFocus)) {
            SetFocusTo(w);
            return;
        }
}

void TFFBase::BindInput(QWidget* input) {
    if (input)
        input->installEventFilter(this);
}

bool TFFBase::eventFilter(QObject* obj, QEvent* ev) {
    auto* w = qobject_cast<QWidget*>(obj);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(obj);
        memo && memo->property("quilloMemo").toBool()) {
        if (ev->type() == QEvent::FocusIn)
            MMOEnter(memo);
        else if (ev->type() == QEvent::FocusOut)
            MMOExit(memo);
        // Leaving here keeps Enter as a line break inside a memo instead of a move to the next
        // input.
        return QFrame::eventFilter(obj, ev);
    }
    if (w && ev->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(ev);
        // Must be set before the move below: changing the focus can deliver FocusIn to the next
        // input at once, and a combo box opens its list just if the flag is already up. Focus
        // gained by mouse, with no key pressed before, leaves the list closed.
        qIsKeyMoveMy = true;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            MoveNextKeyPressBase(w, QChar(13));
    } else if (w && ev->type() == QEvent::FocusIn) {
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && qIsKeyMoveMy)
            combo->showPopup();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
        qIsKeyMoveMy = false;
    }
    return QFrame::eventFilter(obj, ev);
}

// ---- help ----

void TFFBase::ReadHelp(const QString& modelName) {
    if (modelName.isEmpty())
        return;
    std::optional<Json> row;
    {
        // The inner block destroys db before the dialog opens; the row found outlives it.
        core::TSQLiteDB db;
        if (!db.IsOpen())
            return;
        row = db.getRow("sys_help",
                        core::SqlFilter("H_Model = ?", Json::array({modelName.toStdString()})),
                        "H_Cpt, H_Text");
    }
    if (!row || !row->is_object())
        return;
    core::ShowHelpDlg(this, Json2Q(row->value("H_Cpt", Json())),
                      Json2Q(row->value("H_Text", Json())));
}

// ---- print data ----

Json& TFFBase::PrmHFData() {
    if (!qPrmHFData.is_object())
        qPrmHFData = Json::object();
    return qPrmHFData;
}

// aFileName comes without extension: "Sales" is stored as "Sales.grf", and also serves as the
// title when no caption is given.
void TFFBase::AddFileToPrint(const QString& aFileName, const QString& aCaption) {
    PrmHFData()["报表"] = (aFileName + QStringLiteral(".grf")).toStdString();
    PrmHFData()["标题"] = (aCaption.isEmpty() ? aFileName : aCaption).toStdString();
}

void TFFBase::AddGridRowToPrint(int aBeginRow, int aEndRow, int checkCol) {
    PrmHFData()["SRow"] = aBeginRow;
    PrmHFData()["ERow"] = aEndRow;
    PrmHFData()["checkCol"] = checkCol;
}

void TFFBase::AddPrm(const QString& aName, double aValue) {
    PrmHFData()[aName.toStdString()] = aValue;
}
void TFFBase::AddPrm(const QString& aName, const Json& aValue) {
    PrmHFData()[aName.toStdString()] = aValue;
}
void TFFBase::AddPrm(const QString& aName, const QString& aValue) {
    PrmHFData()[aName.toStdString()] = aValue.toStdString();
}
// Needed because C++ would otherwise prefer turning a character pointer into bool, storing true
// instead of the text.
void TFFBase::AddPrm(const QString& aName, const char* aValue) {
    AddPrm(aName, QString::fromUtf8(aValue));
}
// Keeps a flag as JSON true or false; without this overload a bool would go to the double one and
// be stored as 1.0 or 0.0.
void TFFBase::AddPrm(const QString& aName, bool aValue) {
    PrmHFData()[aName.toStdString()] = aValue;
}

} // namespace workspace
