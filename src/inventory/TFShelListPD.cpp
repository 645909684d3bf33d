/*
 * Fills a grid with the book batches of one commodity in one warehouse, takes a counted quantity
 * per batch and turns the differences into gain and loss lists in qData. FormShow first loads the
 * book rows and then lays the earlier lists over them. A typed count, SetCounted and a batch
 * accepted by AddBatch go through Recompute, which sets the difference column to counted minus
 * book. On OK, CollectCounts reads that column and not the counted one, so a count without a fresh
 * difference would be lost.
 */
#include "TFShelListPD.h"

#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "masterdata/SerialRun.h"
#include "masterdata/TFShelInput.h"
#include "platform/QuilloGrid.h"
#include "platform/grid/GridEditors.h"
#include "wire/Json.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace inventory {

namespace {

// Column indexes of ASG_Tp, in the same order as the captions and widths in the constructor. The
// alignment test there also relies on the three quantity columns coming last.
constexpr int cNo = 0, cBatch = 1, cDate = 2, cShelf = 3, cExpiry = 4, cBook = 5, cCounted = 6,
              cDiff = 7;

QString Qty2(double v) {
    return core::FloatToTextMaxBlank(2, v);
}

} // namespace

// The static is created on the first call and returned by reference, so assigning to it changes
// the entry for every dialog in the process. It may be set to an empty function; NewBatchClick
// then does nothing more.
TFShelListPD::BatchInput& TFShelListPD::BatchEntry() {
    static BatchInput entry = &masterdata::InputShelDlg;
    return entry;
}

// Builds the controls inside the panels the base constructor has made, then gives the grid its
// rules: which cell may be edited, with which editor, in which style and with which keys.
TFShelListPD::TFShelListPD(QWidget* parent) : TFCountListPD(parent) {
    setObjectName(QStringLiteral("TFShelListPD"));
    setWindowTitle(QStringLiteral("保质期盘点"));
    AHL_2->setText(QStringLiteral("保质期盘点"));
    resize(820, 520);
    APNL_5 = new QGroupBox(QStringLiteral("保质期盘点"), APNL_2);
    APNL_5->setObjectName(QStringLiteral("APNL_5"));
    auto* lay = new QVBoxLayout(APNL_5);
    auto* tools = new QHBoxLayout;
    ATB_btn2 = new QPushButton(QStringLiteral("新增保质期批号"), APNL_5);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    // Enter is the key that walks down the counts. A push button in a dialog is auto-default
    // unless told otherwise, and could take that Enter as a click.
    ATB_btn2->setAutoDefault(false);
    tools->addWidget(ATB_btn2);
    tools->addStretch();
    lay->addLayout(tools);
    ASG_Tp = new platform::QuilloGrid(APNL_5);
    ASG_Tp->setObjectName(QStringLiteral("ASG_Tp"));
    ASG_Tp->SetColCount(8);
    // Row 0 holds the captions; the blank row below it is the one FreeRow hands out before it adds
    // any.
    ASG_Tp->SetRowCount(2);
    const char* const heads[] = {"序",       "批号",     "生产日期", "保质期",
                                 "到期日期", "库存数量", "盘点数量", "盈亏数量"};
    const int widths[] = {36, 150, 90, 60, 90, 80, 90, 90};
    for (int c = 0; c < 8; ++c) {
        ASG_Tp->SetCell(c, 0, QString::fromUtf8(heads[c]));
        ASG_Tp->SetColWidth(c, widths[c]);
        // Columns 3, 5, 6 and 7 (shelf life and the quantities) go to the right, the others are
        // centred.
        ASG_Tp->SetColAlignment(c, (c == cShelf || c >= cBook) ? Qt::AlignRight | Qt::AlignVCenter
                                                               : Qt::AlignCenter);
    }
    ASG_Tp->SetDefaultRowHeight(30);
    ASG_Tp->View()->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(ASG_Tp, 1);
    ContentLayout()->addWidget(APNL_5, 1);

    editors_ = new platform::GridEditors(ASG_Tp);
    // A row without a batch number is a blank row. CollectCounts skips such rows, so a count typed
    // there would belong to nothing.
    ASG_Tp->SetEditableTest([this](int c, int r) {
        return c == cCounted && ASG_Tp->IsDataRow(r) && !ASG_Tp->Cell(cBatch, r).isEmpty();
    });
    editors_->SetEditorProvider([this](int c, int r) {
        platform::GridEditorChoice e;
        if (c == cCounted && ASG_Tp->IsDataRow(r) && !ASG_Tp->Cell(cBatch, r).isEmpty()) {
            e.kind = platform::GridEditorKind::Number;
            e.range = platform::kQtyRange;
        }
        return e;
    });
    editors_->SetStyleProvider([this](int c, int r) {
        platform::GridCellStyle st;
        if (!ASG_Tp->IsDataRow(r))
            return st;
        if (c == cCounted)
            st.background = QColor(255, 255, 230);
        if (c == cDiff && core::TextToDouble(ASG_Tp->Cell(cDiff, r)) < 0)
            st.text = QColor(Qt::red);
        return st;
    });
    // Enter and Tab in a count open the count of the next row, or close the editor when that row
    // is missing or has no batch. With batches in rows 1 to 3, Enter in row 2 opens row 3 and
    // Enter in row 3 ends the editing. Shift+Tab arrives as Key_Backtab and is not handled here.
    editors_->SetKeyHook([this](int c, int r, QKeyEvent* ev, platform::GridEditorKind) {
        if (ev->type() != QEvent::KeyPress || c != cCounted)
            return false;
        const int k = ev->key();
        if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Tab)
            return false;
        const int next = r + 1;
        if (next <= ASG_Tp->LastDataRow() && !ASG_Tp->Cell(cBatch, next).isEmpty())
            editors_->EditCell(cCounted, next);
        else
            editors_->CloseEditor(true);
        return true;
    });
    connect(editors_, &platform::GridEditors::editDone, this, [this](int c, int r) {
        if (c == cCounted)
            Recompute(r);
    });
    connect(ATB_btn2, &QPushButton::clicked, this, &TFShelListPD::NewBatchClick);
}

