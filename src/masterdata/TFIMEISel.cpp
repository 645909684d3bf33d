/*
 * Shows the stock rows of one commodity and turns the rows the user ticks into a result for a
 * document line. IsIMEI and AXLH select the mode: serials or batches, free ticking or one
 * preselected row. These fields must be set before the dialog is shown, as FormShow builds the
 * columns from them and then loads the rows. Ticks and outbound quantities drive each other
 * through signals, with filling_ muting the handlers while code writes cells. OK checks the ticked
 * rows and stores the result, which RunPicker copies out only on acceptance.
 */
#include "TFIMEISel.h"

#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace masterdata {

namespace {

// The order matches the titles and widths arrays in FormShow. cQty appends the unit for display,
// while the hidden cStock keeps the bare number for comparing and for copying into cOut.
constexpr int cNo = 0, cPick = 1, cName = 2, cCode = 3, cDate = 4, cQty = 5, cOut = 6, cStock = 7;

// The outbound-quantity editor: a number edit whose Enter commits and moves on.
class QtyDelegate : public QStyledItemDelegate {
public:
    QtyDelegate(QObject* parent, std::function<void()> onEnter)
        : QStyledItemDelegate(parent), onEnter_(std::move(onEnter)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("qtyEditor"));
        auto* v = new QDoubleValidator(0, 1e12, 4, e);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        e->setValidator(v);
        return e;
    }

protected:
    // Enter is taken from the editor here: commitData has the text written to the model, which
    // leads to QtyChanged, and then the editor closes. Returning true keeps the default handling
    // from seeing the key as well.
    bool eventFilter(QObject* editor, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                auto* w = static_cast<QWidget*>(editor);
                emit commitData(w);
                emit closeEditor(w, QAbstractItemDelegate::NoHint);
                // Put off to a later event-loop turn, since onEnter_ may open the next row's
                // editor or click OK while this editor is still inside its own key event. With the
                // delegate as context, the call is dropped if the delegate dies first.
                QTimer::singleShot(0, this, [this] {
                    if (onEnter_)
                        onEnter_();
                });
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    std::function<void()> onEnter_;
};

// Reads a cell as a number, rounded to the four decimals the editor accepts.
double Qty(const QString& text) {
    return core::RoundHalfAway(core::TextToDouble(text.trimmed()), 4);
}

} // namespace

TFIMEISel::TFIMEISel(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFIMEISel"));
    setWindowTitle(QStringLiteral("商品序列号"));
    AHL_2->setText(QStringLiteral("商品序列号选择"));
    AHL_Hint->setText(QStringLiteral("只显示有可用库存的商品信息"));
    resize(800, 540);
    qData = nlohmann::ordered_json::object();

    auto* bar = new QHBoxLayout;
    ACB_Depot = new QComboBox(APNL_2);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    ACB_Depot->setMinimumWidth(160);
    auto* label = new QLabel(QStringLiteral("仓库"), APNL_2);
    label->setBuddy(ACB_Depot);
    ATB_btn2 = new QPushButton(QStringLiteral("查询"), APNL_2);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setAutoDefault(false);
    bar->addWidget(label);
    bar->addWidget(ACB_Depot);
    bar->addWidget(ATB_btn2);
    bar->addStretch(1);
    ContentLayout()->addLayout(bar);

    ASG_Tp = new platform::QuilloGrid(APNL_2);
    ASG_Tp->setObjectName(QStringLiteral("ASG_Tp"));
    ASG_Tp->SetColCount(8);
    ASG_Tp->SetDefaultRowHeight(25);
    ASG_Tp->SetRowCount(2);
    ContentLayout()->addWidget(ASG_Tp, 1);
    // The view does not own its item delegates, so the grid is given as parent.
    ASG_Tp->View()->setItemDelegateForColumn(cOut, new QtyDelegate(ASG_Tp, [this] { OnEnter(); }));
    ASG_Tp->View()->setEditTriggers(QAbstractItemView::DoubleClicked |
                                    QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    // The test reads isSl and the mode when it is called, so values set after construction count.
    // The blank row of an empty result has no code and stays locked.
    ASG_Tp->SetEditableTest([this](int col, int row) {
        return col == cOut && BatchMode() && isSl && !ASG_Tp->Cell(cCode, row).isEmpty();
    });
    ASG_Tp->View()->installEventFilter(this);

    connect(ATB_btn2, &QPushButton::clicked, this, &TFIMEISel::LoadRows);
    connect(ASG_Tp, &platform::QuilloGrid::cellClicked, this, [this](int col, int row) {
        // Serial numbers: a click anywhere in a row of check boxes toggles its box (the box's
        // own cell toggles itself).
        if (BatchMode() || RadioMode() || col == cPick || !ASG_Tp->HasCheckBox(cPick, row))
            return;
        ASG_Tp->SetCheckBoxState(cPick, row, !ASG_Tp->CheckBoxState(cPick, row));
        emit ASG_Tp->checkBoxClicked(cPick, row, ASG_Tp->CheckBoxState(cPick, row));
    });
    connect(ASG_Tp, &platform::QuilloGrid::checkBoxClicked, this,
            [this](int col, int row, bool checked) {
                if (col != cPick || filling_)
                    return;
                // Ticking a batch offers its whole stock as the outbound quantity and opens the
                // editor on it: with stock 12 the cell gets 12. Unticking blanks the quantity.
                // filling_ keeps these writes from coming back through dataChanged.
                if (BatchMode() && isSl) {
                    filling_ = true;
                    if (RadioMode()) {
                        for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
                            if (r != row)
                                ASG_Tp->SetCell(cOut, r, QString());
                    }
                    ASG_Tp->SetCell(cOut, row, checked ? ASG_Tp->Cell(cStock, row) : QString());
                    filling_ = false;
                    if (checked)
                        EditQty(row);
                }
                MarkChosen();
            });
    connect(ASG_Tp->View()->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                if (filling_ || !BatchMode() || !isSl)
                    return;
                // Only a change within a single row that covers cOut counts; updates over several
                // rows are ignored. The model leaves out the heading, so with one fixed row, model
                // row 0 is grid row 1.
                if (from.column() > cOut || to.column() < cOut || from.row() != to.row())
                    return;
                QtyChanged(from.row() + ASG_Tp->FixedRows());
            });
}

