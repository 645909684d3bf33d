/*
 * Edits one commodity on a page: its basic data, units with their price ratios, and property
 * variants. ACreate loads the pick lists and then reads a record for editing, copies one or starts
 * a new entry, which CID and edtCp tell apart. Typed prices flow through the ratios into the units
 * grid and the variants grid, and SaveCommodity collects everything into one JSON body. The flag
 * loading_ mutes change handlers while code fills the widgets, dirty_ guards unsaved edits, and
 * isSaveState postpones the table sync until the page is closed or hidden.
 */
#include "TFFCmmdtExits.h"

#include "masterdata/MasterDataCommon.h"
#include "masterdata/TFBasicin.h"
#include "masterdata/TFCmmdtType.h"
#include "masterdata/TFDepot.h"
#include "masterdata/TFPrEdit.h"
#include "masterdata/TFUnitEdit.h"

#include "core/cache/UCacheSync.h"
#include "core/gateway/UDataServer.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "platform/grid/GridEditors.h"
#include "wire/Json.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace masterdata {

using namespace core;

namespace {

QLineEdit* Edit(QWidget* parent, const char* name, int maxLen) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLen);
    return e;
}

QComboBox* Combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QToolButton* Tool(QWidget* parent, const char* name, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("…"));
    b->setToolTip(hint);
    return b;
}

QListWidget* CheckList(QWidget* parent, const char* name) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMaximumHeight(70);
    return l;
}

// The factor of an auxiliary unit from its "=12 个" cell; 1 when empty.
double FactorOf(const QString& rateCell) {
    if (rateCell.isEmpty())
        return 1;
    const int sp = int(rateCell.indexOf(QLatin1Char(' ')));
    // For "=12 个" the blank is at position 3, so two characters from position 1 are taken and the
    // factor is 12. Without a blank, everything after the equals sign is converted. UnitsChange
    // writes this cell format, so the two must change together.
    return TextToDouble(rateCell.mid(1, sp < 0 ? -1 : sp - 1));
}

// The auxiliary units of a UnitsText as (factor, name) pairs, in order.
QList<QPair<QString, QString>> ExtraUnits(const QString& units) {
    // A text such as "个(12:箱;144:件)" gives the pairs (12, 箱) and (144, 件). Without an opening
    // bracket there is no auxiliary unit and the list is empty.
    QList<QPair<QString, QString>> out;
    const int open = int(units.indexOf(QLatin1Char('(')));
    if (open < 0)
        return out;
    QString inner = units.mid(open + 1);
    inner.remove(QLatin1Char(')'));
    for (const QString& piece : inner.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = int(piece.indexOf(QLatin1Char(':')));
        // A piece with no colon, or with nothing before it, is dropped, so the result can be
        // shorter than the number of pieces.
        if (colon > 0)
            out.append({piece.left(colon).trimmed(), piece.mid(colon + 1).trimmed()});
    }
    return out;
}

