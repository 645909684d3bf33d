/*
 * Lets the user set minimum stock levels for the goods of one warehouse. QueryData sends the
 * chosen filters, and FillGrid turns the reply into grid rows and swaps the filter panel for the
 * edit panel once there are rows. The minimum column is then typed into or shifted by BatchChange,
 * and SaveMinQty posts the rows and fills the grid again from its reply. qLastQuery and qLastDepot
 * hold what was last queried, so a save goes to that warehouse. qDirty marks unsaved edits, and
 * CloseAllowed reads it before the dialog closes.
 */
#include "TFMinQty.h"

#include "MasterDataCommon.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UDataServer.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>

namespace masterdata {

using namespace core;

namespace {

// The minimum column edits decimals as the grid shows them (at most 2 places).
class MinDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator is a child of the line edit and goes with it. The C locale fixes the decimal
    // point as a dot whatever the system setting, and standard notation refuses exponents such as
    // 1e5.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("minEdit"));
        auto* v = new QDoubleValidator(0, 1e12, 2, e);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        e->setValidator(v);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    }
};

QComboBox* Box(QWidget* parent, QHBoxLayout* lay, const char* name, const QString& label,
               bool editable) {
    auto* l = new QLabel(label, parent);
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    c->setMinimumWidth(140);
    c->setProperty("labelText", label);
    l->setBuddy(c);
    lay->addWidget(l);
    lay->addWidget(c);
    return c;
}

QPushButton* Button(QWidget* parent, QHBoxLayout* lay, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    lay->addWidget(b);
    return b;
}

} // namespace

// The entries stand in the order of TFMinQty::Col, since the grid code uses a Col value as the
// index here. A new column needs its entry and its enum value at the same place. The first entry
// has no field because FillGrid writes the row number there.
const std::vector<MinQtyColumn>& MinQtyColumns() {
    static const std::vector<MinQtyColumn> cols = {
        {"", "", Qt::AlignCenter, 35},
        {"c_MCode", "编号", Qt::AlignLeft | Qt::AlignVCenter, 100},
        {"c_Name", "商品名称", Qt::AlignLeft | Qt::AlignVCenter, 180},
        {"c_spec", "规格", Qt::AlignLeft | Qt::AlignVCenter, 90},
        {"c_PrVal", "属性", Qt::AlignLeft | Qt::AlignVCenter, 90},
        {"c_UnitsBase", "单位", Qt::AlignCenter, 50},
        {"I_MinOty", "最低库存", Qt::AlignRight | Qt::AlignVCenter, -1},
        {"c_ID", "ID", Qt::AlignLeft, 0},
        {"I_ID", "IID", Qt::AlignLeft, 0},
    };
    return cols;
}

TFMinQty::TFMinQty(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFMinQty"));
    setWindowTitle(QStringLiteral("最低库存设置"));
    resize(900, 600);
    btn1->hide();
    AHL_2->setText(QStringLiteral("请先选择仓库后，再设置商品的最低库存......"));

    APNL_Qry = new QWidget(APNL_2);
    APNL_Qry->setObjectName(QStringLiteral("APNL_Qry"));
    auto* q = new QHBoxLayout(APNL_Qry);
    ACBB_Depot = Box(APNL_Qry, q, "ACBB_Depot", QStringLiteral("仓库"), true);
    ACBB_Type = Box(APNL_Qry, q, "ACBB_Type", QStringLiteral("商品类别"), false);
    ACBB_Tag = Box(APNL_Qry, q, "ACBB_Tag", QStringLiteral("标签"), true);
    btn_Qry = Button(APNL_Qry, q, "btn_Qry", QStringLiteral("查询"));
    q->addStretch(1);

    APNL_Edt = new QWidget(APNL_2);
    APNL_Edt->setObjectName(QStringLiteral("APNL_Edt"));
    auto* e = new QHBoxLayout(APNL_Edt);
    e->addWidget(new QLabel(QStringLiteral("数量"), APNL_Edt));
    AEDT_Num = new QSpinBox(APNL_Edt);
    AEDT_Num->setObjectName(QStringLiteral("AEDT_Num"));
    AEDT_Num->setRange(1, 50);
    e->addWidget(AEDT_Num);
    btn_Add = Button(APNL_Edt, e, "btn_Add", QStringLiteral("批量增加"));
    btn_Dec = Button(APNL_Edt, e, "btn_Dec", QStringLiteral("批量减少"));
    btn_ReQry = Button(APNL_Edt, e, "btn_ReQry", QStringLiteral("重新查询"));
    btn_Save = Button(APNL_Edt, e, "btn_Save", QStringLiteral("保存"));
    e->addStretch(1);
    APNL_Edt->hide();

    ASG_1 = NewListGrid(APNL_2, "ASG_1", cCount);
    ASG_1->SetColEditable(cMin, true);
    ASG_1->View()->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // A view does not own its delegate, so ASG_1 is the parent that deletes it.
    ASG_1->View()->setItemDelegateForColumn(cMin, new MinDelegate(ASG_1));
    img_Empty = new QLabel(QStringLiteral("没有找到符合条件的商品"), ASG_1);
    img_Empty->setObjectName(QStringLiteral("img_Empty"));
    img_Empty->setAlignment(Qt::AlignCenter);
    img_Empty->setStyleSheet(QStringLiteral("color:#A0A0A0;font-size:16px;"));
    img_Empty->hide();

    ContentLayout()->addWidget(APNL_Qry);
    ContentLayout()->addWidget(APNL_Edt);
    ContentLayout()->addWidget(ASG_1, 1);

    connect(btn_Qry, &QPushButton::clicked, this, [this] { QueryData(); });
    if (ACBB_Tag->lineEdit())
        connect(ACBB_Tag->lineEdit(), &QLineEdit::returnPressed, this, [this] { QueryData(); });
    connect(btn_Add, &QPushButton::clicked, this, [this] { BatchChange(true); });
    connect(btn_Dec, &QPushButton::clicked, this, [this] { BatchChange(false); });
    connect(btn_Save, &QPushButton::clicked, this, [this] {
        const QString caption = SaveBtn(btn_Save);
        SaveMinQty();
        HfSaveBtn(btn_Save, caption);
    });
    connect(btn_ReQry, &QPushButton::clicked, this, [this] {
        if (ShowAskMess(this, QStringLiteral("确定要放弃本次修改，重新查询吗？")))
            NewQuery();
    });
    // Any change in the model counts as an edit, including one made by code, so the methods that
    // load the grid clear qDirty after their last write.
    connect(ASG_1->View()->model(), &QAbstractItemModel::dataChanged, this,
            [this] { qDirty = true; });

    // Closing asks first while edits are unsaved.
    disconnect(btn2, &QPushButton::clicked, this, nullptr);
    connect(btn2, &QPushButton::clicked, this, [this] {
        if (!CloseAllowed())
            return;
        btn2Click();
        SetModalResult(mrClose);
    });

    ReadCombos();
    ResetGrid();
}