// rowDepots_ is filled in load order, so this holds only while the grid rows are not reordered.
// The blank row of an empty result falls back to the current warehouse name.
QString TFIMEISel::RowDepot(int row) const {
    const int i = row - ASG_Tp->FirstDataRow();
    return i >= 0 && i < rowDepots_.size() ? rowDepots_[i] : qDepotNM;
}

void TFIMEISel::FormShow() {
    TFBase::FormShow();
    if (BatchMode()) {
        setWindowTitle(QStringLiteral("保质期商品库存"));
        AHL_2->setText(QStringLiteral("保质期商品选择"));
    }
    ASG_Tp->View()->setSelectionBehavior(BatchMode() ? QAbstractItemView::SelectItems
                                                     : QAbstractItemView::SelectRows);
    const QStringList titles{QStringLiteral("序"),
                             QStringLiteral("选"),
                             QStringLiteral("品名"),
                             BatchMode() ? QStringLiteral("批号") : QStringLiteral("序列号"),
                             BatchMode() ? QStringLiteral("生产日期") : QStringLiteral("更新时间"),
                             QStringLiteral("数量"),
                             isSl ? QStringLiteral("出库数量") : QString(),
                             QString()};
    for (int c = 0; c < titles.size(); ++c)
        ASG_Tp->SetCell(c, 0, titles[c]);
    const int widths[] = {36, 30, 220, 150, 140, 90, 100, 0};
    for (int c = 0; c < 8; ++c)
        ASG_Tp->SetColWidth(c, widths[c]);
    ASG_Tp->SetColHidden(cOut, !isSl);
    ASG_Tp->SetColHidden(cStock, true);
    ASG_Tp->View()->horizontalHeader()->setStretchLastSection(false);
    ASG_Tp->SetColAlignment(cNo, Qt::AlignCenter);
    ASG_Tp->SetColAlignment(cPick, Qt::AlignCenter);
    ASG_Tp->SetColAlignment(cQty, Qt::AlignRight);
    ASG_Tp->SetColAlignment(cOut, Qt::AlignRight);
    ASG_Tp->SetRadioColumn(cPick, RadioMode());

    std::string pairs;
    if (!core::GetCmmdDepot(pairs))
        pairs.clear();
    core::ComboLoadPairs(ACB_Depot, QString::fromStdString(pairs), allDepots);
    core::ComboSelectText(ACB_Depot, qDepotNM);
    qDepotID = core::ComboSelValue(ACB_Depot);
    ACB_Depot->installEventFilter(this);
    LoadRows();
}

void TFIMEISel::FormClose() {
    core::ComboClearItems(ACB_Depot);
    TFBase::FormClose();
}