// A stored price as the edits show it: at least two decimals ("12.5" -> "12.50", "11" ->
// "11.00"), more when it has them; what is no number stays as it is.
QString PriceShown(const QString& stored) {
    const QString t = stored.trimmed();
    // Empty text becomes a plain "0", without decimals, and other text that is no number passes
    // through unchanged.
    if (!IsNumberText(t))
        return t.isEmpty() ? QStringLiteral("0") : t;
    const int dot = int(t.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return t + QStringLiteral(".00");
    // "12.5" has four characters with the point at index 2, which leaves one decimal, so one zero
    // is added. "12.345" already has three and stays whole, so no stored precision is lost.
    return t.size() - dot - 1 >= 2 ? t : t + QString(2 - (t.size() - dot - 1), QLatin1Char('0'));
}

// The link names come back as the href in VariantAnchor and in the hint function, so all three
// places must use the same words.
QString ActLinks() {
    return CenterLinks({Link(QStringLiteral("add"), QStringLiteral("add")),
                        Link(QStringLiteral("del"), QStringLiteral("del"))});
}

// Both an empty cell and "0" mean that there is no stored value. New variant rows carry "0" as
// their code, while a cell that was never filled is empty.
bool Stored(const QString& code) {
    return !code.isEmpty() && code != QLatin1String("0");
}

QStringList CategoryNames(const QString& prNm) {
    // Stored names are "/"-joined; older rows used commas.
    QString t = prNm;
    // Turning commas into slashes first lets one split read both forms: "颜色,尺码" and "颜色/尺码" give
    // the same two names. Empty parts are skipped.
    t.replace(QLatin1Char(','), QLatin1Char('/'));
    QStringList out;
    for (const QString& s : t.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out << s.trimmed();
    return out;
}

} // namespace

TFFCmmdtExits::TFFCmmdtExits(QWidget* parent) : TFFBase(parent) {
    setObjectName(QStringLiteral("TFFCmmdtExits"));
    RegisterLinkPictures();
    BuildLayout();
}

TFFCmmdtExits::~TFFCmmdtExits() = default;

// Starting items and texts are set before the change signals are connected, so building the page
// neither marks it as changed nor runs the handlers. Keep that order when adding a field.
void TFFCmmdtExits::BuildLayout() {
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* v = new QVBoxLayout(body);

    auto* top = new QHBoxLayout;
    lbl1 = new QLabel(body);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    AHL_1 = new QLabel(body);
    AHL_1->setObjectName(QStringLiteral("AHL_1"));
    AHL_1->hide();
    top->addWidget(lbl1);
    top->addWidget(AHL_1, 1);
    btn7 = new QPushButton(QStringLiteral("新 增"), body);
    AGB_Save = new QPushButton(QStringLiteral("保存"), body);
    AGB_SaveNew = new QPushButton(QStringLiteral("保存并新增"), body);
    AGB_btn14 = new QPushButton(QStringLiteral("刷新列表"), body);
    AGB_1 = new QPushButton(QStringLiteral("核算使用率"), body);
    AGB_1->setToolTip(QStringLiteral("当您想删除本商品，且确认确实本商品没有出入库或订单记录时，"
                                     "删除前请用此功能"));
    for (auto [b, n] : {std::pair{btn7, "btn7"},
                        {AGB_Save, "AGB_Save"},
                        {AGB_SaveNew, "AGB_SaveNew"},
                        {AGB_btn14, "AGB_btn14"},
                        {AGB_1, "AGB_1"}}) {
        b->setObjectName(QString::fromLatin1(n));
        top->addWidget(b);
    }
    v->addLayout(top);

    auto* g = new QGridLayout;
    int row = 0;
    // The asterisk of a required field shows in the caption but is removed from the labelText
    // property, so that property holds the bare field name. The three fields with an asterisk are
    // the ones SaveCommodity checks before sending.
    auto label = [&](const QString& t, int r, int c, QWidget* buddy) {
        auto* l = new QLabel(t, body);
        l->setBuddy(buddy);
        buddy->setProperty("labelText", QString(t).remove(QLatin1Char('*')));
        g->addWidget(l, r, c);
    };
    AEDT_BH = Edit(body, "AEDT_BH", 10);
    AEDT_BH->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,10}")), AEDT_BH));
    AEDT_MC = Edit(body, "AEDT_MC", 30);
    AEDT_Py = Edit(body, "AEDT_Py", 30);
    AEDT_QRcode = Edit(body, "AEDT_QRcode", 30);
    AEDT_spec = Edit(body, "AEDT_spec", 30);
    AEDT_Node = Edit(body, "AEDT_Node", 70);
    ACB_Type = Combo(body, "ACB_Type");
    ACB_Depot = Combo(body, "ACB_Depot");
    ACB_Brand = Combo(body, "ACB_Brand");
    ACEDT_Tag = CheckList(body, "ACEDT_Tag");
    AMB_1 = Tool(body, "AMB_1", QStringLiteral("商品类别设置"));
    AMB_2 = Tool(body, "AMB_2", QStringLiteral("标签类别设置"));
    AMB_3 = Tool(body, "AMB_3", QStringLiteral("仓库设置"));
    AMB_7 = Tool(body, "AMB_7", QStringLiteral("品牌/产地设置"));
    AMB_4 = Tool(body, "AMB_4", QStringLiteral("商品属性设置"));
    AMB_5 = Tool(body, "AMB_5", QStringLiteral("新增计量单位"));
    AMB_5->setText(QStringLiteral("+"));
    AMB_6 = Tool(body, "AMB_6", QStringLiteral("删除计量单位"));
    AMB_6->setText(QStringLiteral("-"));
    label(QStringLiteral("*商品编号"), row, 0, AEDT_BH);
    g->addWidget(AEDT_BH, row, 1);
    label(QStringLiteral("*商品名称"), row, 2, AEDT_MC);
    g->addWidget(AEDT_MC, row, 3);
    label(QStringLiteral("拼音缩写"), row, 4, AEDT_Py);
    // The last item of a grid line carries the row++ and moves the layout on. A field added to the
    // line has to come before it, or it lands one row too low.
    g->addWidget(AEDT_Py, row++, 5);
    label(QStringLiteral("条形码"), row, 0, AEDT_QRcode);
    g->addWidget(AEDT_QRcode, row, 1);
    label(QStringLiteral("规格型号"), row, 2, AEDT_spec);
    g->addWidget(AEDT_spec, row, 3);
    label(QStringLiteral("商品类别"), row, 4, ACB_Type);
    auto* typeBox = new QHBoxLayout;
    typeBox->addWidget(ACB_Type, 1);
    typeBox->addWidget(AMB_1);
    g->addLayout(typeBox, row++, 5);
    label(QStringLiteral("默认仓库"), row, 0, ACB_Depot);
    auto* depBox = new QHBoxLayout;
    depBox->addWidget(ACB_Depot, 1);
    depBox->addWidget(AMB_3);
    g->addLayout(depBox, row, 1);
    label(QStringLiteral("品牌/产地"), row, 2, ACB_Brand);
    auto* brBox = new QHBoxLayout;
    brBox->addWidget(ACB_Brand, 1);
    brBox->addWidget(AMB_7);
    g->addLayout(brBox, row, 3);
    label(QStringLiteral("标签类别"), row, 4, ACEDT_Tag);
    auto* tagBox = new QHBoxLayout;
    tagBox->addWidget(ACEDT_Tag, 1);
    tagBox->addWidget(AMB_2);
    g->addLayout(tagBox, row++, 5);

    ACB_UnitType = Combo(body, "ACB_UnitType");
    ACB_UnitType->addItems({QStringLiteral("一个计量单位"), QStringLiteral("多个计量单位")});
    ACB_Units = Combo(body, "ACB_Units");
    ACB_rkmr = Combo(body, "ACB_rkmr");
    ACB_rkmr->setPlaceholderText(QStringLiteral("入库默认"));
    ACB_ckmr = Combo(body, "ACB_ckmr");
    ACB_ckmr->setPlaceholderText(QStringLiteral("出库默认"));
    label(QStringLiteral("单位类别"), row, 0, ACB_UnitType);
    g->addWidget(ACB_UnitType, row, 1);
    label(QStringLiteral("*计量单位"), row, 2, ACB_Units);
    auto* unBox = new QHBoxLayout;
    unBox->addWidget(ACB_Units, 1);
    unBox->addWidget(AMB_5);
    unBox->addWidget(AMB_6);
    g->addLayout(unBox, row, 3);
    auto* defBox = new QHBoxLayout;
    defBox->addWidget(ACB_rkmr);
    defBox->addWidget(ACB_ckmr);
    g->addWidget(new QLabel(QStringLiteral("默认单位"), body), row, 4);
    g->addLayout(defBox, row++, 5);

    ACB_JX = Combo(body, "ACB_JX");
    ACB_JX->addItems({QStringLiteral("无"), QStringLiteral("保质期"), QStringLiteral("序列号")});
    AEDT_BZQ = Edit(body, "AEDT_BZQ", 6);
    // The range ends at 999999 to agree with the length limit of six characters.
    AEDT_BZQ->setValidator(new QIntValidator(0, 999999, AEDT_BZQ));
    AEDT_YJ = Edit(body, "AEDT_YJ", 6);
    AEDT_YJ->setValidator(new QIntValidator(0, 999999, AEDT_YJ));
    label(QStringLiteral("精细管理"), row, 0, ACB_JX);
    auto* jxBox = new QHBoxLayout;
    jxBox->addWidget(ACB_JX);
    jxBox->addWidget(AEDT_BZQ);
    // The labels go with their edits: none shows beside a hidden edit.
    lblDays = new QLabel(QStringLiteral("天"), body);
    lblDays->setObjectName(QStringLiteral("lblDays"));
    lblWarn = new QLabel(QStringLiteral("天前预警"), body);
    lblWarn->setObjectName(QStringLiteral("lblWarn"));
    jxBox->addWidget(lblDays);
    jxBox->addWidget(AEDT_YJ);
    jxBox->addWidget(lblWarn);
    jxBox->addStretch(1);
    g->addLayout(jxBox, row, 1, 1, 3);
    label(QStringLiteral("商品备注"), row, 4, AEDT_Node);
    g->addWidget(AEDT_Node, row++, 5);
    v->addLayout(g);

    APNL_Units = new QWidget(body);
    APNL_Units->setObjectName(QStringLiteral("APNL_Pr"));
    auto* pg = new QGridLayout(APNL_Units);
    pg->setContentsMargins(0, 0, 0, 0);
    auto priceEdit = [&](const char* name, const QString& lab, int r, int c) {
        QLineEdit* e = Edit(APNL_Units, name, 20);
        // Up to 16 digits and two decimals are accepted, with an optional minus. Empty text, a
        // lone "-" and a lone "." match as well, so code that reads these edits must cope with
        // text that is no number; DerivedPrice counts it as 0.
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?\\d{0,16}(\\.\\d{0,2})?")), e));
        e->setText(QStringLiteral("0"));
        e->setProperty("labelText", lab);
        pg->addWidget(new QLabel(lab, APNL_Units), r, c);
        pg->addWidget(e, r, c + 1);
        return e;
    };
    AEDT_dj = priceEdit("AEDT_dj", QStringLiteral("零售单价"), 0, 0);
    AEDT_pf = priceEdit("AEDT_pf", QStringLiteral("批发单价"), 0, 2);
    AEDT_vip = priceEdit("AEDT_vip", QStringLiteral("VIP会员价"), 0, 4);
    AEDT_Low = priceEdit("AEDT_Low", QStringLiteral("最低限价"), 1, 0);
    AEDT_np = priceEdit("AEDT_np", QStringLiteral("预计采购价"), 1, 2);
    AEDT_opPrice = priceEdit("AEDT_opPrice", QStringLiteral("网上售价"), 1, 4);
    ASG_Units = NewListGrid(APNL_Units, "ASG_Units", uCount);
    const char* uh[] = {"",       "类别",   "单位",      "倍率", "售价浮动比例(%)",
                        "零售价", "批发价", "VIP会员价", ""};
    for (int c = 0; c < uCount; ++c)
        ASG_Units->SetCell(c, 0, QString::fromUtf8(uh[c]));
    // Just the ratio can be typed, since the prices beside it are computed from it. The blank row
    // that remains when there are no multiple units has no unit name and therefore stays locked.
    ASG_Units->SetEditableTest([this](int col, int row) {
        return col == uBl && ASG_Units->IsDataRow(row) && !ASG_Units->Cell(uName, row).isEmpty();
    });
    // Wide enough for its headings; as high as its rows (AdjustUnitsHeight), no empty band.
    const int uw[] = {30, 70, 70, 90, 130, 90, 90, 90, 20};
    for (int c = 0; c < uCount; ++c)
        ASG_Units->SetColWidth(c, uw[c]);
    // The filler column takes the width the others leave.
    ASG_Units->View()->horizontalHeader()->setStretchLastSection(true);
    pg->addWidget(ASG_Units, 2, 0, 1, 6);
    v->addWidget(APNL_Units);

    auto* prBar = new QHBoxLayout;
    ACHK_Pr = new QCheckBox(QStringLiteral("无属性[→]"), body);
    ACHK_Pr->setObjectName(QStringLiteral("ACHK_Pr"));
    prBar->addWidget(ACHK_Pr);
    prBar->addStretch(1);
    v->addLayout(prBar);
    APNL_Sx = new QWidget(body);
    APNL_Sx->setObjectName(QStringLiteral("APNL_Sx"));
    auto* sx = new QVBoxLayout(APNL_Sx);
    sx->setContentsMargins(0, 0, 0, 0);
    auto* prHead = new QHBoxLayout;
    ACEDT_PrNm = CheckList(APNL_Sx, "ACEDT_PrNm");
    prHead->addWidget(new QLabel(QStringLiteral("商品属性"), APNL_Sx));
    prHead->addWidget(ACEDT_PrNm, 1);
    prHead->addWidget(AMB_4);
    btn2 = new QPushButton(QStringLiteral("批量填充属性"), APNL_Sx);
    btn2->setObjectName(QStringLiteral("btn2"));
    prHead->addWidget(btn2);
    sx->addLayout(prHead);
    ASG_Pr = NewListGrid(APNL_Sx, "ASG_Pr", pCount);
    ASG_Pr->View()->horizontalHeader()->setStretchLastSection(true);
    sx->addWidget(ASG_Pr);
    v->addWidget(APNL_Sx);
    v->addStretch(1);
    APNL_Sx->hide();

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(600);
    // With flashI starting at 0, ten ticks toggle the label and the eleventh clears it and stops
    // the timer. At 600 ms a tick the message lasts about 6.6 seconds.
    connect(tmr1, &QTimer::timeout, this, [this] {
        if (flashI <= 9)
            AHL_1->setVisible(!AHL_1->isVisible());
        else {
            AHL_1->clear();
            AHL_1->hide();
            tmr1->stop();
        }
        ++flashI;
    });

    // The combination column is a drop-down of the selectable combinations; Enter moves on to
    // the next row's ratio, and from the last row to "保存并新增".
    prEditors_ = new platform::GridEditors(ASG_Pr);
    prEditors_->SetEditorProvider([this](int col, int row) -> platform::GridEditorChoice {
        // The list is built anew for the row being edited, because the choices depend on what the
        // other rows hold at that moment.
        if (col == pVal)
            return {platform::GridEditorKind::List, CombinationChoices(row), {}};
        if (col == pQR)
            return {platform::GridEditorKind::Plain, {}, {}};
        if (col == pBl)
            return {platform::GridEditorKind::Number, {}, {}};
        return {};
    });
    // Returning false leaves other keys to the editor. When the next row's ratio cannot be opened,
    // as in a row marked "DEL", the cell is only made current, so Enter still moves down the
    // column.
    prEditors_->SetKeyHook([this](int, int row, QKeyEvent* ev, platform::GridEditorKind) {
        if (ev->key() != Qt::Key_Return && ev->key() != Qt::Key_Enter)
            return false;
        prEditors_->CloseEditor(true);
        if (row < ASG_Pr->LastDataRow()) {
            if (!prEditors_->EditCell(pBl, row + 1))
                prEditors_->SetCurrentCell(pBl, row + 1);
        } else {
            AGB_SaveNew->setFocus();
        }
        return true;
    });
    connect(ASG_Pr, &QuilloGrid::cellClicked, this,
            [this](int col, int row) { prEditors_->EditCell(col, row, true); });
    // Three neighbouring columns can be edited: combination, barcode and ratio. A row marked "DEL"
    // is locked until it is restored. Once a variant has a non-zero pFre its combination is fixed,
    // because existing records refer to it, but barcode and ratio stay open.
    ASG_Pr->SetEditableTest([this](int col, int row) {
        if (!ASG_Pr->IsDataRow(row) || col < pVal || col > pBl)
            return false;
        if (ASG_Pr->Cell(pDel, row) == QLatin1String("DEL"))
            return false;
        const QString fre = ASG_Pr->Cell(pFre, row);
        return !(col == pVal && Stored(fre));
    });
    connect(ASG_Pr, &QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) { VariantAnchor(row, href); });
    ASG_Pr->SetAnchorHint([](int, int, const QString& href) -> QString {
        if (href == QLatin1String("add"))
            return QStringLiteral("在表格末尾，新增一行");
        if (href == QLatin1String("del"))
            return QStringLiteral("删除当前这一行");
        return QStringLiteral("取消对此行的删除");
    });
    connect(ASG_Pr->View()->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex&, const QList<int>&) {
                // The handlers below write cells themselves, so without this test each such write
                // would come back here.
                if (loading_)
                    return;
                // The model counts data rows from 0 while the grid's own row numbers include the
                // heading, hence the offset by FirstDataRow.
                const int row = ASG_Pr->FirstDataRow() + a.row();
                if (a.column() == pVal) {
                    const QString val = ASG_Pr->Cell(pVal, row);
                    // Two rows may not hold the same combination. The row just edited loses its
                    // value and the older one keeps it; empty values are not compared, so several
                    // unfinished rows can stand side by side.
                    for (int r = ASG_Pr->FirstDataRow(); r <= ASG_Pr->LastDataRow(); ++r)
                        if (r != row && !val.isEmpty() && ASG_Pr->Cell(pVal, r) == val) {
                            ShowInfoMess(this, QStringLiteral("亲！本属性已经选了！"));
                            // The flag keeps the clearing of the cell from running this handler a
                            // second time.
                            loading_ = true;
                            ASG_Pr->SetCell(pVal, row, QString());
                            loading_ = false;
                            break;
                        }
                }
                if (a.column() == pBl)
                    RecomputeVariantRow(row);
                MarkDirty();
            });
    connect(ASG_Units->View()->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex&, const QList<int>&) {
                // Only a typed ratio matters here. RecomputeUnitRow then writes the price cells,
                // whose own signals are stopped by loading_.
                if (loading_ || a.column() != uBl)
                    return;
                RecomputeUnitRow(ASG_Units->FirstDataRow() + a.row());
                MarkDirty();
            });

    for (QLineEdit* e : {AEDT_dj, AEDT_pf, AEDT_vip, AEDT_Low, AEDT_np, AEDT_opPrice})
        connect(e, &QLineEdit::textChanged, this, [this] {
            // textChanged also fires when code sets a price, and the recomputation is not held
            // back by loading_. While a record is being filled it therefore runs on prices that
            // are partly old, and the call at the end of FillFromRecord settles the result.
            RecomputePrices();
            MarkDirty();
        });
    // textEdited reports typing but not setText, so a proposed number or a cleared field does not
    // count as a change by the user.
    for (QLineEdit* e : {AEDT_BH, AEDT_Py, AEDT_QRcode, AEDT_spec, AEDT_Node, AEDT_BZQ, AEDT_YJ})
        connect(e, &QLineEdit::textEdited, this, [this] { MarkDirty(); });
    connect(AEDT_MC, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (loading_)
            return;
        // A changed name replaces the abbreviation, including one typed by hand. FillFromRecord
        // avoids this through loading_ and so keeps the stored abbreviation.
        AEDT_Py->setText(PyCodeOf(t));
        MarkDirty();
    });
    for (QComboBox* c : {ACB_Type, ACB_Depot, ACB_Brand, ACB_rkmr, ACB_ckmr})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { MarkDirty(); });
    connect(ACEDT_Tag, &QListWidget::itemChanged, this, [this] { MarkDirty(); });
    connect(ACB_UnitType, &QComboBox::currentIndexChanged, this, [this](int idx) {
        if (loading_)
            return;
        // Serial numbers need a single unit.
        if (idx == 1 && ACB_JX->currentIndex() == 2) {
            ShowInfoMess(this, QStringLiteral("多单位商品不能附加序列号！"));
            // The blocker stops the return to index 0 from entering this handler again.
            // UnitTypeChange has not run yet at this point, so the units box and grid still match
            // the single unit.
            const QSignalBlocker b(ACB_UnitType);
            ACB_UnitType->setCurrentIndex(0);
            return;
        }
        UnitTypeChange(true);
        MarkDirty();
    });
    connect(ACB_Units, &QComboBox::currentIndexChanged, this, [this] {
        if (loading_)
            return;
        UnitsChange();
        MarkDirty();
    });
    connect(ACB_JX, &QComboBox::currentIndexChanged, this, [this](int idx) {
        if (loading_)
            return;
        // The same rule as for the unit kind, seen from the other side. Here the handler goes on
        // after resetting the box, so JxChange also hides and clears the day fields that belonged
        // to the previous choice.
        if (idx == 2 && ACB_UnitType->currentIndex() == 1) {
            ShowInfoMess(this, QStringLiteral("多单位商品不能附加序列号！"));
            const QSignalBlocker b(ACB_JX);
            ACB_JX->setCurrentIndex(0);
        }
        JxChange();
        MarkDirty();
    });
    connect(ACHK_Pr, &QCheckBox::toggled, this, [this](bool on) {
        // The panel follows the box even during loading; only the change mark is left out then.
        SetPropertyMode(on);
        if (!loading_)
            MarkDirty();
    });
    connect(btn2, &QPushButton::clicked, this, [this] { BatchFill(); });
    connect(AGB_Save, &QPushButton::clicked, this, [this] { SaveCommodity(false); });
    connect(AGB_SaveNew, &QPushButton::clicked, this, [this] { SaveCommodity(true); });
    connect(btn7, &QPushButton::clicked, this, [this] {
        if (!ShowAskMess(this, QStringLiteral("去确定要放弃修改，重新录入吗？")))
            return;
        // CID and edtCp must be reset first, because EnterNewState reads them to decide between a
        // new entry and an edit.
        CID = QStringLiteral("0");
        edtCp = false;
        EnterNewState();
        AEDT_MC->setFocus();
    });
    connect(AGB_btn14, &QPushButton::clicked, this, [this] { LoadPickLists(); });
    connect(AGB_1, &QPushButton::clicked, this, [this] {
        if (CID.trimmed().isEmpty())
            return;
        std::string r;
        CallService("Cmmdt_model/RUpdateCmmdtFre", S(CID), r, true, true);
    });
    // Ties a tool button to its dialog: the reload runs only if the dialog returns true, while the
    // focus goes to the field in both cases. The inner lambda captures by copy because the
    // functions passed in are gone by the time the button is clicked.
    auto reloadAfter = [this](QToolButton* b, std::function<bool()> dlg,
                              std::function<void()> reload, QWidget* focus) {
        connect(b, &QToolButton::clicked, this, [=] {
            if (dlg()) {
                reload();
                qIsKeyMoveMy = true;
            }
            focus->setFocus();
        });
    };
    reloadAfter(
        AMB_1, [this] { return ShowCmmdtTypeDlg(this); },
        [this] {
            // Keep the choice made when the category still exists.
            const QString keep = ComboSelValue(ACB_Type);
            FillTypeSelect(ACB_Type, false);
            ComboSelectValue(ACB_Type, keep);
        },
        ACB_Type);
    reloadAfter(
        AMB_3, [this] { return ShowDepotDlg(this); },
        [this] {
            // Kept by id: a warehouse renamed in the dialog stays chosen under its new name.
            const QString keep = ComboSelValue(ACB_Depot);
            std::string r;
            if (GetCmmdDepot(r))
                ComboLoadPairs(ACB_Depot, Q(r), true);
            ComboSelectValue(ACB_Depot, keep);
        },
        ACB_Depot);
    reloadAfter(
        AMB_7, [this] { return ShowBasicinDlg(this, QStringLiteral("商品品牌")); },
        [this] {
            // The brand is kept by its text. If that text is no longer in the reloaded list,
            // findText gives -1 and the box falls back to its first entry.
            const QString keep = ACB_Brand->currentText();
            std::string r;
            if (CallService("public_model/GetBasicInText", "商品品牌", r, true, true))
                ComboLoadList(ACB_Brand, Q(r), true);
            ACB_Brand->setCurrentIndex(std::max(0, ACB_Brand->findText(keep)));
        },
        ACB_Brand);
    reloadAfter(
        AMB_2, [this] { return ShowBasicinDlg(this, QStringLiteral("商品标签")); },
        [this] {
            // Reloading builds new list items, so the ticked texts are noted before and ticked
            // again after. A tag that was renamed or deleted in the dialog loses its tick.
            QStringList keep;
            for (int i = 0; i < ACEDT_Tag->count(); ++i)
                if (ACEDT_Tag->item(i)->checkState() == Qt::Checked)
                    keep << ACEDT_Tag->item(i)->text();
            std::string r;
            if (CallService("public_model/GetBasicInText", "商品标签", r, true, true))
                CheckListLoadList(ACEDT_Tag, Q(r), false);
            for (int i = 0; i < ACEDT_Tag->count(); ++i)
                if (keep.contains(ACEDT_Tag->item(i)->text()))
                    ACEDT_Tag->item(i)->setCheckState(Qt::Checked);
        },
        ACEDT_Tag);
    reloadAfter(
        AMB_4, [this] { return ShowPrEditDlg(this); },
        [this] {
            std::string r;
            if (CallService("Cmmdt_model/GetPrER", {}, r, true, true)) {
                // A reply that is not an object leaves an empty category list.
                // LoadPropertyCategories carries the ticks over by itself, so nothing is saved
                // here.
                const Json j = ParseReply(r);
                LoadPropertyCategories(j.is_object() ? j.value("data", Json::array())
                                                     : Json::array());
            }
        },
        ACEDT_PrNm);
    for (QToolButton* b : {AMB_5, AMB_6})
        reloadAfter(
            b, [this, b] { return b == AMB_5 ? ShowUnitsEditDlg(this) : ShowCmmdeDelDlg(this); },
            [this] {
                // UnitTypeChange leaves the box without a selection and the units grid empty, so
                // the earlier unit is chosen again and UnitsChange fills the grid from it. The
                // ratios in the grid start again at 100.
                const QString keep = ComboSelValue(ACB_Units);
                UnitTypeChange(true);
                ComboSelectValue(ACB_Units, keep);
                UnitsChange();
            },
            ACB_Units);
    // The keyboard flow and the check lists' focus colour.
    for (QWidget* w : std::initializer_list<QWidget*>{
             AEDT_MC,      AEDT_Py,   AEDT_QRcode,  AEDT_spec, ACB_Type, ACB_Depot, ACB_Brand,
             ACEDT_Tag,    AEDT_Node, ACB_UnitType, ACB_Units, ACB_rkmr, ACB_ckmr,  ACB_JX,
             AEDT_BZQ,     AEDT_YJ,   AEDT_dj,      AEDT_pf,   AEDT_vip, AEDT_Low,  AEDT_np,
             AEDT_opPrice, ACHK_Pr,   ACEDT_PrNm,   AEDT_BH})
        BindInput(w);
}