void TFMinQty::ReadCombos() {
    std::string tags;
    if (GetBasicInCmmdtTag(tags))
        ComboLoadList(ACBB_Tag, Q(tags), true);
    FillTypeSelect(ACBB_Type, true);
    std::string depots;
    if (GetCmmdDepot(depots))
        ComboLoadPairs(ACBB_Depot, Q(depots), false);
}

void TFMinQty::ResetGrid() {
    ASG_1->BeginUpdate();
    ASG_1->SplitAllCells();
    ASG_1->SetRowCount(2);
    ASG_1->ClearNormalCells();
    const auto& cols = MinQtyColumns();
    for (int c = 0; c < cCount; ++c) {
        ASG_1->SetCell(c, 0, QString::fromUtf8(cols[c].title));
        ASG_1->SetColAlignment(c, cols[c].align);
        // A width of -1 is skipped here and set by SizeColumns. A column hidden by 0 still carries
        // the ids that SaveMinQty reads.
        if (cols[c].width > 0)
            ASG_1->SetColWidth(c, cols[c].width);
        ASG_1->SetColHidden(c, cols[c].width == 0);
    }
    ASG_1->EndUpdate();
    img_Empty->hide();
    qDirty = false;
    SizeColumns();
}

// Gives the minimum column what the fixed columns leave, but at least 80. The fixed widths add up
// to 545, so a grid 900 wide leaves 900 - 545 - 4 = 351, or 331 with more than 18 rows. As the row
// count takes part, this runs after each load and not only on resize.
void TFMinQty::SizeColumns() {
    const auto& cols = MinQtyColumns();
    int used = 0;
    for (int c = 0; c < cCount; ++c)
        if (cols[c].width > 0)
            used += cols[c].width;
    ASG_1->SetColWidth(cMin,
                       qMax(80, ASG_1->width() - used - 4 - (ASG_1->RowCount() > 18 ? 20 : 0)));
    img_Empty->setGeometry(ASG_1->rect());
}

void TFMinQty::resizeEvent(QResizeEvent* e) {
    TFBase::resizeEvent(e);
    SizeColumns();
}

void TFMinQty::QueryData() {
    if (CheckComboInput(this, ACBB_Depot))
        return;
    // Both values are kept for SaveMinQty, which must use the warehouse of the rows on screen and
    // not what the combo shows by then.
    qLastDepot = ComboSelValue(ACBB_Depot);
    Json body{{"Deptcd", S(qLastDepot)},
              {"CmmType", S(ComboSelValue(ACBB_Type))},
              {"TagType", S(ACBB_Tag->currentText())}};
    qLastQuery = Q(wire::DumpCompact(body));
    std::string result;
    if (CallService("strgacc_model/GetCmmdrDeptcdMin", S(qLastQuery), result, true, true))
        FillGrid(result);
}