// Without a commodity or warehouse id no book rows are requested, but the earlier counts are still
// restored and then stand as rows of their own.
void TFShelListPD::FormShow() {
    TFBase::FormShow();
    qCmmdtID = core::JsonMemberText(qData, QStringLiteral("CID"));
    const QString did = core::JsonMemberText(qData, QStringLiteral("DID"));
    if (!qCmmdtID.isEmpty() && !did.isEmpty()) {
        const nlohmann::ordered_json q = {
            {"CID", qCmmdtID.toStdString()}, {"DID", did.toStdString()}, {"isIMEI", "0"}};
        std::string answer;
        if (core::GetIMEICommdtList(wire::DumpCompact(q), answer))
            LoadBookBatches(QString::fromStdString(answer));
    }
    // Must follow the loading: ApplyBatchCount looks for each batch among the book rows and adds a
    // new row when it finds none.
    RestoreBatchCounts();
    if (ASG_Tp->IsDataRow(1) && !ASG_Tp->Cell(cBatch, 1).isEmpty())
        editors_->EditCell(cCounted, 1);
}

void TFShelListPD::LoadBookBatches(const QString& answer) {
    if (!LoadBookRows(ASG_Tp, answer, [this](int r, const nlohmann::ordered_json& e) {
            auto t = [&](const char* k) { return core::JsonMemberText(e, QString::fromLatin1(k)); };
            ASG_Tp->SetCell(cBatch, r, t("IIS_IMEI"));
            // Ten characters keep the date of a longer time stamp: "2024-05-01 00:00:00" becomes
            // "2024-05-01".
            ASG_Tp->SetCell(cDate, r, t("IIS_ShSDate").left(10));
            ASG_Tp->SetCell(cShelf, r, t("IIS_CmShel") + QStringLiteral("天"));
            ASG_Tp->SetCell(cExpiry, r, t("IIS_ShEDate").left(10));
            const QString qty = Qty2(core::TextToDouble(t("IIS_Qty")));
            ASG_Tp->SetCell(cBook, r, qty);
            // The count starts at the book quantity with a blank difference, so a batch the user
            // leaves alone is skipped by CollectCounts.
            ASG_Tp->SetCell(cCounted, r, qty);
            ASG_Tp->SetCell(cDiff, r, QString());
        }))
        return;
    NumberRows();
}

bool TFShelListPD::RestoreBatchCounts() {
    // The single & evaluates both sides, so gain lists that do not fit together do not keep the
    // loss lists from being applied. With && the second call would be dropped after a false.
    const bool ok = ApplyBatchList(core::JsonMemberText(qData, QStringLiteral("ADDVle")),
                                   core::JsonMemberText(qData, QStringLiteral("ADDBVle")), 1) &
                    ApplyBatchList(core::JsonMemberText(qData, QStringLiteral("RDCVle")),
                                   core::JsonMemberText(qData, QStringLiteral("RDCBVle")), -1);
    NumberRows();
    return ok;
}