bool TFIMEISel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && watched == ACB_Depot) {
            LoadRows();
            return true;
        }
        if (enter && watched == ASG_Tp->View()) {
            // With quantities in play, Enter on another column first jumps to the quantity of the
            // current row; otherwise OnEnter moves on. std::max covers a grid without a current
            // data row. While an editor is open, QtyDelegate takes the key instead.
            if (BatchMode() && isSl && ASG_Tp->View()->currentIndex().column() != cOut) {
                EditQty(std::max(ASG_Tp->CurrentRow(), ASG_Tp->FirstDataRow()));
                return true;
            }
            OnEnter();
            return true;
        }
    }
    return TFBase::eventFilter(watched, event);
}

// Queries the stock and rebuilds the grid. The early returns all come before the grid is touched,
// so a failed request or an answer that is not an array leaves the old rows, and their entries in
// rowDepots_, in place. By then qDepotID and qDepotNM may already name the newly chosen warehouse.
void TFIMEISel::LoadRows() {
    if (qCmmdtID.isEmpty())
        return;
    if (core::CheckComboInput(this, ACB_Depot))
        return;
    qDepotID = core::ComboSelValue(ACB_Depot);
    qDepotNM = core::ComboSelText(ACB_Depot);
    // A blank id is accepted only when the dialog was opened without a warehouse, where it stands
    // for all of them.
    if (qDepotID.isEmpty() && !allDepots) {
        SetFocusTo(ACB_Depot);
        return;
    }
    const QString args =
        core::JsonRecsToText({core::MakeJsonRec(QStringLiteral("CID"), qCmmdtID),
                              core::MakeJsonRec(QStringLiteral("DID"), qDepotID),
                              core::MakeJsonRec(QStringLiteral("isIMEI"), IsIMEI)});
    std::string answer;
    if (!core::GetIMEICommdtList(args.toStdString(), answer))
        return;
    wire::ParseResult r = wire::ParseLenient(answer);
    if (!r.ok || !r.value.is_array())
        return;
    const nlohmann::ordered_json& rows = r.value;

    // From here to the reset below, the checkBoxClicked and dataChanged handlers ignore what the
    // fill does. No return may come between, or the dialog would stop reacting to ticks and
    // quantities.
    filling_ = true;
    ASG_Tp->BeginUpdate();
    ASG_Tp->RemoveAllCheckBoxes();
    ASG_Tp->ClearRowColors();
    ASG_Tp->RemoveAllHints();
    // At least one data row stays: an empty answer gives 2 rows, the heading and a blank one
    // without a box, which Taken reports as not chosen.
    ASG_Tp->SetRowCount(std::max<int>(1, int(rows.size())) + 1);
    ASG_Tp->ClearNormalCells();
    ASG_Tp->SetColWidth(cOut, rows.size() > 17 ? 82 : 100);
    rowDepots_.clear();

    // The earlier choice, so that reopening the picker for a line keeps it.
    const nlohmann::ordered_json earlier =
        qData.is_object() && qData.contains("Data") && qData["Data"].is_array()
            ? qData["Data"]
            : nlohmann::ordered_json::array();
    int remembered = -1;
    int row = ASG_Tp->FirstDataRow();
    for (const auto& e : rows) {
        auto text = [&e](const char* key) {
            return core::JsonMemberText(e, QString::fromLatin1(key));
        };
        QString name = text("c_Code") + QLatin1Char(' ') + text("c_Name");
        if (text("c_isPrp") == QLatin1String("1"))
            name += QLatin1Char('(') + text("c_PrVal") + QLatin1Char(')');
        const QString depot = allDepots ? text("d_dname") : qDepotNM;
        rowDepots_ << depot;
        ASG_Tp->SetCell(cName, row, name);
        ASG_Tp->SetCell(cCode, row, text("IIS_IMEI"));
        ASG_Tp->SetCell(cDate, row, BatchMode() ? text("IIS_ShSDate") : text("IIS_SaveDate"));
        ASG_Tp->SetCell(cQty, row, core::FormatCellText(text("IIS_Qty")) + text("c_UnitsBase"));
        ASG_Tp->SetCell(cStock, row, core::FormatCellText(text("IIS_Qty")));
        if (allDepots)
            ASG_Tp->SetHint(cName, row, depot);
        const double stock = Qty(ASG_Tp->Cell(cStock, row));
        bool pick = false;
        double want = 0;
        if (RadioMode()) {
            // The first row with the code wins; a later row with the same code, say from another
            // warehouse, is not picked as well.
            if (remembered < 0 && ASG_Tp->Cell(cCode, row) == AXLH) {
                pick = true;
                want = ASL;
            }
        } else if (BatchMode()) {
            // Number, date and warehouse must all agree, so the same number in another warehouse
            // is a different batch. Should two earlier entries match, the later one's quantity
            // stands.
            for (const auto& d : earlier)
                if (core::JsonMemberText(d, QStringLiteral("SN")) == ASG_Tp->Cell(cCode, row) &&
                    core::JsonMemberText(d, QStringLiteral("DT")) == ASG_Tp->Cell(cDate, row) &&
                    core::JsonMemberText(d, QStringLiteral("CK")) == depot) {
                    pick = true;
                    want = core::TextToDouble(core::JsonMemberText(d, QStringLiteral("SL")));
                }
        }
        if (pick && RadioMode())
            remembered = row;
        // In radio mode the box starts off and is set after the loop, when every loaded row has
        // one.
        ASG_Tp->AddCheckBox(cPick, row, pick && !RadioMode());
        // The wanted quantity is capped by the stock: 5 wanted with 3 in stock gives 3.
        if (pick && BatchMode() && isSl && want > 0)
            ASG_Tp->SetCell(cOut, row, core::FloatToTextMaxBlank(4, std::min(want, stock)));
        ++row;
    }
    if (remembered > 0)
        ASG_Tp->SetCheckBoxState(cPick, remembered, true);
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        ASG_Tp->SetCell(cNo, r, QString::number(r));
    ASG_Tp->SetColHidden(cStock, true);
    ASG_Tp->EndUpdate();
    filling_ = false;
    MarkChosen();
    if (remembered > 0)
        ASG_Tp->SetCurrentRow(remembered);
    ASG_Tp->View()->setFocus();
    if (isSl && BatchMode() && !rows.empty())
        EditQty(remembered > 0 ? remembered : ASG_Tp->FirstDataRow());
}