// Handles focus and Enter for the inputs. Returning true swallows the event, so a branch does that
// only after it has moved the focus or dealt with the key itself; the rest goes to the base class.
bool TFFCmmdtExits::eventFilter(QObject* obj, QEvent* ev) {
    auto* list = qobject_cast<QListWidget*>(obj);
    if (list && (list == ACEDT_Tag || list == ACEDT_PrNm) &&
        (ev->type() == QEvent::FocusIn || ev->type() == QEvent::FocusOut))
        list->setStyleSheet(ev->type() == QEvent::FocusIn
                                ? QStringLiteral("QListWidget{background:#C4E1FF;}")
                                : QStringLiteral("QListWidget{background:#FFFFFF;}"));
    if (ev->type() == QEvent::FocusIn && IsKey && qobject_cast<QComboBox*>(obj) &&
        obj != ACB_Units) {
        // Entered by Enter from the units box: its list drops once.
        IsKey = false;
        qIsKeyMoveMy = true;
    }
    if (ev->type() != QEvent::KeyPress)
        return TFFBase::eventFilter(obj, ev);
    auto* ke = static_cast<QKeyEvent*>(ev);
    const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
    if (obj == ACB_Units) {
        const QString t = ke->text();
        // Both "+" and "=" open the dialog for adding a unit, so Shift is not needed on layouts
        // where the two share a key. The character is swallowed and does not reach the box.
        if (t == QLatin1String("+") || t == QLatin1String("=")) {
            AMB_5->click();
            return true;
        }
        if (t == QLatin1String("-")) {
            AMB_6->click();
            return true;
        }
        if (enter)
            IsKey = true;
    }
    if (!enter)
        return TFFBase::eventFilter(obj, ev);
    // Names the fields whose successor is set here: from the tags to the property box, then the
    // note, then the retail price. Where next stays null, the base class decides.
    QWidget* next = nullptr;
    if (obj == AEDT_MC) {
        // Enter is swallowed while the name is empty, so the focus cannot leave the field this
        // way.
        if (AEDT_MC->text().trimmed().isEmpty())
            return true;
        next = AEDT_Py;
    } else if (obj == AEDT_Node) {
        next = AEDT_dj;
    } else if (obj == ACEDT_Tag) {
        next = ACHK_Pr;
    } else if (obj == ACHK_Pr) {
        next = AEDT_Node;
    } else if (obj == ACEDT_PrNm) {
        // Enter in the category list fills the grid from the ticked categories, and the focus
        // stays in the list.
        BatchFill();
        return true;
    } else if (obj == AEDT_opPrice) {
        // After the last price, Enter opens the ratio of the first unit if the units grid is
        // showing. Model row 0 is the first data row, the heading not being counted. Otherwise it
        // goes to the property list, or to the save button if the commodity has no properties.
        if (ASG_Units->isVisible() && ASG_Units->IsDataRow(ASG_Units->FirstDataRow())) {
            ASG_Units->setFocus();
            const QModelIndex at = ASG_Units->View()->model()->index(0, uBl);
            ASG_Units->View()->setCurrentIndex(at);
            ASG_Units->View()->edit(at);
            return true;
        }
        next = APNL_Sx->isVisible() ? static_cast<QWidget*>(ACEDT_PrNm) : AGB_SaveNew;
    }
    if (!next)
        return TFFBase::eventFilter(obj, ev);
    qIsKeyMoveMy = true;
    next->setFocus();
    return true;
}

