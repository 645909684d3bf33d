/*
 * Lists goods with a suggested purchase quantity for one warehouse and passes the ticked ones to
 * the order screen. ACreate fills the filter lists and lays out the columns, Query sends the
 * filters to the service, and FillRows turns the JSON reply into grid rows with tick boxes. Ticks
 * live only in the grid: TickRow sets them and HandOverRows reads them back when the order is
 * made. The column keys tie it together, since reply members, grid cells and handed-over fields
 * use the same names.
 */
#include "TFFAutoOdres.h"

#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>

namespace trade {

TFFAutoOdres::TFFAutoOdres(QWidget* parent) : TFFBaseGrid(parent) {
    setObjectName(QStringLiteral("TFFAutoOdres"));
    CAL_4->setText(QStringLiteral("智能补货"));
    APNL_5Cpt->setText(QStringLiteral("智能补货列表"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    AEDT_Cmmdt = AddPickFilter(QStringLiteral("AEDT_Cmmdt"), QStringLiteral("商品"),
                               QStringLiteral("编码/名称/规格"));
    ACB_Tag = new QComboBox(p);
    ACB_Tag->setObjectName(QStringLiteral("ACB_Tag"));
    ACB_Tag->setEditable(true);
    AddField(QStringLiteral("标签"), ACB_Tag);
    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    AddField(QStringLiteral("类别"), ACB_Type);
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    ACB_Depot->setEditable(true);
    AddField(QStringLiteral("仓库"), ACB_Depot);
    ACHK_1->setText(QStringLiteral(" 只显示建议采购量大于0的商品"));
    bar->addWidget(ACHK_1);
    ATB_Find = core::NamedToolButton("ATB_Find", QStringLiteral("查询"), p);
    bar->addWidget(ATB_Find);
    bar->addStretch();
    // Watched by eventFilter, which runs the query when Enter is pressed here.
    ACB_Tag->installEventFilter(this);
    BindInput(ACB_Type);

    QHBoxLayout* tools = ButtonLayout();
    // Example of the formula: 50 on sales orders, 20 in stock, 10 on purchase orders and a minimum
    // of 5 give 50 - 20 - 10 + 5 = 25. The figure itself arrives in the reply as OderQty; nothing
    // here calculates it.
    auto* hint = new QLabel(
        QStringLiteral("建议采购量 = 销售在订量 - 库存余额 - 进货在订量 + 最低库存设定值"), this);
    hint->setObjectName(QStringLiteral("AL_Hint"));
    ATB_ToOdre = core::NamedToolButton("ATB_ToOdre", QStringLiteral("生成订单"), this);
    ATB_Print = NewPrintButton("ATB_Print", QStringLiteral("打印"), this);
    tools->addWidget(hint);
    tools->addWidget(ATB_ToOdre);
    tools->addWidget(ATB_Print);

    connect(ATB_Find, &QToolButton::clicked, this, [this] { Query(); });
    connect(ATB_ToOdre, &QToolButton::clicked, this, [this] { HandOver(); });
    // Goes through TickRow so that the row colour follows the box.
    connect(ASG_Tp, &platform::QuilloGrid::checkBoxClicked, this,
            [this](int col, int row, bool on) {
                if (col == 1)
                    TickRow(row, on);
            });
    // A double click anywhere on a line flips its tick. The view counts data lines from 0, so the
    // fixed rows are added before the visible row is mapped to the real one.
    connect(ASG_Tp->View(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        const int row = ASG_Tp->RealRowOfVisible(ASG_Tp->FixedRows() + i.row());
        if (ASG_Tp->HasCheckBox(1, row))
            TickRow(row, !ASG_Tp->CheckBoxState(1, row));
    });
    ASG_Tp->SetEditableTest([this](int c, int r) { return c == 1 && ASG_Tp->HasCheckBox(1, r); });

    // The head box over the tick column sets every row at once.
    ACHK_Head = new QCheckBox(ASG_Tp);
    ACHK_Head->setObjectName(QStringLiteral("ACHK_Head"));
    connect(ACHK_Head, &QCheckBox::toggled, this, &TFFAutoOdres::TickAll);
    connect(ASG_Tp->Heading(), &QHeaderView::sectionResized, this, [this] { PlaceHeadBox(); });
}

// The first item of each entry is the key that SetCells and GetCells look up, so it must match the
// member name in the reply. The last three columns carry values for the order screen; c_Units also
// supplies the base unit shown in c_Unit.
void TFFAutoOdres::BuildColumns() {
    using A = core::ColAlign;
    static const core::ColumnSpec defs[] = {
        {"A", "序", 30, A::Center, false},
        {"B", "选", 30, A::Center, false},
        {"c_Pm", "商品", 260, A::Left, false},
        {"c_Unit", "单位", 45, A::Center, false},
        {"SumSellQty", "当前销售订单数量", 150, A::Right, false},
        {"SumQty", "库存余额", 150, A::Right, false},
        {"SumOderQty", "当前进货订单数量", 150, A::Right, false},
        {"SumMinOty", "最低库存设定值", 150, A::Right, false},
        {"OderQty", "建议采购量", 150, A::Right, false},
        {"c_Units", "c_Units", 10, A::Center, true},
        {"c_ID", "c_ID", 10, A::Center, true},
        {"Deptcd", "Deptcd", 10, A::Center, true},
    };
    dataCol_H = Json::object();
    dataCol_H["ColH"] = core::ColumnDefs(defs);
    GridHeadCpt_N(0);
    // The head box stands where the title of the tick column would.
    ASG_Tp->SetCell(1, 0, QString());
    // Laying out the columns can move the tick column, so the box is placed again.
    PlaceHeadBox();
}

void TFFAutoOdres::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    ACHK_FY->setChecked(false);
    ACHK_FY->setVisible(false);
    ACHK_1->setVisible(true);
    ACHK_1->setChecked(true);
    ACB_Tag->clear();
    std::string tags;
    if (core::GetBasicInCmmdtTag(tags))
        for (const QString& t : QString::fromStdString(tags).split(
                 QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
            ACB_Tag->addItem(t);
    // Added after the loop so that a blank choice comes first, and exists even when no tags could
    // be fetched.
    ACB_Tag->insertItem(0, QString());
    ACB_Tag->setCurrentIndex(0);
    readDepot(ACB_Depot, false);
    // Starts with no warehouse selected, so the user has to pick one before Query goes ahead.
    ACB_Depot->setCurrentIndex(-1);
    core::FillTypeSelect(ACB_Type, true);
    core::ComboAddItem(ACB_Type, QString(), QString());
    ACB_Type->setCurrentIndex(-1);
    BuildColumns();
}

// Empties the two lists that ACreate fills again; it clears ACB_Tag itself.
bool TFFAutoOdres::AClose() {
    TFFBaseGrid::AClose();
    core::ComboClearItems(ACB_Depot);
    core::ComboClearItems(ACB_Type);
    return true;
}

// Keeps the picked commodity's id beside the visible text, for QueryObject to read. Text that is
// not a number gives 0.
void TFFAutoOdres::TipCmmdtReturn(const QString& sVal) {
    AEDT_Cmmdt->setProperty("Tag", sVal.toLongLong());
}

Json TFFAutoOdres::QueryObject() const {
    Json q = Json::object();
    // The text decides first: once the field is emptied, 0 is sent even though the Tag property
    // still holds the earlier pick.
    q["CmmdtID"] =
        AEDT_Cmmdt->text().trimmed().isEmpty() ? 0 : AEDT_Cmmdt->property("Tag").toLongLong();
    const QString type = core::ComboSelValue(ACB_Type);
    q["CmTyp"] = type.isEmpty() ? std::string() : core::QuoteCommaList(type).toStdString();
    q["CmTag"] = core::DropSpecialChars(ACB_Tag->currentText()).toStdString();
    q["DepotID"] = core::ComboSelValue(ACB_Depot).toLongLong();
    // The restriction to positive suggestions is only passed on as a flag; FillRows shows every
    // row it receives.
    q["IS0"] = ACHK_1->isChecked() ? 1 : 0;
    return q;
}

bool TFFAutoOdres::Query() {
    // A warehouse is required: the text must be one of the list.
    if (core::CheckComboInput(this, ACB_Depot))
        return false;
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    std::string answer;
    if (!core::GetAutoOdres(wire::DumpCompact(QueryObject()), answer))
        return false;
    // Parsed here before anything changes, so an unreadable reply leaves the previous list and its
    // qQryWhere as they were.
    Json rows;
    if (!core::ParseJsonArray(QString::fromStdString(answer), rows))
        return false;
    // Records the filter texts that belong to the rows about to be shown.
    qQryWhere = Json::object();
    qQryWhere["上左"] =
        core::JsonRecsToObj({core::MakeJsonRec(QStringLiteral("商品"), AEDT_Cmmdt->text()),
                             core::MakeJsonRec(QStringLiteral("类别"), ACB_Type->currentText())});
    qQryWhere["上右"] =
        core::JsonRecsToObj({core::MakeJsonRec(QStringLiteral("仓库"), ACB_Depot->currentText())});
    return FillRows(QString::fromStdString(answer));
}

bool TFFAutoOdres::FillRows(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return false;
    ASG_Tp->BeginUpdate();
    // Old boxes and colours go before the row count changes, so none carries over to the new
    // result.
    ASG_Tp->RemoveAllCheckBoxes();
    ASG_Tp->ClearRowColors();
    // An empty reply still keeps one data row. It gets no tick box, which is how TickRow and
    // HandOverRows know to pass over it.
    ResetDataRows(std::max<int>(1, int(rows.size())), false);
    const int first = ASG_Tp->FirstDataRow();
    int row = first;
    for (const Json& e : rows) {
        ASG_Tp->SetCell(0, row, QString::number(row - first + 1));
        ASG_Tp->AddCheckBox(1, row, false);
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it)
                SetCells(QString::fromStdString(it.key()), row,
                         core::GridPlainText(core::FormatCellText(core::JsonText(it.value()))));
        // Written after the member loop, so the unit derived from c_Units replaces any c_Unit in
        // the reply.
        SetCells(QStringLiteral("c_Unit"), row,
                 core::GetBaseUnit(core::JsonMemberText(e, QStringLiteral("c_Units"))));
        ++row;
    }
    ASG_Tp->EndUpdate();
    {
        // The new rows start unticked, so the head box is reset to match; blocking its signal
        // keeps this from running TickAll.
        const QSignalBlocker b(ACHK_Head);
        ACHK_Head->setChecked(false);
    }
    CheckDataK();
    setStateTxt(QStringLiteral("订单"));
    return true;
}

void TFFAutoOdres::TickRow(int row, bool on) {
    if (!ASG_Tp->HasCheckBox(1, row))
        return;
    ASG_Tp->SetCheckBoxState(1, row, on);
    ASG_Tp->SetRowColor(row, QColor(), on ? QColor(Qt::red) : QColor());
}

void TFFAutoOdres::TickAll(bool on) {
    ASG_Tp->BeginUpdate();
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        TickRow(r, on);
    ASG_Tp->EndUpdate();
}

Json TFFAutoOdres::HandOverRows() const {
    Json out = Json::array();
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        if (!ASG_Tp->HasCheckBox(1, r) || !ASG_Tp->CheckBoxState(1, r))
            continue;
        Json o = Json::object();
        // Values are taken as the grid shows them, so all of them, OderQty included, are handed
        // over as strings.
        for (const char* f : {"c_ID", "c_Units", "OderQty", "Deptcd", "c_Unit", "c_Pm"})
            o[f] = GetCells(QString::fromLatin1(f), r).toStdString();
        out.push_back(std::move(o));
    }
    return out;
}

bool TFFAutoOdres::HandOver() {
    const Json rows = HandOverRows();
    if (rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("选择或输入至少一条数据后，再转进货订单吧！"));
        return false;
    }
    const Json data = {{"Data", rows}};
    // The outer object is put together as text with unquoted keys, and the rows sit two levels
    // down: {ID:0,type:"auto",Data:{"Data":[...]}}. The receiver must accept exactly this form.
    core::SessionHost().OpenMenuItem(
        core::mtOdre, QStringLiteral("{ID:0,type:\"auto\",Data:") +
                          QString::fromStdString(wire::DumpCompact(data)) + QLatin1Char('}'));
    return true;
}

void TFFAutoOdres::PlaceHeadBox() {
    if (!ACHK_Head)
        return;
    QHeaderView* h = ASG_Tp->Heading();
    // The box is a child of the grid, not of the header, so header positions are shifted by the
    // viewport's origin within the grid.
    const QPoint origin = ASG_Tp->View()->viewport()->mapTo(ASG_Tp, QPoint(0, 0));
    const QSize box = ACHK_Head->sizeHint();
    // Centres the box in column 1: with a width of 30 and a box of 16 it starts 7 pixels in.
    const int x =
        origin.x() + h->sectionViewportPosition(1) + (h->sectionSize(1) - box.width()) / 2;
    // The space above the viewport is the heading's height; the lower limit of 0 keeps a box
    // taller than that from starting above the grid.
    const int y = std::max(0, (origin.y() - box.height()) / 2);
    ACHK_Head->setGeometry(QRect(QPoint(x, y), box));
    ACHK_Head->raise();
}

void TFFAutoOdres::resizeEvent(QResizeEvent* e) {
    TFFBaseGrid::resizeEvent(e);
    PlaceHeadBox();
}

bool TFFAutoOdres::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == ACB_Tag && core::IsEnterKeyPress(ev)) {
        // Enter is consumed here, so neither the base class nor the combo box handles it as well.
        Query();
        return true;
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace trade