bool TFIMEISel::Taken(int row) const {
    if (!ASG_Tp->HasCheckBox(cPick, row))
        return false;
    return ASG_Tp->CheckBoxState(cPick, row);
}

void TFIMEISel::QtyChanged(int row) {
    if (!ASG_Tp->IsDataRow(row) || !ASG_Tp->HasCheckBox(cPick, row))
        return;
    // A quantity above zero chooses the row. One of zero or less leaves the choice as it is,
    // so that OK names the row whose quantity must be corrected.
    const double q = Qty(ASG_Tp->Cell(cOut, row));
    if (q <= 0)
        return;
    // Should ticking the box raise checkBoxClicked, its handler would replace the typed quantity
    // with the full stock: 2 typed with 12 in stock would turn into 12. The flag also mutes
    // dataChanged while the other rows are blanked.
    filling_ = true;
    ASG_Tp->SetCheckBoxState(cPick, row, true);
    if (RadioMode())
        for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
            if (r != row)
                ASG_Tp->SetCell(cOut, r, QString());
    filling_ = false;
    MarkChosen();
}

// Opens the quantity editor of a grid row, or does nothing if the editable test refuses it. edit
// needs a model index, which counts without the heading, so FixedRows is taken off.
void TFIMEISel::EditQty(int row) {
    if (!ASG_Tp->IsDataRow(row) || !ASG_Tp->IsCellEditable(cOut, row))
        return;
    ASG_Tp->SetCurrentRow(row);
    QAbstractItemView* v = ASG_Tp->View();
    const QModelIndex i = v->model()->index(row - ASG_Tp->FixedRows(), cOut);
    v->setCurrentIndex(i);
    v->edit(i);
}

// Moves to the next row, opening its quantity editor where there is one, or acts as OK on the
// last: with 3 data rows, Enter in row 3 clicks btn1.
void TFIMEISel::OnEnter() {
    const int row = std::max(ASG_Tp->CurrentRow(), ASG_Tp->FirstDataRow());
    if (row >= ASG_Tp->LastDataRow()) {
        btn1->click();
        return;
    }
    if (BatchMode() && isSl)
        EditQty(row + 1);
    else
        ASG_Tp->SetCurrentRow(row + 1);
}

void TFIMEISel::MarkChosen() {
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        ASG_Tp->SetRowColor(r, QColor(), Taken(r) ? QColor(Qt::red) : QColor());
}