// Computes price × ratio / 100 × factor and keeps as many decimals as the price text has. For
// "2.50", "100" and a factor of 12 the result is 100 × 0.025 × 12 = 30, written "30.00". A price
// typed as "3" has no decimals and so gives whole numbers, even at a ratio of 95. A ratio that is
// 0 or no number gives "0", and a price that is no number counts as 0.
QString TFFCmmdtExits::DerivedPrice(const QString& price, const QString& ratio, double factor) {
    const double r = IsNumberText(ratio.trimmed()) ? TextToDouble(ratio) : 0;
    if (r == 0)
        return QStringLiteral("0");
    const QString p = price.trimmed();
    const double pv = IsNumberText(p) ? TextToDouble(p) : 0;
    const int dot = int(p.indexOf(QLatin1Char('.')));
    const int decimals = dot < 0 ? 0 : int(p.size()) - dot - 1;
    return FloatToTextFixed(decimals, r * (pv / 100.0) * factor);
}

// The pick lists must be loaded before the record, because FillFromRecord finds the category,
// warehouse, brand and tags among their entries. ResetVariants comes first, as it sets up the
// headings and hidden columns of the variants grid.
void TFFCmmdtExits::ACreate(const QString& sJson) {
    LeftMenuImgIdx = 0;
    ResetVariants();
    LoadPickLists();
    AReadData(sJson);
    // Only the visibility for the unit kind: the units box and grid keep what was read.
    const bool multi = ACB_UnitType->currentIndex() == 1;
    ASG_Units->setVisible(multi);
    ACB_rkmr->setVisible(multi);
    ACB_ckmr->setVisible(multi);
}

bool TFFCmmdtExits::LoadPickLists() {
    // As the session holds it: "all" is every warehouse, "" none.
    const std::string depotArg = SessionHost().GetUserDataStr("S", "US_Depot");
    std::string r;
    // Both early returns come before anything is changed, so a failed call leaves the existing
    // lists in place and loading_ untouched.
    if (!CallService("Cmmdt_model/GetAllTypeList", depotArg, r, true, true))
        return false;
    const Json j = ParseReply(r);
    if (!j.is_object())
        return false;
    // The flag is set to false at the end and not restored to its earlier value, unlike elsewhere
    // in this class. Called in the middle of another load, this method would switch the change
    // handlers back on too early.
    loading_ = true;
    ComboLoadList(ACB_Brand, JField(j, "Brand"), true);
    CheckListLoadList(ACEDT_Tag, JField(j, "Tag"), false);
    ComboLoadPairs(ACB_Units, GetUnitsInfoText(JField(j, "Unit")), false);
    ComboLoadPairs(ACB_Depot, JField(j, "Depot"), true);
    const Json type = j.value("Type", Json::array());
    // "Type" may arrive as JSON or as text that contains JSON; both are brought to text for the
    // one filling function.
    FillTypeSelectRows(ACB_Type, type.is_string() ? type.get<std::string>() : type.dump(), false);
    // "Pr" normally holds objects joined by commas, which the added brackets turn into an array.
    // If it already had brackets, the result is an array holding one array, and the test below
    // takes the inner one.
    const Json pr = ParseReply("{\"data\":[" + S(JField(j, "Pr")).substr(0) + "]}");
    Json cats = pr.is_object() ? pr.value("data", Json::array()) : Json::array();
    // "Pr" may also come as an array text of its own.
    if (cats.size() == 1 && cats[0].is_array())
        cats = cats[0];
    LoadPropertyCategories(cats);
    ACB_Units->setCurrentIndex(-1);
    loading_ = false;
    return true;
}

void TFFCmmdtExits::LoadPropertyCategories(const Json& cats) {
    // Ticks are remembered by category name, not by position, so they survive added, removed or
    // reordered categories. The name is kept in the item's user data because the visible text also
    // contains the values.
    QStringList checked;
    for (int i = 0; i < ACEDT_PrNm->count(); ++i)
        if (ACEDT_PrNm->item(i)->checkState() == Qt::Checked)
            checked << ACEDT_PrNm->item(i)->data(Qt::UserRole).toString();
    cmmPr_Jn = cats.is_array() ? cats : Json::array();
    ACEDT_PrNm->clear();
    for (const Json& c : cmmPr_Jn) {
        const QString nm = JField(c, "nm"), val = JField(c, "val");
        // BatchFill reads the values back as everything after the first colon of this text, so the
        // format "name:values" is more than display.
        auto* item = new QListWidgetItem(nm + QLatin1Char(':') + val, ACEDT_PrNm);
        item->setData(Qt::UserRole, nm);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(nm) ? Qt::Checked : Qt::Unchecked);
    }
}

void TFFCmmdtExits::AReadData(const QString& sJson) {
    // If the user declines to drop the changes, the method ends here and the page keeps the
    // present commodity.
    if (dirty_ && !ConfirmDrop())
        return;
    isSaveState = false;
    if (!sJson.trimmed().isEmpty()) {
        const Json p = ParseReply(S(sJson));
        CID = JField(p, "ID");
        // Any type other than "edt" reads the record as a template: FillFromRecord then takes its
        // data, but ApplyEditState gives it CID "0" and an empty number.
        edtCp = JField(p, "type") == QLatin1String("edt");
        // An ID that is empty, "0" or cannot be read ends in a new entry instead of a half-filled
        // page.
        if (!ReadCommodity(CID)) {
            CID = QStringLiteral("0");
            edtCp = false;
            EnterNewState();
        }
    } else {
        CID = QStringLiteral("0");
        edtCp = false;
        EnterNewState();
    }
    AGB_1->setVisible(CID.toLongLong() > 0);
    dirty_ = false;
}

bool TFFCmmdtExits::ConfirmDrop() {
    return ShowAskMess(this, QStringLiteral("本商品的修改还没有保存，确定要放弃修改吗？"));
}

void TFFCmmdtExits::MarkDirty() {
    // Handlers may call this freely, since a change made while code fills the page is ignored.
    if (!loading_)
        dirty_ = true;
}

bool TFFCmmdtExits::AClose() {
    if (dirty_ && !ConfirmDrop())
        return false;
    // Several saves in a row lead to a single sync. Clearing the flag keeps closing after hiding
    // from syncing the same saves twice.
    if (isSaveState) {
        SyncTables(QStringLiteral("1002"));
        isSaveState = false;
    }
    return true;
}