// The lists run in parallel: entry i of pairs holds the date and quantity of batch i. "A1,B2" with
// "2024-05-01 3,2024-06-01 5" gives A1 a quantity of 3 and B2 one of 5. When the lengths differ
// nothing is applied, since the quantities could land on the wrong batches.
bool TFShelListPD::ApplyBatchList(const QString& batches, const QString& pairs, int sign) {
    const QStringList b = CommaEntries(batches), p = CommaEntries(pairs);
    if (b.size() != p.size()) {
        core::ShowInfoMess(this, QStringLiteral("原数据出现错误，记录不能编辑啦!您可以重新设置！"));
        return false;
    }
    for (int i = 0; i < b.size(); ++i)
        ApplyBatchCount(b[i], p[i], sign);
    return true;
}

// Reads a pair in the form CollectCounts writes, splitting it at the first blank; without a blank
// the whole text is the date and the quantity is 0. For a loss "2024-05-01 3" on a book quantity
// of 10, sign is -1, so the count becomes 7 and the difference -3.
void TFShelListPD::ApplyBatchCount(const QString& batch, const QString& pair, int sign) {
    const int blank = pair.indexOf(QLatin1Char(' '));
    const QString date = blank < 0 ? pair : pair.left(blank);
    const double qty = blank < 0 ? 0 : core::TextToDouble(pair.mid(blank + 1).trimmed());
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        if (ASG_Tp->Cell(cBatch, r) == batch) {
            const double book = core::TextToDouble(ASG_Tp->Cell(cBook, r));
            ASG_Tp->SetCell(cCounted, r, core::FloatToTextMax(2, book + sign * qty));
            ASG_Tp->SetCell(cDiff, r, Qty2(sign * qty));
            return;
        }
    // A batch that is not on the book has a book quantity of 0, so its count and its difference
    // are the same number.
    const int r = FreeRow();
    ASG_Tp->SetCell(cBatch, r, batch);
    ASG_Tp->SetCell(cDate, r, date);
    ASG_Tp->SetCell(cShelf, r, QStringLiteral("--"));
    ASG_Tp->SetCell(cExpiry, r, QStringLiteral("--"));
    ASG_Tp->SetCell(cBook, r, QStringLiteral("0"));
    ASG_Tp->SetCell(cCounted, r, core::FloatToTextMax(2, qty));
    ASG_Tp->SetCell(cDiff, r, Qty2(qty));
}

// Only the last row is tested for being blank; otherwise the grid grows by one. The caller has to
// write the batch number into the row, or the next call hands out the same row again.
int TFShelListPD::FreeRow() {
    const int last = ASG_Tp->LastDataRow();
    if (last >= ASG_Tp->FirstDataRow() && ASG_Tp->Cell(cBatch, last).isEmpty())
        return last;
    ASG_Tp->SetRowCount(ASG_Tp->RowCount() + 1);
    return ASG_Tp->LastDataRow();
}

// The number is the grid row index itself, which starts at 1 as long as the caption row is the
// only one above the data. Blank rows get no number.
void TFShelListPD::NumberRows() {
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        ASG_Tp->SetCell(cNo, r, ASG_Tp->Cell(cBatch, r).isEmpty() ? QString() : QString::number(r));
}

// A count of 7.5 against a book quantity of 10 gives -2.5. Call it after changing cCounted or
// cBook, because CollectCounts trusts the difference it finds.
void TFShelListPD::Recompute(int row) {
    if (!ASG_Tp->IsDataRow(row))
        return;
    const QString counted = ASG_Tp->Cell(cCounted, row).trimmed();
    // A blank count is a batch not counted; a count below zero is no count at all.
    if (counted.isEmpty() || core::TextToDouble(counted) < 0) {
        // The refused number is cleared too, so the grid does not show a count that will not be
        // used.
        if (!counted.isEmpty())
            ASG_Tp->SetCell(cCounted, row, QString());
        ASG_Tp->SetCell(cDiff, row, QString());
        return;
    }
    const double diff = core::TextToDouble(counted) - core::TextToDouble(ASG_Tp->Cell(cBook, row));
    ASG_Tp->SetCell(cDiff, row, core::FloatToTextMaxBlank(10, diff));
}

void TFShelListPD::SetCounted(int row, const QString& counted) {
    ASG_Tp->SetCell(cCounted, row, counted);
    Recompute(row);
}