// Builds the result in a local value first, so a refused row returns the user to the grid with
// qData or qCmmIMEIList unchanged. Serials skip the quantity checks and become a comma list;
// batches become JSON records.
void TFIMEISel::btn1Click() {
    TFBase::btn1Click();
    if (!BatchMode()) {
        QString list;
        for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
            if (Taken(r) && !ASG_Tp->Cell(cCode, r).isEmpty())
                list = core::AddToCommaList(list, ASG_Tp->Cell(cCode, r) + QLatin1Char(' ') +
                                                      RowDepot(r));
        if (list.isEmpty()) {
            core::ShowInfoMess(this, QStringLiteral("请选择商品！"));
            return;
        }
        qCmmIMEIList = list;
        isEdit = true;
        SetModalResult(core::mrOk);
        return;
    }
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        if (!Taken(r) || ASG_Tp->Cell(cCode, r).isEmpty())
            continue;
        // The result carries two decimals, and the checks see the rounded value: 0.004 becomes 0
        // and is refused as not above zero.
        const double q = core::RoundHalfAway(Qty(ASG_Tp->Cell(cOut, r)), 2);
        const double s = Qty(ASG_Tp->Cell(cStock, r));
        if (isSl && q <= 0) {
            core::ShowInfoMess(this, QStringLiteral("第") + QString::number(r) +
                                         QStringLiteral("行出库数量不能小于等于0，请修改！"));
            EditQty(r);
            return;
        }
        if (isSl && q > s) {
            core::ShowInfoMess(this, QStringLiteral("第") + QString::number(r) +
                                         QStringLiteral("行出库数量大于库存数量，请修改！"));
            EditQty(r);
            return;
        }
        data.push_back({{"SL", isSl ? core::FloatToTextMax(2, q).toStdString() : "0"},
                        {"SN", ASG_Tp->Cell(cCode, r).toStdString()},
                        {"DT", ASG_Tp->Cell(cDate, r).toStdString()},
                        {"CK", RowDepot(r).toStdString()}});
    }
    if (data.empty()) {
        core::ShowInfoMess(this, QStringLiteral("请选择商品！"));
        return;
    }
    qData = {{"Data", data}};
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFIMEISel::btn2Click() {
    TFBase::btn2Click();
    SetModalResult(core::mrClose);
}

namespace {

// Common run of the three pickers: exactly one of batchList and serialList is given, the other is
// null. The outputs change only on acceptance; a refused guard, a cancel or a dialog destroyed
// while open returns false and leaves them as they were.
bool RunPicker(QWidget* owner, const QString& commodityId, const QString& depotName,
               const QString& isImei, bool isSl, const QString& preselected, double quantity,
               nlohmann::ordered_json* batchList, QString* serialList) {
    core::DialogGuard<TFIMEISel> guard;
    if (guard.refused())
        return false;
    QPointer<TFIMEISel> dlg = new TFIMEISel(owner);
    dlg->qCmmdtID = commodityId;
    dlg->qDepotNM = depotName;
    dlg->allDepots = depotName.trimmed().isEmpty();
    dlg->IsIMEI = isImei;
    dlg->isSl = isSl;
    dlg->AXLH = preselected;
    dlg->ASL = quantity;
    if (batchList && batchList->is_object())
        dlg->qData = *batchList;
    const bool ok = core::ShowDialog(owner, dlg);
    if (!dlg)
        return false;
    if (ok && batchList)
        *batchList = dlg->qData;
    if (ok && serialList)
        *serialList = dlg->qCmmIMEIList;
    delete dlg.data();
    return ok;
}

} // namespace

// The "1" turns batch mode off, and a non-empty preselected switches the boxes to radio.
bool SelectIMEIDlg(QWidget* owner, const QString& commodityId, const QString& depotName,
                   QString& serialList, const QString& preselected) {
    return RunPicker(owner, commodityId, depotName, QStringLiteral("1"), false, preselected,
                     preselected.isEmpty() ? 0 : 1, nullptr, &serialList);
}

// Batch mode without quantities: the outbound column is hidden, and OK tests only that something
// was chosen.
bool ShowShelStockDlg(QWidget* owner, const QString& commodityId, const QString& depotName,
                      nlohmann::ordered_json& batchList) {
    return RunPicker(owner, commodityId, depotName, QStringLiteral("0"), false, QString(), 0,
                     &batchList, nullptr);
}

// A non-empty batchNo puts the picker in radio mode, where LoadRows looks for that number alone
// and does not consult the incoming list.
bool SelectShelOutDlg(QWidget* owner, const QString& commodityId, const QString& depotName,
                      nlohmann::ordered_json& batchList, const QString& batchNo, double quantity) {
    return RunPicker(owner, commodityId, depotName, QStringLiteral("0"), true, batchNo, quantity,
                     &batchList, nullptr);
}

} // namespace masterdata