void TFFCmmdtExits::AHide() {
    TFFBase::AHide();
    if (isSaveState) {
        SyncTables(QStringLiteral("1002"));
        isSaveState = false;
    }
}

bool TFFCmmdtExits::ReadCommodity(const QString& id) {
    // Returns without a service call when there is no stored commodity to read; the caller then
    // starts a new entry.
    if (id.trimmed().isEmpty() || id.trimmed() == QLatin1String("0"))
        return false;
    std::string r;
    if (!CallService("Cmmdt_model/readcmmdtE", S(id.trimmed()), r, true, true))
        return false;
    const Json rec = ParseReply(r);
    if (!rec.is_object())
        return false;
    FillFromRecord(rec);
    return true;
}

// Shows a record from the service, for reading as well as after a save. The handlers are muted, so
// the steps they would have done, such as UnitTypeChange, JxChange and SetPropertyMode, are called
// explicitly and in an order that matters. edtCp must be set before the call.
void TFFCmmdtExits::FillFromRecord(const Json& rec) {
    loading_ = true;
    CID = JField(rec, "c_ID");
    AEDT_BH->setText(JField(rec, "c_Code"));
    // Must follow the number and come before the other fields. For a copied record it clears the
    // number and sets CID back to "0"; run later, its clearing could wipe fields that had just
    // been filled.
    ApplyEditState();
    AEDT_MC->setText(JField(rec, "c_Name"));
    AEDT_Py->setText(JField(rec, "c_Py"));
    AEDT_QRcode->setText(JField(rec, "c_QRcode"));
    AEDT_spec->setText(JField(rec, "c_spec"));
    ComboSelectValue(ACB_Type, JField(rec, "c_Type"));
    AEDT_Node->setText(JField(rec, "c_Note"));
    // Tags are stored with commas at both ends, as in ",A,B,", so the outer ones are trimmed
    // before the split.
    const QStringList tags = TrimCharBoth(JField(rec, "c_Tag"), QLatin1Char(','))
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < ACEDT_Tag->count(); ++i)
        ACEDT_Tag->item(i)->setCheckState(
            tags.contains(ACEDT_Tag->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    // An unknown warehouse, and likewise an unknown brand, selects the first entry, because
    // findText gives -1.
    ACB_Depot->setCurrentIndex(std::max(0, ACB_Depot->findText(JField(rec, "c_dDepot"))));
    ACB_Brand->setCurrentIndex(std::max(0, ACB_Brand->findText(JField(rec, "c_Brand"))));

    const bool multi = JField(rec, "c_isUnt") == QLatin1String("1");
    ACB_UnitType->setCurrentIndex(multi ? 1 : 0);
    // Loads the units for the kind chosen one line earlier. The box's own handler returned at once
    // because of loading_, so without this call the list would still belong to the previous kind.
    UnitTypeChange(true);
    const QString units = JField(rec, "c_Units");
    // A stored unit text that the list no longer offers is added to it. Otherwise nothing could be
    // selected and the commodity's unit would be lost on the next save.
    if (!units.isEmpty() && ComboTextOfValue(ACB_Units, units).isEmpty())
        ComboAddItem(ACB_Units, units, GetUnitRatesShort(units));
    ComboSelectValue(ACB_Units, units);
    UnitsChange();
    // A default unit that is not found leaves the box without a selection, not on the first unit.
    ACB_rkmr->setCurrentIndex(ACB_rkmr->findText(JField(rec, "c_enUnt")));
    ACB_ckmr->setCurrentIndex(ACB_ckmr->findText(JField(rec, "c_outUnt")));
    const QStringList ratios = JField(rec, "c_UnitsB").split(QLatin1Char(','));
    // Ratio number i belongs to unit row i, starting with the base unit, the same order in which
    // UnitsBText writes them. Surplus ratios are ignored.
    for (int i = 0; multi && i < ratios.size(); ++i) {
        const int row = ASG_Units->FirstDataRow() + i;
        if (row > ASG_Units->LastDataRow())
            break;
        ASG_Units->SetCell(uBl, row, ratios[i].trimmed());
    }

    // With c_Fre above zero, what was recorded depends on these settings. Several units cannot go
    // back to one, and properties cannot be switched off, though the opposite steps remain
    // possible. The choice of shelf life or serial number is fixed altogether.
    const bool used = JField(rec, "c_Fre").toLongLong() > 0;
    const bool prp = JField(rec, "c_isPrp") == QLatin1String("1");
    ACB_UnitType->setEnabled(!(used && multi));
    ACHK_Pr->setEnabled(!(used && prp));
    ACB_JX->setEnabled(!used);

    ACHK_Pr->setChecked(prp);
    // setChecked sends no signal if the box already had this state, so the panel is set directly
    // as well.
    SetPropertyMode(prp);
    LsPrList_S = JField(rec, "c_prpList");
    LsPrName_S = JField(rec, "c_prNm");
    // FillVariants returns at once when there are no rows, so without this reset the variants of
    // the previous commodity would remain in the grid.
    ResetVariants();
    FillVariants(rec.value("prpValues", Json::array()), LsPrName_S);

    int jx = 0;
    if (JField(rec, "c_isIMEI") == QLatin1String("1"))
        jx = 2;
    // If a record carries both marks, the shelf life wins, because it is tested last.
    if (JField(rec, "c_isShel") == QLatin1String("1"))
        jx = 1;
    ACB_JX->setCurrentIndex(jx);
    // Shows the day fields first and puts "0" into empty ones; the stored days then replace these
    // values.
    JxChange();
    if (jx == 1) {
        AEDT_BZQ->setText(JField(rec, "c_Shel"));
        AEDT_YJ->setText(JField(rec, "c_reShel"));
    }
    // Prices keep at least two decimals: the derived prices take their decimals from this
    // text, so "12.5" must not turn a variant's 11.88 into 11.9 on an unchanged save.
    AEDT_dj->setText(PriceShown(JField(rec, "c_Price")));
    AEDT_pf->setText(PriceShown(JField(rec, "c_wPrice")));
    AEDT_vip->setText(PriceShown(JField(rec, "c_vipPrice")));
    AEDT_Low->setText(PriceShown(JField(rec, "c_lowPrice")));
    AEDT_np->setText(PriceShown(JField(rec, "c_npPrice")));
    AEDT_opPrice->setText(PriceShown(JField(rec, "c_openPrice")));
    loading_ = false;
    // Now that all prices are in place, the derived ones are computed. This also replaces the
    // variant prices that came with the record by price times ratio.
    RecomputePrices();
    // Read ratios again: filling the units grid anew set them to 100.
    for (int i = 0; multi && i < ratios.size(); ++i) {
        const int row = ASG_Units->FirstDataRow() + i;
        if (row > ASG_Units->LastDataRow())
            break;
        loading_ = true;
        // An empty ratio is shown as 100 here. RecomputeUnitRow skips a row without a ratio, which
        // would leave its prices blank.
        ASG_Units->SetCell(
            uBl, row, ratios[i].trimmed().isEmpty() ? QStringLiteral("100") : ratios[i].trimmed());
        loading_ = false;
        RecomputeUnitRow(row);
    }
    AGB_1->setVisible(CID.toLongLong() > 0);
    dirty_ = false;
}

void TFFCmmdtExits::ApplyEditState() {
    // Without a stored commodity the identifying fields are cleared. Category, units, prices, tags
    // and note keep their values, so similar commodities can be entered one after another.
    if (CID.trimmed().isEmpty() || CID == QLatin1String("0")) {
        for (QLineEdit* e : {AEDT_BH, AEDT_MC, AEDT_Py, AEDT_QRcode, AEDT_spec})
            e->clear();
        ProposeNumber();
    }
    // In edit mode the number is read-only and the method ends here. Below this point the page
    // becomes a new entry, whatever CID was, and the locks set for a used commodity are lifted.
    if (edtCp) {
        lbl1->setText(QStringLiteral("<font color=\"#804040\">{编辑修改状态}</font>"));
        AEDT_BH->setReadOnly(true);
        return;
    }
    lbl1->setText(QStringLiteral("<font color=\"#0080C0\">{新增状态}</font>"));
    AEDT_BH->clear();
    CID = QStringLiteral("0");
    ResetVariants();
    ProposeNumber();
    AEDT_BH->setReadOnly(false);
    ACHK_Pr->setEnabled(true);
    ACB_JX->setEnabled(true);
    ACB_UnitType->setEnabled(true);
}

void TFFCmmdtExits::EnterNewState() {
    // The old value is saved and put back, so the method also works inside another load. Without
    // the flag, clearing the name would run its handler and mark the page as changed.
    const bool was = loading_;
    loading_ = true;
    ApplyEditState();
    loading_ = was;
    AGB_1->setVisible(false);
}

void TFFCmmdtExits::ProposeNumber() {
    // The reply arrives later, and by then the user may have typed a number or opened a commodity.
    // It is therefore used only if the field is still empty and the page is not in edit mode.
    CallServiceAsync(
        "Cmmdt_model/GetCmmdtBhR", {},
        [this](const std::string& reply, bool) {
            std::string val;
            if (core::ParseReply(this, reply, val, false) && AEDT_BH->text().isEmpty() && !edtCp)
                AEDT_BH->setText(Q(val));
        },
        this);
}

void TFFCmmdtExits::JxChange() {
    const bool shel = ACB_JX->currentIndex() == 1;
    AEDT_BZQ->setVisible(shel);
    AEDT_YJ->setVisible(shel);
    lblDays->setVisible(shel);
    lblWarn->setVisible(shel);
    if (shel)
        ACB_JX->setFixedWidth(70);
    else
        ACB_JX->setFixedWidth(ACB_UnitType->sizeHint().width());
    if (!shel) {
        // Hidden day fields are emptied, so days typed earlier do not reappear when shelf life is
        // chosen again; they then start at "0".
        AEDT_BZQ->clear();
        AEDT_YJ->clear();
    } else {
        if (AEDT_BZQ->text().isEmpty())
            AEDT_BZQ->setText(QStringLiteral("0"));
        if (AEDT_YJ->text().isEmpty())
            AEDT_YJ->setText(QStringLiteral("0"));
    }
}

void TFFCmmdtExits::UnitTypeChange(bool reload) {
    const bool multi = ACB_UnitType->currentIndex() == 1;
    ASG_Units->setVisible(multi);
    ACB_rkmr->setVisible(multi);
    ACB_ckmr->setVisible(multi);
    if (reload) {
        const bool was = loading_;
        // Filling the box and dropping its selection would otherwise each run UnitsChange through
        // the handler. Muted, it runs once, at the end. If the call fails, the old entries stay
        // but none is selected.
        loading_ = true;
        std::string r;
        if (CallService("Cmmdt_model/GetCmmdUnitR", multi ? "1" : "0", r, true, true))
            ComboLoadPairs(ACB_Units, GetUnitsInfoText(Q(r)), false);
        ACB_Units->setCurrentIndex(-1);
        loading_ = was;
    }
    UnitsChange();
}

// Rebuilds what depends on the chosen unit: the two default-unit boxes, the units grid and the
// unit column of the variants. All ratios go back to 100 and both defaults are dropped, so a
// caller that needs stored values must set them afterwards.
void TFFCmmdtExits::UnitsChange() {
    const bool multi = ACB_UnitType->currentIndex() == 1;
    const QString units = ComboSelValue(ACB_Units);
    const bool was = loading_;
    loading_ = true;
    ACB_rkmr->clear();
    ACB_ckmr->clear();
    if (multi && !units.isEmpty()) {
        ACB_rkmr->addItems(GetUnitNames(units));
        ACB_ckmr->addItems(GetUnitNames(units));
        ACB_rkmr->setCurrentIndex(-1);
        ACB_ckmr->setCurrentIndex(-1);
    }
    // Two rows are the heading and one data row. With a single unit, or none selected, this blank
    // row is all that remains.
    ASG_Units->SetRowCount(2);
    ASG_Units->ClearNormalCells();
    if (multi && !units.isEmpty()) {
        const auto extras = ExtraUnits(units);
        const QString base = GetBaseUnit(units);
        // The row count is the auxiliary units plus two, for the heading and the base unit. With
        // base unit 个 and one pair (12, 箱) there are three rows: the base unit first, with an
        // empty rate, and then 箱 with "=12 个".
        ASG_Units->SetRowCount(int(extras.size()) + 2);
        for (int i = 0; i <= extras.size(); ++i) {
            const int row = ASG_Units->FirstDataRow() + i;
            ASG_Units->SetCell(uNo, row, QString::number(i + 1));
            ASG_Units->SetCell(uKind, row,
                               i ? QStringLiteral("辅助单位") : QStringLiteral("基本单位"));
            ASG_Units->SetCell(uName, row, i ? extras[i - 1].second : base);
            ASG_Units->SetCell(uRate, row,
                               i ? QLatin1Char('=') + extras[i - 1].first + QLatin1Char(' ') + base
                                 : QString());
            ASG_Units->SetCell(uBl, row, QStringLiteral("100"));
        }
    }
    const QString base = GetBaseUnit(units);
    // Rows with neither a combination nor an ID are blank and get no unit, so the empty starting
    // row stays empty.
    for (int r = ASG_Pr->FirstDataRow(); r <= ASG_Pr->LastDataRow(); ++r)
        if (!ASG_Pr->Cell(pVal, r).isEmpty() || !ASG_Pr->Cell(pID, r).isEmpty())
            ASG_Pr->SetCell(pUnit, r, base);
    loading_ = was;
    // Fills the three price columns from the prices now on the page. The blank row has no ratio
    // and is skipped.
    for (int r = ASG_Units->FirstDataRow(); r <= ASG_Units->LastDataRow(); ++r)
        RecomputeUnitRow(r);
    AdjustUnitsHeight();
}

void TFFCmmdtExits::AdjustUnitsHeight() {
    ASG_Units->setFixedHeight(ASG_Units->DefaultRowHeight() * ASG_Units->RowCount() + 8);
}

void TFFCmmdtExits::RecomputeUnitRow(int row) {
    if (!ASG_Units->IsDataRow(row))
        return;
    const QString ratio = ASG_Units->Cell(uBl, row);
    if (ratio.isEmpty())
        return;
    // The base unit has an empty rate cell and thus a factor of 1. An auxiliary unit multiplies by
    // its factor: a retail price of "2.50" for 个 gives "30.00" for 箱 with "=12 个" at 100 percent.
    const double f = FactorOf(ASG_Units->Cell(uRate, row));
    const bool was = loading_;
    loading_ = true;
    ASG_Units->SetCell(uPrice, row, DerivedPrice(AEDT_dj->text(), ratio, f));
    ASG_Units->SetCell(uWPrice, row, DerivedPrice(AEDT_pf->text(), ratio, f));
    ASG_Units->SetCell(uVip, row, DerivedPrice(AEDT_vip->text(), ratio, f));
    loading_ = was;
}

void TFFCmmdtExits::RecomputeVariantRow(int row) {
    if (!ASG_Pr->IsDataRow(row))
        return;
    // A row without a ratio keeps the prices it has. Variants are counted in the base unit, so no
    // unit factor is passed to DerivedPrice.
    const QString ratio = ASG_Pr->Cell(pBl, row);
    if (ratio.isEmpty())
        return;
    const bool was = loading_;
    loading_ = true;
    ASG_Pr->SetCell(pPrice, row, DerivedPrice(AEDT_dj->text(), ratio));
    ASG_Pr->SetCell(pWPrice, row, DerivedPrice(AEDT_pf->text(), ratio));
    ASG_Pr->SetCell(pVip, row, DerivedPrice(AEDT_vip->text(), ratio));
    loading_ = was;
}

void TFFCmmdtExits::RecomputePrices() {
    for (int r = ASG_Pr->FirstDataRow(); r <= ASG_Pr->LastDataRow(); ++r)
        RecomputeVariantRow(r);
    // With a single unit the units grid is hidden and its rows are left alone.
    if (ACB_UnitType->currentIndex() == 1)
        for (int r = ASG_Units->FirstDataRow(); r <= ASG_Units->LastDataRow(); ++r)
            RecomputeUnitRow(r);
}

// Gives the ratios as text in row order, for example "100,95" for a base unit and one auxiliary
// unit. An empty ratio is written as 100 and not left out, since a gap would shift the later
// ratios to the wrong units.
QString TFFCmmdtExits::UnitsBText() const {
    if (ACB_UnitType->currentIndex() != 1)
        return {};
    QStringList out;
    for (int r = ASG_Units->FirstDataRow(); r <= ASG_Units->LastDataRow(); ++r) {
        if (ASG_Units->Cell(uName, r).isEmpty())
            continue;
        const QString v = ASG_Units->Cell(uBl, r).trimmed();
        out << (v.isEmpty() ? QStringLiteral("100") : v);
    }
    return out.join(QLatin1Char(','));
}

void TFFCmmdtExits::ResetVariants() {
    const bool was = loading_;
    loading_ = true;
    // Leaves the heading and one blank row, which BatchFill uses for its first combination. The
    // headings are written again because BatchFill may have replaced the title of the combination
    // column.
    ASG_Pr->SetRowCount(2);
    ASG_Pr->ClearAll();
    const char* heads[] = {"",       "操作",   "属性",      "二维码", "售价浮动比例(%)", "单位",
                           "零售价", "批发价", "VIP会员价", "prID",   "prNCode",         "prCode",
                           "Fre",    "Del",    "",          "Dis"};
    for (int c = 0; c < pCount; ++c)
        ASG_Pr->SetCell(c, 0, QString::fromUtf8(heads[c]));
    // The hidden columns carry the row's ID, its codes, the pFre value and the delete mark.
    // SaveBody and StyleVariantRow read them, so they must stay filled although nobody sees them.
    for (int c = pID; c <= pDel; ++c)
        ASG_Pr->SetColHidden(c, true);
    ASG_Pr->SetColHidden(pDis, true);
    ASG_Pr->SetColWidth(pVal, 120);
    // A 13-digit barcode shows whole.
    ASG_Pr->SetColWidth(pQR, 130);
    ASG_Pr->SetColWidth(pBl, 130);
    ASG_Pr->ClearRowColors();
    loading_ = was;
    AdjustVariantHeight();
}

void TFFCmmdtExits::AdjustVariantHeight() {
    // Leaves room for one more row than there is and stays between 60 and 300 pixels. If a row
    // were 24 pixels high, a heading with three rows would give 24 × 5 + 6 = 126; longer lists
    // scroll at 300.
    const int h = ASG_Pr->DefaultRowHeight() * (ASG_Pr->RowCount() + 1) + 6;
    ASG_Pr->setFixedHeight(std::min(300, std::max(60, h)));
}

void TFFCmmdtExits::SetPropertyMode(bool on) {
    ACHK_Pr->setText(on ? QStringLiteral("[←]有属性") : QStringLiteral("无属性[→]"));
    // Switching properties off hides the panel but keeps its rows, so switching back shows them
    // again. SaveBody leaves them out as long as the box is not ticked.
    APNL_Sx->setVisible(on);
}

QStringList TFFCmmdtExits::CombinationChoices(int row) const {
    // Joins the combinations from the last BatchFill with the ones stored for the commodity,
    // without duplicates, so stored ones can be chosen before anything has been generated.
    QStringList all = cmmPr_List;
    for (const QString& c : LsPrList_S.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!all.contains(c.trimmed()))
            all << c.trimmed();
    // The leading empty entry lets the user clear the cell. If another row holds 红/大, the list
    // offers 红/小 and 蓝/大 but not 红/大. The row's own value remains on offer, and rows marked "DEL"
    // still hold theirs.
    QStringList out{QString()};
    for (const QString& c : all) {
        bool held = false;
        for (int r = ASG_Pr->FirstDataRow(); r <= ASG_Pr->LastDataRow() && !held; ++r)
            held = r != row && ASG_Pr->Cell(pVal, r) == c;
        if (!held)
            out << c;
    }
    return out;
}

QString TFFCmmdtExits::PropertyNamesText() const {
    QStringList names;
    for (int i = 0; i < ACEDT_PrNm->count(); ++i)
        if (ACEDT_PrNm->item(i)->checkState() == Qt::Checked)
            names << ACEDT_PrNm->item(i)->data(Qt::UserRole).toString();
    // The checked categories replace the stored names; nothing checked keeps them.
    return names.isEmpty() ? LsPrName_S : names.join(QLatin1Char('/'));
}

namespace {
// The background shows use and the text colour shows state, so both can apply to one row. For the
// text the delete mark goes before the disabled mark, and that before the blue of stored rows. New
// rows keep an unset colour.
void StyleVariantRow(QuilloGrid* g, int row) {
    const bool del = g->Cell(TFFCmmdtExits::pDel, row) == QLatin1String("DEL");
    const bool dis = g->Cell(TFFCmmdtExits::pDis, row) == QLatin1String("1");
    const bool used = Stored(g->Cell(TFFCmmdtExits::pFre, row));
    const bool stored = Stored(g->Cell(TFFCmmdtExits::pCode, row));
    QColor bg = used ? QColor(0xFF, 0xFF, 0xDD) : QColor();
    QColor fg = del      ? QColor(Qt::red)
                : dis    ? QColor(0x99, 0x99, 0x99)
                : stored ? QColor(0x00, 0x84, 0xC4)
                         : QColor();
    g->SetRowColor(row, bg, fg);
}
} // namespace

void TFFCmmdtExits::FillVariants(const Json& rows, const QString& prNm) {
    // With no rows the category ticks stay as they are too.
    if (!rows.is_array() || rows.empty())
        return;
    const QStringList names = CategoryNames(prNm);
    for (int i = 0; i < ACEDT_PrNm->count(); ++i)
        ACEDT_PrNm->item(i)->setCheckState(
            names.contains(ACEDT_PrNm->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                               : Qt::Unchecked);
    const bool was = loading_;
    loading_ = true;
    // One grid row for each variant plus the heading.
    ASG_Pr->SetRowCount(int(rows.size()) + 1);
    ASG_Pr->ClearNormalCells();
    int row = ASG_Pr->FirstDataRow();
    for (const Json& e : rows) {
        ASG_Pr->SetCell(pNo, row, QString::number(row));
        ASG_Pr->SetCell(pAct, row, ActLinks());
        ASG_Pr->SetCell(pVal, row, JField(e, "c_PrVal"));
        ASG_Pr->SetCell(pQR, row, JField(e, "c_QRcode"));
        // A variant without a ratio is taken as 100 percent, so its prices equal the list prices.
        ASG_Pr->SetCell(
            pBl, row, JField(e, "c_PrBl").isEmpty() ? QStringLiteral("100") : JField(e, "c_PrBl"));
        ASG_Pr->SetCell(pUnit, row, GetBaseUnit(JField(e, "c_Units")));
        ASG_Pr->SetCell(pPrice, row, JField(e, "c_Price"));
        ASG_Pr->SetCell(pWPrice, row, JField(e, "c_wPrice"));
        ASG_Pr->SetCell(pVip, row, JField(e, "c_vipPrice"));
        // In edit mode a variant keeps its stored ID and code, which ties the row to its record on
        // saving. For a copied commodity the rows get ID "0" and codes counted by row, so they are
        // saved as new variants and do not touch those of the original.
        if (edtCp) {
            ASG_Pr->SetCell(pID, row, JField(e, "c_ID"));
            ASG_Pr->SetCell(pNCode, row, JField(e, "c_PCode"));
            ASG_Pr->SetCell(pCode, row, JField(e, "c_PCode"));
            ASG_Pr->SetCell(pFre, row, JField(e, "c_Fre"));
            // A disabled variant shows marked "DEL": saved as it is, it stays disabled (the
            // service disables, never deletes, what comes marked); restored, it is live again.
            if (JField(e, "c_isDisable") == QLatin1String("1")) {
                ASG_Pr->SetCell(pDel, row, QStringLiteral("DEL"));
                ASG_Pr->SetCell(pAct, row,
                                CenterLinks({Link(QStringLiteral("hf"), QStringLiteral("hf"))}));
            }
            if (JField(e, "c_Fre").toLongLong() > 0)
                ASG_Pr->SetCell(pNote, row, QStringLiteral("已有往来记录，不能改\"属性列\"啦"));
        } else {
            ASG_Pr->SetCell(pID, row, QStringLiteral("0"));
            ASG_Pr->SetCell(pNCode, row, QString::number(row));
            ASG_Pr->SetCell(pCode, row, QStringLiteral("0"));
        }
        // Must come after the cells above, because the colours are chosen from the hidden columns.
        StyleVariantRow(ASG_Pr, row);
        ++row;
    }
    loading_ = was;
    RecomputePrices();
    AdjustVariantHeight();
}

namespace {
// Looks at both the new and the stored code. Empty or non-numeric cells count as 0, so a blank
// grid gives 0 and the first new code is 1.
int HighestCode(QuilloGrid* g) {
    int m = 0;
    for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
        m = std::max({m, g->Cell(TFFCmmdtExits::pNCode, r).toInt(),
                      g->Cell(TFFCmmdtExits::pCode, r).toInt()});
    return m;
}

bool RowEmpty(QuilloGrid* g, int r) {
    // A row the user added has ID "0" and does not count as empty, even without a combination.
    return g->Cell(TFFCmmdtExits::pVal, r).isEmpty() && g->Cell(TFFCmmdtExits::pID, r).isEmpty();
}
} // namespace

// Builds combinations from the ticked categories and adds the ones the grid does not yet have.
// Existing rows keep their ratio, barcode and code, so a second run with the same ticks adds
// nothing. With nothing ticked, the combinations of the previous run are used again.
void TFFCmmdtExits::BatchFill() {
    QStringList lines;
    for (int i = 0; i < ACEDT_PrNm->count(); ++i)
        if (ACEDT_PrNm->item(i)->checkState() == Qt::Checked)
            lines << ACEDT_PrNm->item(i)->text().section(QLatin1Char(':'), 1);
    if (!lines.isEmpty() && CrossJoinLists(lines, QStringLiteral("/")) && !lines.isEmpty())
        cmmPr_List = lines.first().split(QLatin1Char(','), Qt::SkipEmptyParts);
    QSet<QString> present;
    // Rows marked "DEL" count as present, so a combination marked for deletion comes back by
    // restoring its row and not as a second one.
    for (int r = ASG_Pr->FirstDataRow(); r <= ASG_Pr->LastDataRow(); ++r)
        present.insert(ASG_Pr->Cell(pVal, r));
    // One code sequence for batch and single rows: never below any code in the grid.
    int next = HighestCode(ASG_Pr) + 1;
    const bool was = loading_;
    loading_ = true;
    const QString base = GetBaseUnit(ComboSelValue(ACB_Units));
    for (const QString& combo : cmmPr_List) {
        if (present.contains(combo))
            continue;
        int row = ASG_Pr->LastDataRow();
        // The last row is used if it is blank, as after ResetVariants; otherwise a row is added at
        // the end.
        if (!RowEmpty(ASG_Pr, row) || row < ASG_Pr->FirstDataRow()) {
            ASG_Pr->SetRowCount(ASG_Pr->RowCount() + 1);
            row = ASG_Pr->LastDataRow();
        }
        ASG_Pr->SetCell(pAct, row, ActLinks());
        ASG_Pr->SetCell(pVal, row, combo);
        ASG_Pr->SetCell(pQR, row, QString());
        ASG_Pr->SetCell(pBl, row, QStringLiteral("100"));
        ASG_Pr->SetCell(pUnit, row, base);
        // At a ratio of 100 the variant price is the list price, so the text is copied without
        // calculation.
        ASG_Pr->SetCell(pPrice, row, AEDT_dj->text());
        ASG_Pr->SetCell(pWPrice, row, AEDT_pf->text());
        ASG_Pr->SetCell(pVip, row, AEDT_vip->text());
        ASG_Pr->SetCell(pID, row, QStringLiteral("0"));
        ASG_Pr->SetCell(pNCode, row, QString::number(next++));
        ASG_Pr->SetCell(pCode, row, QStringLiteral("0"));
        present.insert(combo);
    }
    // Numbers every row again, which also closes gaps left by removed rows.
    for (int r = ASG_Pr->FirstDataRow(); r <= ASG_Pr->LastDataRow(); ++r)
        ASG_Pr->SetCell(pNo, r, QString::number(r));
    // The title of the combination column shows the category names in the order of the parts, for
    // example 颜色/尺码.
    const QString names = PropertyNamesText();
    ASG_Pr->SetCell(pVal, 0, names.isEmpty() ? QStringLiteral("属性") : names);
    loading_ = was;
    MarkDirty();
    AdjustVariantHeight();
}

void TFFCmmdtExits::AddVariantRow() {
    const bool was = loading_;
    loading_ = true;
    // The code is taken before the new row exists and lies above every code in the grid, so it
    // cannot clash with a row that has not been saved yet.
    const int code = HighestCode(ASG_Pr) + 1;
    ASG_Pr->SetRowCount(ASG_Pr->RowCount() + 1);
    const int row = ASG_Pr->LastDataRow();
    ASG_Pr->SetCell(pNo, row, QString::number(row));
    ASG_Pr->SetCell(pAct, row, ActLinks());
    ASG_Pr->SetCell(pBl, row, QStringLiteral("100"));
    ASG_Pr->SetCell(pUnit, row, GetBaseUnit(ComboSelValue(ACB_Units)));
    ASG_Pr->SetCell(pID, row, QStringLiteral("0"));
    ASG_Pr->SetCell(pNCode, row, QString::number(code));
    ASG_Pr->SetCell(pCode, row, QStringLiteral("0"));
    loading_ = was;
    // Filling the cells was muted, so the prices for the ratio of 100 have to be computed here.
    RecomputeVariantRow(row);
    AdjustVariantHeight();
}

void TFFCmmdtExits::VariantAnchor(int row, const QString& href) {
    if (!ASG_Pr->IsDataRow(row))
        return;
    if (href == QLatin1String("add")) {
        // The new row goes to the end of the grid, wherever the link was clicked.
        AddVariantRow();
    } else if (href == QLatin1String("del")) {
        if (!ShowAskMess(this, QStringLiteral("确定要删除一行吗？")))
            return;
        // A stored variant is only marked, so that SaveBody can report the deletion to the
        // service, and its links change to the one for undoing. A row that was never saved is
        // removed at once. The last remaining data row is emptied instead, so the grid keeps a row
        // to fill.
        if (Stored(ASG_Pr->Cell(pCode, row))) {
            ASG_Pr->SetCell(pDel, row, QStringLiteral("DEL"));
            ASG_Pr->SetCell(pAct, row,
                            CenterLinks({Link(QStringLiteral("hf"), QStringLiteral("hf"))}));
            StyleVariantRow(ASG_Pr, row);
        } else if (ASG_Pr->LastDataRow() > ASG_Pr->FirstDataRow()) {
            ASG_Pr->RemoveRows(row, 1);
        } else {
            ASG_Pr->ClearNormalCells();
        }
    } else if (href == QLatin1String("hf")) {
        if (!ShowAskMess(this, QStringLiteral("确定要取消删除本行吗？")))
            return;
        ASG_Pr->SetCell(pDel, row, QString());
        ASG_Pr->SetCell(pAct, row, ActLinks());
        StyleVariantRow(ASG_Pr, row);
    }
    // Declining either question returns earlier, so the page is then not marked as changed.
    MarkDirty();
    AdjustVariantHeight();
}

// Collects the page into the JSON the service expects. It checks nothing, and it reads the grid
// cells as they are, so open cell editors must be closed before the call.
Json TFFCmmdtExits::SaveBody() {
    auto T = [](QLineEdit* e) { return S(DropSpecialChars(e->text().trimmed())); };
    const bool prp = ACHK_Pr->isChecked();
    Json variants = Json::array();
    QStringList values;
    if (prp)
        for (int r = ASG_Pr->FirstDataRow(); r <= ASG_Pr->LastDataRow(); ++r) {
            // A row without a combination is left out. Rows marked "DEL" are included, with the
            // mark in c_IsDell, because the service has to learn of them.
            const QString val = ASG_Pr->Cell(pVal, r);
            if (val.isEmpty())
                continue;
            Json v = Json::object();
            v["c_ID"] =
                S(ASG_Pr->Cell(pID, r).isEmpty() ? QStringLiteral("0") : ASG_Pr->Cell(pID, r));
            // Sends the code from pNCode, which has a value in new rows too, whereas pCode is "0"
            // there.
            v["c_PCode"] = S(ASG_Pr->Cell(pNCode, r));
            v["c_PrVal"] = S(val);
            v["c_PrBl"] = S(ASG_Pr->Cell(pBl, r));
            v["c_Price"] = S(ASG_Pr->Cell(pPrice, r));
            v["c_wPrice"] = S(ASG_Pr->Cell(pWPrice, r));
            v["c_vipPrice"] = S(ASG_Pr->Cell(pVip, r));
            v["c_QRcode"] = S(ASG_Pr->Cell(pQR, r));
            v["c_IsDell"] = S(ASG_Pr->Cell(pDel, r));
            v["c_Fre"] = S(ASG_Pr->Cell(pFre, r));
            variants.push_back(v);
            values << val;
        }
    QStringList tags;
    for (int i = 0; i < ACEDT_Tag->count(); ++i)
        if (ACEDT_Tag->item(i)->checkState() == Qt::Checked &&
            !ACEDT_Tag->item(i)->text().isEmpty())
            tags << ACEDT_Tag->item(i)->text();
    const QString units = ComboSelValue(ACB_Units);
    const int jx = ACB_JX->currentIndex();
    // Works on a copy, so merging in the stored combinations does not change what the grid offers.
    // The stored ones are sent along even if no row uses them at present.
    QStringList prList = cmmPr_List;
    AddUniqueItems(LsPrList_S, prList);
    Json b = Json::object();
    b["c_ID"] = S(CID);
    b["c_Code"] = T(AEDT_BH);
    b["c_MCode"] = T(AEDT_BH);
    b["c_PCode"] = "0";
    // The name is not cleaned here because SaveCommodity has already cleaned the field itself.
    b["c_Name"] = S(AEDT_MC->text());
    b["c_QRcode"] = T(AEDT_QRcode);
    b["c_spec"] = T(AEDT_spec);
    b["c_Type"] = S(ComboSelValue(ACB_Type));
    b["c_dDepot"] = S(DropSpecialChars(ACB_Depot->currentText()));
    b["c_isUnt"] = ACB_UnitType->currentIndex();
    b["c_Units"] = S(units);
    b["c_UnitsBase"] = S(GetBaseUnit(units));
    b["c_enUnt"] =
        S(ACB_rkmr->isVisible() || ACB_UnitType->currentIndex() == 1 ? ACB_rkmr->currentText()
                                                                     : QString());
    b["c_outUnt"] = S(ACB_UnitType->currentIndex() == 1 ? ACB_ckmr->currentText() : QString());
    b["c_UnitsB"] = S(UnitsBText());
    // The days are sent only for shelf life. The two marks c_isShel and c_isIMEI come from one
    // index and so are never both 1.
    b["c_Shel"] = S(jx == 1 ? AEDT_BZQ->text() : QString());
    b["c_reShel"] = S(jx == 1 ? AEDT_YJ->text() : QString());
    b["c_isShel"] = jx == 1 ? 1 : 0;
    b["c_Price"] = S(AEDT_dj->text());
    b["c_wPrice"] = S(AEDT_pf->text());
    b["c_vipPrice"] = S(AEDT_vip->text());
    b["c_lowPrice"] = S(AEDT_Low->text());
    b["c_npPrice"] = S(AEDT_np->text());
    b["c_openPrice"] = S(AEDT_opPrice->text());
    b["c_Note"] = T(AEDT_Node);
    b["c_isPrp"] = prp ? 1 : 0;
    b["c_prpList"] = S(prp ? prList.join(QLatin1Char(',')) : QString());
    b["c_prpValues"] = S(values.join(QLatin1Char(',')));
    b["c_prNm"] = S(prp ? PropertyNamesText() : QString());
    b["c_PrVal"] = prp ? "其它" : "";
    b["c_isIMEI"] = jx == 2 ? 1 : 0;
    b["c_Py"] = T(AEDT_Py);
    // Two tags are sent as ",A,B,", the form FillFromRecord takes apart, and no tags as empty text
    // rather than a lone comma.
    b["c_Tag"] = tags.isEmpty()
                     ? std::string()
                     : S(QLatin1Char(',') + tags.join(QLatin1Char(',')) + QLatin1Char(','));
    b["c_Brand"] = S(DropSpecialChars(ACB_Brand->currentText()));
    b["p_prpValues"] = variants;
    return b;
}

// Saves the page and returns true on success. With andNew, the page then changes to a new entry;
// otherwise the saved record is shown for further editing. After a failed check or call the input
// stays on the page and still counts as changed.
bool TFFCmmdtExits::SaveCommodity(bool andNew) {
    QPushButton* bt = andNew ? AGB_SaveNew : AGB_Save;
    if (!bt->isEnabled())
        return false;
    // Cleaning the field comes before SaveBody for a second reason: a changed name runs its
    // handler and renews the abbreviation, which is part of the body as well.
    AEDT_MC->setText(DropSpecialChars(AEDT_MC->text()));
    // Ends any cell still being edited, so that SaveBody reads the finished values.
    ASG_Pr->CloseEditor();
    ASG_Units->CloseEditor();
    const Json body = SaveBody();
    if (ACHK_Pr->isChecked()) {
        bool live = false;
        // A commodity with properties needs at least one variant not marked "DEL". A grid without
        // any combination fails here too, as its array is empty.
        for (const Json& v : body["p_prpValues"])
            live = live || v.value("c_IsDell", std::string()) != "DEL";
        if (!live) {
            ShowInfoMess(this, QStringLiteral("请录入商品属性信息"));
            return false;
        }
    }
    if (CheckEditInput(this, AEDT_MC) || CheckEditInput(this, AEDT_BH) ||
        CheckComboInput(this, ACB_Units))
        return false;
    // The value behind the selected entry is tested as well, because SaveBody sends that value and
    // not the visible text as c_Units.
    if (ComboSelValue(ACB_Units).isEmpty()) {
        ShowInfoMess(this, RequiredFieldMessage(QStringLiteral("计量单位")));
        ACB_Units->setFocus();
        return false;
    }
    const QString cap = SaveBtn(bt);
    std::string r;
    const bool ok =
        CallService("Cmmdt_model/saveCmmdtAllDataE", wire::DumpCompact(body), r, false, true);
    // The button is restored before the result is looked at, so it is usable again after a failed
    // call too.
    HfSaveBtn(bt, cap);
    if (!ok)
        return false;
    isSaveState = true;
    dirty_ = false;
    const Json rec = ParseReply(r);
    // A reply of "del", or one that is no record, leaves nothing to go on editing, so the page
    // turns to a new entry in these cases as well.
    if (andNew || r == "del" || !rec.is_object()) {
        CID = QStringLiteral("0");
        edtCp = false;
        EnterNewState();
        AEDT_MC->setFocus();
        Blink(QStringLiteral("保存成功，请继续录入下一个商品！"));
    } else {
        // Must be set before FillFromRecord. Otherwise the saved record would be treated as a
        // copy: CID would go back to "0", and the next save would create the commodity and its
        // variants a second time. Reading the reply also gives new variant rows their stored IDs.
        edtCp = true;
        FillFromRecord(rec);
        Blink(QStringLiteral("保存成功，您可继续修改本商品！！"));
    }
    dirty_ = false;
    return true;
}

void TFFCmmdtExits::Blink(const QString& text) {
    // The text is escaped because the label shows markup.
    AHL_1->setText(QStringLiteral("<font color=\"#8080FF\">") + text.toHtmlEscaped() +
                   QStringLiteral("</font>"));
    // Counting starts again from 0, so a second save during the blinking gets its full time.
    flashI = 0;
    AHL_1->show();
    tmr1->start();
}

} // namespace masterdata