// An empty number or a negative quantity is dropped without a message; 0 is accepted as a real
// count. For a batch already in the grid only the count changes and the date passed in is ignored:
// a book quantity of 10 replaced by 4 gives a difference of -6.
void TFShelListPD::AddBatch(const QString& batchNo, const QString& date, const QString& quantity) {
    const double qty = core::TextToDouble(quantity);
    if (batchNo.isEmpty() || qty < 0)
        return;
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        if (ASG_Tp->Cell(cBatch, r) == batchNo) {
            if (!core::ShowAskMess(
                    this, batchNo + QStringLiteral("批号的商品已经存在表格中，是要替换吗？")))
                return;
            // Replacing puts the entered quantity in place of the counted one.
            SetCounted(r, core::FloatToTextMax(2, qty));
            return;
        }
    const int r = FreeRow();
    ASG_Tp->SetCell(cBatch, r, batchNo);
    ASG_Tp->SetCell(cDate, r, date);
    ASG_Tp->SetCell(cShelf, r, QStringLiteral("--"));
    ASG_Tp->SetCell(cExpiry, r, QStringLiteral("--"));
    // Has to be set before SetCounted, whose Recompute subtracts this cell.
    ASG_Tp->SetCell(cBook, r, QStringLiteral("0"));
    SetCounted(r, core::FloatToTextMax(2, qty));
    NumberRows();
}

// The open editor is closed first, so that a count being typed is settled before the entry dialog
// opens and rows may be added.
void TFShelListPD::NewBatchClick() {
    editors_->CloseEditor(true);
    QString date, quantity, price, batchNo;
    if (!BatchEntry() || !BatchEntry()(this, qCmmdtID, date, quantity, price, batchNo))
        return;
    // A batch number left blank is made from the date and the commodity, "2024-05-01" being passed
    // as "20240501". The dashes are removed from a copy, because remove() works in place and
    // AddBatch still needs the date as entered.
    if (batchNo.trimmed().isEmpty())
        batchNo = masterdata::SystemBatchNo(QString(date).remove(QLatin1Char('-')), qCmmdtID);
    AddBatch(batchNo.trimmed(), date, quantity);
}

// qData is touched only after at least one difference has been found, so a refused OK leaves the
// earlier result as it was.
bool TFShelListPD::CollectCounts() {
    if (editors_->IsEditing()) {
        // The row must be read while the editor is still open. The recompute then brings the last
        // typed count into the loop below.
        const int r = editors_->EditRow();
        editors_->CloseEditor(true);
        Recompute(r);
    }
    QStringList gain, gainPairs, loss, lossPairs;
    double gainSum = 0, lossSum = 0;
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        const QString batch = ASG_Tp->Cell(cBatch, r);
        const QString diffText = ASG_Tp->Cell(cDiff, r).trimmed();
        if (batch.isEmpty() || diffText.isEmpty())
            continue;
        const double diff = core::TextToDouble(diffText);
        if (diff == 0)
            continue;
        // The list tells gain from loss, so the quantity is stored without its sign: -2.5 on a
        // batch dated 2024-05-01 goes to the losses as "2024-05-01 2.5".
        const QString pair =
            ASG_Tp->Cell(cDate, r) + QLatin1Char(' ') + core::FloatToTextMax(10, std::fabs(diff));
        if (diff > 0) {
            gain << batch;
            gainPairs << pair;
            gainSum += diff;
        } else {
            loss << batch;
            lossPairs << pair;
            // diff is negative here, so subtracting it adds its size: -3 and -2 make a loss sum of
            // 5.
            lossSum -= diff;
        }
    }
    if (gain.isEmpty() && loss.isEmpty()) {
        core::ShowInfoMess(this, QStringLiteral("请输入盘点数据！"));
        return false;
    }
    auto put = [this](const char* key, const QString& v) { qData[key] = v.toStdString(); };
    // Both sides are written even if one is empty, so an old gain does not survive a recount that
    // has only losses. The comma-joined lists are what RestoreBatchCounts reads back.
    put("ADDVle", gain.join(QLatin1Char(',')));
    put("ADDCpt", CountLines(gain, "#0080C0", "+"));
    put("ADDBVle", gainPairs.join(QLatin1Char(',')));
    put("ADDBCpt", CountLines(gainPairs, "#0080C0", "+"));
    qData["ADDNUM"] = gainSum;
    put("RDCVle", loss.join(QLatin1Char(',')));
    put("RDCCpt", CountLines(loss, "#FF0000", "-"));
    put("RDCBVle", lossPairs.join(QLatin1Char(',')));
    put("RDCBCpt", CountLines(lossPairs, "#FF0000", "-"));
    qData["RDCNUM"] = lossSum;
    return true;
}

bool TFShelListPD::AcceptCounts() {
    return CollectCounts();
}

bool ShowShelListPD(QWidget* owner, nlohmann::ordered_json& data) {
    return ShowCountDialog<TFShelListPD>(owner, data);
}

} // namespace inventory