// Takes the array from a query or from a save. Anything else returns false before the grid is
// touched, so the rows on screen stay.
bool TFMinQty::FillGrid(const std::string& answer) {
    const Json rows = ParseReply(answer);
    if (!rows.is_array())
        return false;
    const auto& cols = MinQtyColumns();
    ASG_1->CloseEditor();
    ASG_1->BeginUpdate();
    // Row 0 is the heading, so 5 goods need 6 rows; an empty array still keeps 2, which leaves one
    // blank row.
    ASG_1->SetRowCount(qMax(2, int(rows.size()) + 1));
    ASG_1->ClearNormalCells();
    int r = 1;
    for (const Json& row : rows) {
        ASG_1->SetCell(cNo, r, QString::number(r));
        for (int c = cCode; c < cCount; ++c)
            ASG_1->SetCell(c, r, JField(row, cols[c].field));
        ASG_1->SetCell(cMin, r, FloatToTextMaxBlank(2, TextToDouble(JField(row, "I_MinOty"))));
        ++r;
    }
    ASG_1->EndUpdate();
    SizeColumns();
    bool empty = true;
    for (int c = 0; c < cCount; ++c)
        empty = empty && ASG_1->Cell(c, 1).isEmpty();
    img_Empty->setVisible(empty);
    // The panels swap only when there is something to edit; after an empty first query the filters
    // stay in view to be changed.
    if (!rows.empty()) {
        APNL_Qry->hide();
        APNL_Edt->show();
    }
    qDirty = false;
    return true;
}

void TFMinQty::BatchChange(bool up) {
    const QString amount = QString::number(AEDT_Num->value());
    if (!ShowAskMess(this, (up ? QStringLiteral("确定要将所有最低库存增加")
                               : QStringLiteral("确定要将所有最低库存减少")) +
                               amount + QStringLiteral("吗？")))
        return;
    ASG_1->CloseEditor();
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r) {
        if (ASG_1->Cell(cId, r).trimmed().isEmpty())
            continue;
        // The floor is zero: 3.5 reduced by 5 gives -1.5 and counts as 0, while 8 reduced by 5
        // gives 3.
        double v = TextToDouble(ASG_1->Cell(cMin, r)) + (up ? 1 : -1) * AEDT_Num->value();
        ASG_1->SetCell(cMin, r, FloatToTextMaxBlank(2, qMax(v, 0.0)));
    }
    qDirty = true;
}

// Returns true only after the service call succeeded. A false return does not clear qDirty, so
// unsaved edits are still asked about on closing.
bool TFMinQty::SaveMinQty() {
    ASG_1->CloseEditor();
    Json data = Json::array();
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r) {
        const QString id = ASG_1->Cell(cId, r).trimmed();
        if (id.isEmpty())
            continue;
        const QString iid = TrimOrDefault(ASG_1->Cell(cIid, r), QStringLiteral("0"));
        const QString min = ASG_1->Cell(cMin, r);
        // A row whose I_ID is blank or 0 is sent only with a minimum above zero. A row with
        // another I_ID is sent in any case, so its minimum can be set back: I_ID 0 with minimum 0
        // is skipped, I_ID 7 with minimum 0 goes.
        if (iid == QLatin1String("0") && !(TextToDouble(min) > 0))
            continue;
        data.push_back({{"I_CmID", S(id)},
                        {"I_ID", S(iid)},
                        {"I_MinOty", S(min)},
                        {"I_Deptcd", S(qLastDepot)}});
    }
    if (data.empty()) {
        ShowInfoMess(this, QStringLiteral("请录入有效的最低库存数据！"));
        return false;
    }
    // findTxt repeats the last query as JSON text inside the JSON body, and FillGrid loads the
    // reply just as it loads a query reply.
    Json body{{"Data", data}, {"findTxt", S(qLastQuery)}};
    std::string result;
    if (!CallService("Strgacc_model/SaveDeptcdMin", wire::DumpCompact(body), result, true, true))
        return false;
    FillGrid(result);
    qSaved = isEdit = true;
    qDirty = false;
    return true;
}

void TFMinQty::NewQuery() {
    APNL_Edt->hide();
    APNL_Qry->show();
    ACBB_Depot->setFocus();
    ResetGrid();
}

// The editor is closed before qDirty is read, so that a value it still writes back counts as an
// edit. While the edit panel is hidden there is nothing to save and no question.
bool TFMinQty::CloseAllowed() {
    ASG_1->CloseEditor();
    // Edits made after a save are asked about like the first ones.
    if (APNL_Edt->isHidden() || !qDirty)
        return true;
    return ShowAskMess(this, QStringLiteral("确定要放弃本次修改，关闭窗体吗？"));
}

void TFMinQty::btn2Click() {
    TFBase::btn2Click();
}

// Esc reaches a Qt dialog here and not through btn2, so the same question is asked.
void TFMinQty::reject() {
    if (CloseAllowed())
        TFBase::reject();
}

// The result tells whether a save went through, whichever way the dialog was closed. QPointer
// turns null if the dialog is destroyed while it runs, for instance along with its owner; then the
// answer is false and deleting null does nothing.
bool ShowMinQtyDlg(QWidget* owner) {
    if (!HasAnyRight("10056", "J2,J3,J4"))
        return false;
    DialogGuard<TFMinQty> guard;
    if (guard.refused())
        return false;
    QPointer<TFMinQty> dlg = new TFMinQty(owner);
    ShowDialog(owner, dlg);
    const bool saved = dlg && dlg->qSaved;
    delete dlg.data();
    return saved;
}

} // namespace masterdata
