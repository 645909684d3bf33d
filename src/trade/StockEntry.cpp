/*
 * Edits one stock-in or stock-out document, filling head, line grid and money boxes from a stored
 * document, an order, a stock take or nothing, and sends them back as one JSON payload. ACreate
 * sets up lists and columns, then AReadData picks the source and hands over to ShowReply,
 * ReceiveOrder or ReceiveTakeStock. SumRowJe derives payable, deposit set-off, amount due and fee
 * shares from the footer total. SaveData collects the lines through BuildLines and shows the
 * service's reply through ShowReply. `sales_` fixes the direction, `isSell` tells trading from
 * other kinds, and a qCID of 0 means not yet stored.
 */
#include "StockEntry.h"
#include "core/util/UControlFun.h"

#include "SalesPrice.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/TMenuType.h>
#include <core/util/UPublicFun.h>
#include <core/util/UUnits.h>
#include <masterdata/TFBasicin.h>
#include <masterdata/TFCustEdit.h>
#include <platform/grid/NumberBounds.h>
#include <wire/Json.h>
#include <workspace/GridLayoutSettings.h>
#include <workspace/UPrintGrid.h>
#include <workspace/entry/EntryParts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <cmath>

namespace trade {

using workspace::LineText;

namespace {

using namespace workspace::entry_columns;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
double Num(const QString& s) {
    return core::TextToDouble(s.trimmed());
}
double NumOf(const Json& o, const char* key) {
    return Num(LineText(o, key));
}
// Ids pass through a double, which is exact up to 2^53, and are rounded rather than cut.
qint64 IntOf(const QString& s) {
    return static_cast<qint64>(std::llround(Num(s)));
}
QString Max2(double v) {
    return core::FloatToTextMax(2, v);
}
// A value that rounds to zero shows as a bare "0": 0.004 gives "0", while 12.5 gives "12.50".
QString Fixed2(double v) {
    return core::RoundHalfAway(v, 2) == 0 ? QStringLiteral("0") : core::FloatToTextFixed(2, v);
}
QString Max10(double v) {
    return core::FloatToTextMax(10, v);
}
// SaveData stores the account as value, blank, text. The part before the first blank is the combo
// value, so "7 Cash" gives "7"; a text without a blank comes back whole.
QString FirstPart(const QString& s) {
    const QString t = s.trimmed();
    const int sp = int(t.indexOf(QLatin1Char(' ')));
    return sp < 0 ? t : t.left(sp);
}
QLineEdit* MoneyEdit(QWidget* parent, const char* name, const QString& hint, bool readOnly) {
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(hint);
    e->setReadOnly(readOnly);
    e->setMaximumWidth(90);
    // The validator restrains typing only; amounts written with setText are not checked by it. The
    // edit is its parent and deletes it.
    e->setValidator(new platform::BoundedNumberValidator(platform::kAmountRange, e));
    return e;
}

} // namespace

TFFStockEntry::TFFStockEntry(QWidget* parent, bool sales)
    : TFFBaseGridInput(parent), sales_(sales) {
    BuildHead();
    BuildFooter();
    connect(Editors(), &platform::GridEditors::editDone, this, [this] { MarkDirty(); });
    // Serial goods go to setIMEI first, even if they carry a shelf life too. Otherwise stock-out
    // opens setShel for any line, and stock-in only for goods with the isShel flag.
    connect(Editors(), &platform::GridEditors::buttonClicked, this, [this](int, int row) {
        const bool serial = GetCells(QStringLiteral("isIMEI"), row) == QLatin1String("1");
        const int mode = sales_ ? 1 : 0;
        if (serial)
            setIMEI(row, mode);
        else if (sales_ || GetCells(QStringLiteral("isShel"), row) == QLatin1String("1"))
            setShel(row, mode);
        MarkDirty();
    });
}

QString TFFStockEntry::PartnerLabel() const {
    return sales_ ? QStringLiteral("客户") : QStringLiteral("供应商");
}
QString TFFStockEntry::PlainKind() const {
    return sales_ ? QStringLiteral("销售出库") : QStringLiteral("进货入库");
}
QString TFFStockEntry::OrderKind() const {
    return sales_ ? QStringLiteral("订单出库") : QStringLiteral("订单入库");
}
QString TFFStockEntry::OtherKind() const {
    return sales_ ? QStringLiteral("其它出库") : QStringLiteral("其它入库");
}
QString TFFStockEntry::TakeKind() const {
    return sales_ ? QStringLiteral("盘亏出库") : QStringLiteral("盘盈入库");
}
// Maps direction and the return switch to the code stored with the document: 10002 and 10003 for
// stock-in and its return, 10005 and 10006 for stock-out and its return. ShowReply reads the same
// codes back to set the switch, so both places must change together.
QString TFFStockEntry::KindCode() const {
    if (sales_)
        return IsReturnSide(ACHK_IsIO) ? QStringLiteral("10006") : QStringLiteral("10005");
    return IsReturnSide(ACHK_IsIO) ? QStringLiteral("10003") : QStringLiteral("10002");
}
QString TFFStockEntry::DirectionText() const {
    return IsReturnSide(ACHK_IsIO) ? QStringLiteral("退货")
                                   : (sales_ ? QStringLiteral("销售") : QStringLiteral("进货"));
}
// Both directions are one class, so the suffix keeps their auto-print choices apart in the
// settings.
QString TFFStockEntry::PrintAutoKey() const {
    return ClassName() + (sales_ ? QStringLiteral("PrintAuto") : QStringLiteral("UpPrintAuto"));
}

void TFFStockEntry::BuildHead() {
    auto* top = static_cast<QHBoxLayout*>(APNL_Top->layout());
    // Widgets are inserted at a running index from 0, which puts them ahead of whatever the base
    // class already has in the bar. A labelled box takes two places and a bare button one, so each
    // insertion must advance `at`.
    int at = 0;
    auto label = [this, top, &at](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, APNL_Top);
        l->setBuddy(buddy);
        top->insertWidget(at++, l);
        top->insertWidget(at++, buddy);
    };
    AEDT_Supp = new QLineEdit(APNL_Top);
    AEDT_Supp->setObjectName(sales_ ? QStringLiteral("AEDT_Cust") : QStringLiteral("AEDT_Supp"));
    AEDT_Supp->setPlaceholderText(QStringLiteral("编号/拼音缩写"));
    AEDT_Supp->setToolTip(QStringLiteral("【快捷键：F1】"));
    // Tag holds the id of the chosen partner, a customer or a supplier depending on the direction;
    // 0 means none is chosen. Saving sends this id, so the text alone is not enough.
    AEDT_Supp->setProperty("Tag", 0);
    AEDT_Supp->setMinimumWidth(180);
    label(PartnerLabel(), AEDT_Supp);
    AMB_Supp = new QToolButton(APNL_Top);
    AMB_Supp->setObjectName(QStringLiteral("AMB_Supp"));
    AMB_Supp->setText(QStringLiteral("..."));
    AMB_Supp->setToolTip(sales_ ? QStringLiteral("选择客户") : QStringLiteral("选择供应商"));
    top->insertWidget(at++, AMB_Supp);
    AMB_3 = new QToolButton(APNL_Top);
    AMB_3->setObjectName(QStringLiteral("AMB_3"));
    AMB_3->setText(QStringLiteral("+"));
    AMB_3->setToolTip(sales_ ? QStringLiteral("新增客户") : QStringLiteral("新增供应商"));
    top->insertWidget(at++, AMB_3);
    ADT_Yd = core::NamedDateBox("ADT_Yd", APNL_Top, QDate::currentDate());
    label(sales_ ? QStringLiteral("出库日期") : QStringLiteral("入库日期"), ADT_Yd);
    ACB_Depot = new QComboBox(APNL_Top);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    if (sales_)
        ACB_Depot->setPlaceholderText(QStringLiteral("下表默认仓库"));
    label(QStringLiteral("仓库"), ACB_Depot);
    ACB_Type = new QComboBox(APNL_Top);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    label(QStringLiteral("类别"), ACB_Type);
    ACB_User = new QComboBox(APNL_Top);
    ACB_User->setObjectName(QStringLiteral("ACB_User"));
    label(QStringLiteral("经手人"), ACB_User);

    ACHK_IsIO = new QCheckBox(sales_ ? QStringLiteral("销售") : QStringLiteral("进货"), APNL_1);
    ACHK_IsIO->setObjectName(QStringLiteral("ACHK_IsIO"));
    ACHK_IsIO->setChecked(true);
    ACHK_IsIO->setProperty("onText", sales_ ? QStringLiteral("销售") : QStringLiteral("进货"));
    ACHK_IsIO->setProperty("offText", QStringLiteral("退货"));
    APNL_1->layout()->addWidget(ACHK_IsIO);
    auto* ioLabel = new QLabel(
        sales_ ? QStringLiteral("<-销售退货切换") : QStringLiteral("<-进退货切换"), APNL_1);
    APNL_1->layout()->addWidget(ioLabel);
    // `clicked` answers the user and not setChecked, so loading a document does not run the
    // direction switch.
    connect(ACHK_IsIO, &QCheckBox::clicked, this, [this] {
        IsIOStateChanged(ACHK_IsIO);
        // The caption is taken after the handler has run and so shows the state the box ended up
        // in.
        ACHK_IsIO->setText(DirectionText());
    });
    AHL_Odres = new QLabel(APNL_TopLeft);
    AHL_Odres->setObjectName(QStringLiteral("AHL_Odres"));
    AHL_Odres->setTextFormat(Qt::RichText);
    AHL_Odres->setOpenExternalLinks(false);
    AHL_Odres->hide();
    APNL_TopLeft->layout()->addWidget(AHL_Odres);
    // Only the stock-in's order link opens the order; the stock-out's has no click action.
    if (!sales_)
        connect(AHL_Odres, &QLabel::linkActivated, this, &TFFStockEntry::OpenOrder);

    auto* newBtn = new QToolButton(APNL_tip14);
    newBtn->setObjectName(QStringLiteral("ATB_btn3"));
    newBtn->setText(QStringLiteral("新建单据"));
    APNL_tip14->layout()->addWidget(newBtn);
    // The sources are dropped only when NewAndClear agreed; if the user keeps the current
    // document, its order link stays.
    connect(newBtn, &QToolButton::clicked, this, [this] {
        if (NewAndClear())
            ClearSources();
    });
    ATB_2 = new QToolButton(APNL_tip14);
    ATB_2->setObjectName(QStringLiteral("ATB_2"));
    ATB_2->setText(QStringLiteral("新增商品"));
    APNL_tip14->layout()->addWidget(ATB_2);
    connect(ATB_2, &QToolButton::clicked, this, &TFFStockEntry::NewCommodity);
    connect(ATB_Ls, &QToolButton::clicked, this, &TFFStockEntry::OpenHistory);
    // After the frame base has dropped the type-ahead lists.
    connect(AMB_MRefresh, &QToolButton::clicked, this, &TFFStockEntry::Reload);
    connect(AMB_3, &QToolButton::clicked, this, &TFFStockEntry::NewPartner);

    BindPartnerEdit(AEDT_Supp);
    // Typing breaks the tie to the partner chosen before. Without the reset, a changed name would
    // be saved under the old id. Texts set by code do not raise textEdited, so loading keeps the
    // id.
    connect(AEDT_Supp, &QLineEdit::textEdited, this, [this] {
        AEDT_Supp->setProperty("Tag", 0);
        MarkDirty();
    });
    connect(AMB_Supp, &QToolButton::clicked, this, [this] {
        if (sales_)
            selCust(AEDT_Supp);
        else
            selSupp(AEDT_Supp);
    });
}

void TFFStockEntry::BuildFooter() {
    auto* bl = static_cast<QHBoxLayout*>(APNL_BttmL1->layout());
    auto add = [this, bl](const QString& text, QWidget* w) {
        auto* l = new QLabel(text, APNL_BttmL1);
        l->setBuddy(w);
        bl->addWidget(l);
        bl->addWidget(w);
    };
    AEDT_ZKB = MoneyEdit(APNL_BttmL1, "AEDT_ZKB", QStringLiteral("折扣比率【快捷键：F3】"), false);
    // The ratio is the share still to be paid: 100 is no discount and 90 takes a tenth off.
    AEDT_ZKB->setText(QStringLiteral("100"));
    add(QStringLiteral("折扣比率"), AEDT_ZKB);
    AEDT_ZKJ = MoneyEdit(APNL_BttmL1, "AEDT_ZKJ", QString(), false);
    add(QStringLiteral("折扣金额"), AEDT_ZKJ);
    // Payable, deposit set-off and due are read-only because SumRowJe computes them; the user
    // steers them through discount and fee.
    AEDT_YF = MoneyEdit(
        APNL_BttmL1, "AEDT_YF",
        sales_ ? QStringLiteral("最终应收的金额") : QStringLiteral("最终应付的金额"), true);
    add(sales_ ? QStringLiteral("应收货款") : QStringLiteral("应付货款"), AEDT_YF);
    AEDT_DJ =
        MoneyEdit(APNL_BttmL1, "AEDT_DJ", QStringLiteral("订货时预付的订金，取自进货订单"), true);
    add(QStringLiteral("定金核销"), AEDT_DJ);
    AEDT_Fre = MoneyEdit(APNL_BttmL1, "AEDT_Fre", QString(), false);
    add(QStringLiteral("其它费用"), AEDT_Fre);
    ACB_Frend = new QComboBox(APNL_BttmL1);
    ACB_Frend->setObjectName(QStringLiteral("ACB_Frend"));
    ACB_Frend->setEditable(true);
    add(QStringLiteral("费用说明"), ACB_Frend);
    AMB_2 = new QToolButton(APNL_BttmL1);
    AMB_2->setObjectName(QStringLiteral("AMB_2"));
    AMB_2->setText(QStringLiteral("…"));
    AMB_2->setToolTip(QStringLiteral("费用说明整理"));
    bl->addWidget(AMB_2);
    connect(AMB_2, &QToolButton::clicked, this, &TFFStockEntry::EditFeeTexts);
    AEDT_Paym = MoneyEdit(APNL_BttmL1, "AEDT_Paym", QStringLiteral("本次实际支付的货款"), false);
    add(QStringLiteral("本次实付"), AEDT_Paym);
    AEDT_BYF = MoneyEdit(APNL_BttmL1, "AEDT_BYF", QStringLiteral("本次应该支付的货款"), true);
    add(QStringLiteral("本次应付"), AEDT_BYF);
    ACB_JSFS = new QComboBox(APNL_BttmL1);
    ACB_JSFS->setObjectName(QStringLiteral("ACB_JSFS"));
    ACB_JSFS->setPlaceholderText(sales_ ? QStringLiteral("收取款项的方式")
                                        : QStringLiteral("支付款项的方式"));
    add(sales_ ? QStringLiteral("收款账户") : QStringLiteral("付款账户"), ACB_JSFS);
    AMB_1 = new QToolButton(APNL_BttmL1);
    AMB_1->setObjectName(QStringLiteral("AMB_1"));
    AMB_1->setText(QStringLiteral("…"));
    AMB_1->setToolTip(QStringLiteral("付款账户整理"));
    bl->addWidget(AMB_1);
    connect(AMB_1, &QToolButton::clicked, this, &TFFStockEntry::EditAccounts);

    MMO_1 = new QPlainTextEdit(APNL_Bttm2);
    MMO_1->setObjectName(QStringLiteral("MMO_1"));
    MMO_1->setToolTip(QStringLiteral("单据的备注信息【快捷键：F2】"));
    MMO_1->setMaximumHeight(48);
    APNL_Bttm2->layout()->addWidget(MMO_1);
    BindMemo(MMO_1);
    ACHK_Print = new QCheckBox(QStringLiteral("保存单据自动打印"), APNL_Bttm2);
    ACHK_Print->setObjectName(QStringLiteral("ACHK_Print"));
    APNL_Bttm2->layout()->addWidget(ACHK_Print);
    // The choice is written on a user's click only, so ACreate can restore it without writing it
    // back.
    connect(ACHK_Print, &QCheckBox::clicked, this,
            [this](bool on) { workspace::GridLayoutSettings::Write(PrintAutoKey(), on); });
    AHL_4 = new QLabel(APNL_Bttm2);
    AHL_4->setObjectName(QStringLiteral("AHL_4"));
    AHL_4->setTextFormat(Qt::RichText);
    AHL_4->setOpenExternalLinks(false);
    AHL_4->setText(sales_ ? QStringLiteral("<a href=\"1\">打印模板（条码）下载</a>&nbsp;&nbsp;"
                                           "<a href=\"2\">打印（非条码）模板下载</a>")
                          : QStringLiteral("<a href=\"1\">打印模板下载</a>"));
    APNL_Bttm2->layout()->addWidget(AHL_4);
    // The link target is the template number that DownloadTemplate expects.
    connect(AHL_4, &QLabel::linkActivated, this,
            [this](const QString& link) { DownloadTemplate(link.toInt()); });

    AGB_Auditing = new QPushButton(QStringLiteral("审核"), APNL_BttmL2);
    AGB_Auditing->setObjectName(QStringLiteral("AGB_Auditing"));
    // Tag 0 means not audited. Audit reads it to choose between auditing and taking the audit
    // back.
    AGB_Auditing->setProperty("Tag", 0);
    APNL_BttmL2->layout()->addWidget(AGB_Auditing);

    for (QLineEdit* e : {AEDT_ZKJ, AEDT_Fre, AEDT_Paym})
        connect(e, &QLineEdit::textEdited, this, [this] { MarkDirty(); });
    // Totals are worked out when a box is left, not at each key. AEDT_Paym is not in this list,
    // since no total is derived from it.
    for (QLineEdit* e : {AEDT_ZKJ, AEDT_YF, AEDT_DJ, AEDT_Fre, AEDT_BYF})
        connect(e, &QLineEdit::editingFinished, this, [this] { SumGridCol(); });
    connect(AEDT_ZKB, &QLineEdit::textEdited, this, [this] {
        zkbChanged_ = true;
        MarkDirty();
    });
    connect(AEDT_ZKB, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the box is merely left. The ratio shown is rounded, so
        // working back from it would alter the discount: 100 off 300 shows 66.67, and that would
        // give 99.99. The flag lets only a typed ratio through.
        if (!zkbChanged_)
            return;
        zkbChanged_ = false;
        const double total = Num(ASG_M->Cell(GetColIdx(kAmount), ASG_M->FooterRow()));
        // A total of 500 with a ratio of 90 gives a discount of 50. The discount amount is the
        // leading figure from here on, and SumRowJe derives the ratio from it again.
        AEDT_ZKJ->setText(Fixed2(total - total * Num(AEDT_ZKB->text()) / 100));
        SumGridCol();
    });

    connect(AGB_Ok, &QPushButton::clicked, this, [this] { SaveData(0); });
    connect(AGB_OkAndNew, &QPushButton::clicked, this, [this] { SaveData(1); });
    connect(AGB_Auditing, &QPushButton::clicked, this, [this] { Audit(); });
    connect(ATB_1, &QToolButton::clicked, this, [this] { Print(false); });
    // The preview action is found by its object name in the print menu; a menu without it simply
    // gets no preview handler.
    if (QAction* pv = APM_PL->findChild<QAction*>(QStringLiteral("miPreview")))
        connect(pv, &QAction::triggered, this, [this] { Print(true); });
    auto key = [this](int k, const std::function<void()>& fn) {
        auto* s = new QShortcut(QKeySequence(k), this);
        // The keys act only while the focus is inside this widget, so several open entry screens
        // do not compete for the same function key.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, fn);
    };
    key(Qt::Key_F1, [this] { SetFocusTo(AEDT_Supp); });
    key(Qt::Key_F2, [this] { SetFocusTo(MMO_1); });
    key(Qt::Key_F3, [this] { SetFocusTo(AEDT_ZKB); });
    key(Qt::Key_F4, [this] { SetFocusTo(AEDT_ZKJ); });
    key(Qt::Key_F5, [this] { SetFocusTo(AEDT_Fre); });
    key(Qt::Key_F6, [this] { SetFocusTo(ACB_Frend); });
    key(Qt::Key_F7, [this] { SetFocusTo(AEDT_Paym); });
    key(Qt::Key_F8, [this] { SetFocusTo(ACB_JSFS); });
    // The shortcut follows the button's state, so a document whose save button is off cannot be
    // saved by key either.
    key(Qt::Key_F11, [this] {
        if (AGB_OkAndNew->isEnabled())
            SaveData(1);
    });
    key(Qt::Key_F12, [this] {
        if (AGB_Ok->isEnabled())
            SaveData(0);
    });
}

// Describes the grid columns as JSON. The field names are also the keys by which GetCells and
// SetCells find a cell, so renaming one here means renaming it wherever lines are filled, saved or
// printed.
Json TFFStockEntry::Columns() const {
    Json cols = Json::array();
    auto add = [&cols](const char* field, const char* title, int w, bool shown, bool print,
                       const char* align) {
        // The flag is stored reversed: `shown` true becomes ishide false. Print later works on the
        // same two keys, ishide and isprint.
        cols.push_back({{"field", field},
                        {"title", title},
                        {"width", w},
                        {"ishide", !shown},
                        {"isprint", print},
                        {"align", align}});
    };
    add("A", sales_ ? "" : "序", 30, true, false, "center");
    add("操作", "操作", 60, true, false, "center");
    add("商品名称", "商品名称", 300, true, true, "left");
    add("规格型号", "规格型号", 80, true, true, "left");
    add("仓库", "仓库", 120, true, true, "center");
    add("数量", "数量", 80, true, true, "right");
    add("单位", "单位", 45, true, true, "center");
    add("单价", "单价", 80, true, true, "right");
    add("金额", "金额", 80, true, true, "right");
    add("税率", "税率(%)", 75, true, true, "right");
    add("费用", "费用", 75, true, true, "right");
    add("备注", "备注", 300, true, true, "left");
    // Production date, shelf life and serial number start hidden. FillLine and ShowTrackingColumns
    // reveal them as soon as one line needs them.
    add("生产日期", "生产日期", sales_ ? 100 : 120, false, true, "center");
    add("保质期", "保质期(天)", 90, false, true, "right");
    add("序列号", "序列号", 90, false, true, "center");
    add("属性", "属性", 50, false, !sales_, "center");
    // These columns carry what a line needs but the user does not edit: commodity flags, unit
    // rates, the source line and, in the old_ and Old_ fields, the values stored before the edit.
    // BuildLines sends the old values along with the new ones.
    QStringList hidden = {"isUnt",   "isShel",  "isPrp",   "isIMEI",     "prpValues", "dDepot",
                          "Units",   "UnitsB",  "OE_ID",   "OE_ReCode",  "enUnt",     "del",
                          "old_CID", "old_DID", "Old_Qty", "Old_Amount", "Old_IMEI"};
    // The minimum price travels with the line, so BuildLines can test it without asking the
    // service again.
    if (sales_)
        hidden << QStringLiteral("LowPrice");
    hidden << QStringLiteral("O_ID") << QStringLiteral("C_ID");
    for (const QString& f : hidden) {
        // `add` takes bare pointers, so the UTF-8 copy has to live until the call returns; the
        // JSON object then holds strings of its own.
        const std::string s = f.toStdString();
        add(s.c_str(), s.c_str(), 10, false, sales_, "center");
    }
    add("B", "", 10, true, false, "center");
    return Json{{"ColH", cols}};
}

// Reads the stored document again. An unsaved document has id 0 and nothing to go back to. When
// the read fails or the reply cannot be shown, the edits stay on screen and still count as
// unsaved.
void TFFStockEntry::Reload() {
    if (IntOf(qCID) <= 0)
        return;
    if (dirty_ &&
        !core::ShowAskMess(this, QStringLiteral("当前单据尚未保存，确定要放弃本次修改吗？")))
        return;
    std::string text;
    if (!core::ReadSRData(qCID.trimmed().toStdString(), text))
        return;
    const wire::ParseResult r = wire::ParseLenient(text);
    if (r.ok && ShowReply(r.value))
        dirty_ = false;
}

void TFFStockEntry::OpenHistory() {
    core::SessionHost().OpenMenuItem(sales_ ? core::mtStrgWnList : core::mtStrgUpList, QString());
}

void TFFStockEntry::NewCommodity() {
    // The type-ahead data is dropped before the editor opens, so that a commodity added there can
    // be found afterwards.
    ClearTipData(core::ttCmmdt);
    core::SessionHost().OpenMenuItem(core::mtCmmdtEdit, QString());
}

void TFFStockEntry::NewPartner() {
    // The partner type-ahead is dropped only when the dialog reports a new partner.
    if (masterdata::NewCustDlg(this, sales_ ? core::atCust : core::atSupp))
        ClearTipData(sales_ ? core::ttCust : core::ttSupp);
}

void TFFStockEntry::EditAccounts() {
    if (!masterdata::ShowBasicinDlg(this, QStringLiteral("结算账户")))
        return;
    // The chosen value is kept aside because SetACC refills the list. The selection is then
    // cleared and restored by value, not by position, as accounts may have been added or moved;
    // one that was deleted leaves the box empty.
    const QString v = core::ComboSelValue(ACB_JSFS);
    SetACC(ACB_JSFS);
    ACB_JSFS->setCurrentIndex(-1);
    if (!v.isEmpty())
        core::ComboSelectValue(ACB_JSFS, v);
}

void TFFStockEntry::EditFeeTexts() {
    if (masterdata::ShowBasicinDlg(this, sales_ ? QStringLiteral("销售出库费用说明")
                                                : QStringLiteral("进货入库费用说明")))
        LoadFeeTexts();
}

void TFFStockEntry::OpenOrder(const QString& target) {
    // The link carries the order id; only a plain number goes into the parameter.
    bool ok = false;
    const qint64 id = target.trimmed().toLongLong(&ok);
    if (!ok || id <= 0)
        return;
    core::SessionHost().OpenMenuItem(core::mtOdre, QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
}

// Stock-in has a single template and ignores the number. Stock-out takes 1 for the barcode form
// and 2 for the plain one; any other link, including text that is no number and so reads as 0,
// returns false.
bool TFFStockEntry::DownloadTemplate(int link) {
    if (!sales_)
        return workspace::FetchReportTemplate(QStringLiteral("strgup.grf"),
                                              QStringLiteral("进货入库单.grf"),
                                              QStringLiteral("进货入库单"));
    if (link == 1)
        return workspace::FetchReportTemplate(QStringLiteral("selloutqr.grf"),
                                              QStringLiteral("销售出库单.grf"),
                                              QStringLiteral("销售出库单条码版"));
    if (link == 2)
        return workspace::FetchReportTemplate(QStringLiteral("sellout.grf"),
                                              QStringLiteral("销售出库单.grf"),
                                              QStringLiteral("销售出库单普通版"));
    return false;
}

// Refills the fee descriptions from a comma-separated reply and keeps what the box showed.
// Clearing an editable combo also clears its text, hence the copy taken before. If the service
// fails, the list stays empty but the text is still put back.
void TFFStockEntry::LoadFeeTexts() {
    std::string text;
    const std::string list = sales_ ? "销售出库费用说明" : "进货入库费用说明";
    const QString keep = ACB_Frend->currentText();
    ACB_Frend->clear();
    if (core::CallService("public_model/GetBasicInText", list, text, false, false))
        for (const QString& s : Q(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
            ACB_Frend->addItem(s.trimmed());
    // With no item selected the restored text stands by itself, even when it is not in the list.
    ACB_Frend->setCurrentIndex(-1);
    ACB_Frend->setEditText(keep);
}

// Order matters here: the column description must exist before the grid heads are set, and depots,
// accounts and users must be in their lists before AReadData, because showing a document selects
// entries in them by value.
void TFFStockEntry::ACreate(const QString& sJson) {
    TFFBaseGridInput::ACreate(sJson);
    qFABalance = 0;
    ACHK_Print->setChecked(workspace::GridLayoutSettings::ReadBool(PrintAutoKey()));
    ADT_Yd->setDate(QDate::currentDate());
    dataCol_H = Columns();
    SetGridHeadCpt_N();
    readDepot(ACB_Depot);
    ACB_Depot->setCurrentIndex(-1);
    SetACC(ACB_JSFS);
    // No account is preselected, so SaveData makes the user choose one as soon as a payment is
    // entered.
    ACB_JSFS->setCurrentIndex(-1);
    SetUser(ACB_User);
    LoadFeeTexts();
    ACB_Type->clear();
    ACB_Type->addItem(PlainKind());
    CAL_4->setText(PlainKind());
    InputState = core::isInsert;
    UpdateZtAndClear(ACHK_IsIO);
    AReadData(sJson);
    // Set last, so the AReadData call above does not ask about unsaved changes in a screen that is
    // only being set up.
    created_ = true;
}

bool TFFStockEntry::AClose() {
    TFFBaseGridInput::AClose();
    ACB_JSFS->clear();
    ACB_Depot->clear();
    if (sales_)
        ACB_User->clear();
    return true;
}

// Makes `kind` the current entry and the title. A kind that is not in the list is added, first or
// last, so a stored document with an unusual kind can still be shown. Callers need not test the
// list beforehand.
void TFFStockEntry::SelectKind(const QString& kind, bool addFirst) {
    if (ACB_Type->findText(kind) < 0) {
        if (addFirst)
            ACB_Type->insertItem(0, kind);
        else
            ACB_Type->addItem(kind);
    }
    ACB_Type->setCurrentIndex(ACB_Type->findText(kind));
    CAL_4->setText(kind);
}

void TFFStockEntry::ClearSources() {
    // Nothing of an earlier document's sources may follow into the next one.
    qTSID = QStringLiteral("0");
    qOdresID = QStringLiteral("0");
    qOdresDH.clear();
    qOdresReCode = QStringLiteral("0");
    qOdresDate.clear();
    qFABalance = 0;
    AHL_Odres->clear();
    AHL_Odres->hide();
    // The order kind exists only for a document made from an order, so its entry is removed and
    // not just deselected. The kind then falls back to the plain one, or to the other kind outside
    // trading.
    if (const int i = ACB_Type->findText(OrderKind()); i >= 0) {
        ACB_Type->removeItem(i);
        SelectKind(isSell ? PlainKind() : OtherKind(), true);
    }
    // The stock-take kind stays in the list as a regular choice of the other kinds; only the
    // selection moves away from it.
    if (ACB_Type->currentText() == TakeKind())
        SelectKind(isSell ? PlainKind() : OtherKind(), true);
    ACB_Type->setEnabled(true);
    AEDT_Supp->setReadOnly(false);
    AEDT_Supp->setEnabled(true);
    AMB_Supp->setEnabled(true);
    AEDT_Fre->setText(QStringLiteral("0"));
    ACB_Frend->setEditText(QString());
    // ReceiveOrder raised the earliest date to that of its order. Left in place, it would keep the
    // next document from being dated before an order it has nothing to do with.
    ADT_Yd->setMinimumDate(QDate(1900, 1, 1));
    // The sums are taken again because the fee and the deposit balance have just gone to 0.
    SumGridCol();
}

// Decides what the tab shows. Without a JSON object it goes to the plain trading kind. With one,
// ID names the document, the isSell key picks the other kinds, and `type` says where the content
// comes from: a stored document to edit or copy, an empty one, an order or a stock take. Refusing
// the question below leaves everything as it was.
void TFFStockEntry::AReadData(const QString& sJson) {
    // Parameters such as {ID:5,type:"edt"} have unquoted keys, so the lenient parser is needed.
    const wire::ParseResult pr = wire::ParseLenient(sJson.toStdString());
    const bool isObj = !sJson.trimmed().isEmpty() && pr.ok && pr.value.is_object();
    const Json p = isObj ? pr.value : Json();
    // Another document or mode in an open tab drops what is being edited: ask first.
    const bool changesMode = !isObj ? !isSell : true;
    if (created_ && dirty_ && changesMode &&
        !core::ShowAskMess(this, QStringLiteral("当前单据尚未保存，确定要放弃本次修改吗？")))
        return;
    AGB_Auditing->setProperty("Tag", 0);
    AGB_Auditing->setText(QStringLiteral("审核"));
    if (!isObj) {
        // Coming back from the other kinds starts an empty document, because the old one does not
        // belong to the trading mode. If the tab was in trading mode already, its content stays.
        const bool wasOther = !isSell;
        isSell = true;
        if (wasOther) {
            ACB_Type->clear();
            ACB_Type->addItem(PlainKind());
            qCID = QStringLiteral("0");
            ClearSources();
            CleaAll();
        }
        SelectKind(PlainKind(), true);
        ATB_Log->setEnabled(IntOf(qCID) > 0);
        return;
    }
    qCID = LineText(p, "ID").trimmed();
    if (qCID.isEmpty())
        qCID = QStringLiteral("0");
    qIsCopy = false;
    ACB_Type->clear();
    // The key's presence decides, not its value; {isSell:0} would pick the other kinds as well.
    if (p.contains("isSell")) {
        isSell = false;
        ACB_Type->addItems({OtherKind(), TakeKind()});
        SelectKind(OtherKind(), false);
    } else {
        isSell = true;
        ACB_Type->addItem(PlainKind());
        SelectKind(PlainKind(), true);
    }
    // Without a type only the kinds and the id are set, and the lines on screen are left alone.
    if (!p.contains("type")) {
        ATB_Log->setEnabled(IntOf(qCID) > 0);
        return;
    }
    const QString type = LineText(p, "type");
    const Json data = p.contains("Data") ? p["Data"] : Json();
    // Reads a stored document and shows it. It reports false for a blank or zero id, a refused
    // call, an unreadable reply or one that ShowReply turns down, and the callers decide what
    // becomes of the screen.
    auto load = [this](const QString& id) {
        if (id.trimmed().isEmpty() || id.trimmed() == QLatin1String("0"))
            return false;
        std::string text;
        if (!core::ReadSRData(id.trimmed().toStdString(), text))
            return false;
        const wire::ParseResult r = wire::ParseLenient(text);
        if (!r.ok)
            return false;
        return ShowReply(r.value);
    };
    auto fresh = [this] {
        const QString id = qCID;
        qCID = QStringLiteral("0");
        ClearSources();
        CleaAll();
        return id;
    };
    if (type == QLatin1String("edt")) {
        // The edit state is set before loading; if loading fails, CleaAll inside `fresh` puts it
        // back to insert.
        InputState = core::isEdit;
        // A document that could not be read must not stay the one a save would overwrite.
        if (!load(qCID))
            fresh();
    } else if (type == QLatin1String("cp")) {
        const QString id = qCID;
        // A copy first loads the original in full and then strips what ties it to that document,
        // so head, lines and money boxes arrive by the same path as in an edit.
        qIsCopy = true;
        if (load(id)) {
            // A copy is a new document: no ids, no links, no stored values of the old one.
            qCID = QStringLiteral("0");
            // ClearSources changes the order and stock-take kinds, which a copy cannot keep once
            // the link to the source is gone. Any other kind is selected again afterwards.
            const QString keepKind = ACB_Type->currentText();
            ClearSources();
            if (keepKind != OrderKind() && keepKind != TakeKind())
                SelectKind(keepKind, true);
            // Blank line ids make the service see new lines, and blank old values keep the
            // original's former quantities and amounts out of the new document. The delete mark
            // goes as well.
            for (int r = FirstLine(); r <= LastLine(); ++r)
                for (const char* f : {"O_ID", "OE_ID", "OE_ReCode", "old_CID", "old_DID", "Old_Qty",
                                      "Old_Amount", "Old_IMEI", "del"})
                    SetCells(QLatin1String(f), r, QString());
            // The audit belongs to the original, so the copy starts as not audited.
            AGB_Auditing->setProperty("Tag", 0);
            AGB_Auditing->setText(QStringLiteral("审核"));
            InputState = core::isInsert;
            UpdateZtAndClear(ACHK_IsIO);
        }
        // This also runs when loading failed, so that a later save cannot overwrite the original.
        qCID = QStringLiteral("0");
    } else if (type == QLatin1String("other")) {
        fresh();
        SelectKind(OtherKind(), false);
    } else if (type == QLatin1String("OdresToStrgUp") || type == QLatin1String("OdresToStrgWn")) {
        // The screen is emptied first, because ReceiveOrder sets only what the order supplies.
        fresh();
        ReceiveOrder(data);
    } else if (type == QLatin1String("TakeStock")) {
        fresh();
        SelectKind(TakeKind(), false);
        ReceiveTakeStock(data);
    } else {
        fresh();
    }
    // Filling the screen is not an edit. Until the user changes something, opening another
    // document here asks no question.
    dirty_ = false;
    ATB_Log->setEnabled(IntOf(qCID) > 0);
}

// Shows one stored line. The shared helper fills the common cells first, and the calls after it
// set the cells that need their own format or source, so they have to stay behind it.
void TFFStockEntry::FillLine(int row, const Json& r) {
    FillStoredLineCells(row, r, LineText(r, "SRE_CDeptcd"));
    const QString prod = LineText(r, "SRE_ShSDate");
    SetCells(kName, row, workspace::StoredLineName(r));
    // BuildLines writes 1900-01-01 for a line without a production date; here it turns back into
    // an empty cell.
    SetCells(kProdDate, row, prod.startsWith(QLatin1String("1900")) ? QString() : prod);
    SetCells(kShelf, row, LineText(r, "SRE_CmShel"));
    SetCells(kDepot, row, core::ComboTextOfValue(ACB_Depot, LineText(r, "SRE_CDeptcd")));
    // Quantities keep up to four decimals, prices and amounts up to two.
    SetCells(kQty, row, core::FloatToTextMax(4, NumOf(r, "SRE_Qty")));
    SetCells(kPrice, row, Max2(NumOf(r, "SRE_Price")));
    SetCells(kAmount, row, Max2(NumOf(r, "SRE_Amount")));
    SetCells(kTax, row, core::FloatToTextMaxBlank(2, NumOf(r, "SRE_Tax")));
    SetCells(kFee, row, core::FloatToTextMaxBlank(2, NumOf(r, "SRE_Fre")));
    SetCells(QStringLiteral("OE_ID"), row, LineText(r, "SRE_OEID"));
    SetCells(QStringLiteral("OE_ReCode"), row, LineText(r, "SRE_OEReCode"));
    if (sales_)
        SetCells(QStringLiteral("LowPrice"), row, LineText(r, "c_lowPrice"));
    // The old amount is the cost amount, goods plus fee share, and keeps up to ten decimals
    // because it is sent back as a reference value and not merely shown.
    SetCells(QStringLiteral("Old_Amount"), row, Max10(NumOf(r, "SRE_CostAmount")));
    // The serial or batch numbers are hung on the quantity cell as a remark. A serial number takes
    // precedence when both flags are set.
    if (LineText(r, "SRE_isIMEI") == QLatin1String("1")) {
        SetGridColShow(kSerial, true);
        SetAddComment(kQty, QStringLiteral("序列号:") + LineText(r, "SRE_IMEI"), row);
    } else if (LineText(r, "SRE_isShel") == QLatin1String("1")) {
        SetGridColShow(kProdDate, true);
        SetGridColShow(kShelf, true);
        SetAddComment(kQty, QStringLiteral("系统批号:") + LineText(r, "SRE_IMEI"), row);
    }
}

// Puts a stored document or a save reply on the screen. It returns false before setting any box
// when the document or its lines are null or the value is of the wrong type, so the document shown
// before stays whole.
bool TFFStockEntry::ShowReply(const Json& doc) {
    if (!doc.is_object() && !doc.is_null())
        return false;
    if (IsNull(doc, true) || IsNull(doc.contains("SubData") ? doc["SubData"] : Json(), true))
        return false;
    qCID = LineText(doc, "SR_ID");
    AEDT_DH->setText(LineText(doc, "SR_Code"));
    AEDT_Supp->setText(LineText(doc, "SR_SuppNm"));
    AEDT_Supp->setProperty("Tag", int(IntOf(LineText(doc, "SR_SuppID"))));
    const QDate d =
        QDate::fromString(LineText(doc, "SR_Date").left(10), QStringLiteral("yyyy-MM-dd"));
    ADT_Yd->setDate(d.isValid() ? d : QDate(1900, 1, 1));
    // This holds the date the document was stored with, which BuildLines sends as the old date of
    // each line. ReceiveOrder and ReceiveTakeStock clear it, since a new document has no earlier
    // date.
    qOdresDate = LineText(doc, "SR_Date");
    const QString depot = LineText(doc, "SR_DepotID");
    ACB_Depot->setCurrentIndex(-1);
    if (IntOf(depot) > 0)
        core::ComboSelectValue(ACB_Depot, depot);
    SelectKind(LineText(doc, "SR_State").isEmpty() ? PlainKind() : LineText(doc, "SR_State"),
               false);
    core::ComboSelectValue(ACB_User, LineText(doc, "SR_StaffID"));
    SetNodeTxt(MMO_1, LineText(doc, "SR_Node"));

    // The payable shown is the stored one, fees included; what is due now follows from it.
    const double amount = NumOf(doc, "SR_Amount");
    // What this document has set off is added to the order's balance further down: with 50 left on
    // the order and 30 set off here, an edit may use up to 80.
    const double deposit = NumOf(doc, "SR_Deposit");
    AEDT_ZKB->setText(Max2(NumOf(doc, "SR_Disr")));
    AEDT_ZKJ->setText(Max2(NumOf(doc, "SR_Disj")));
    AEDT_YF->setText(Max2(amount));
    AEDT_DJ->setText(Max2(deposit));
    AEDT_Fre->setText(Max2(NumOf(doc, "SR_Fre")));
    ACB_Frend->setEditText(LineText(doc, "SR_Frend"));
    AEDT_BYF->setText(Max2(amount - deposit));
    AEDT_Paym->setText(Max2(NumOf(doc, "SR_Paym")));
    ACB_JSFS->setCurrentIndex(-1);
    if (!FirstPart(LineText(doc, "SR_Account")).isEmpty())
        core::ComboSelectValue(ACB_JSFS, FirstPart(LineText(doc, "SR_Account")));
    qTSID = LineText(doc, "SR_TSID").isEmpty() ? QStringLiteral("0") : LineText(doc, "SR_TSID");
    qReCode = LineText(doc, "SR_ReCode");
    {
        // The direction follows the stored code here and is not a user's switch, so signals are
        // held back. Any code other than the ordinary one counts as a return.
        const QSignalBlocker b(ACHK_IsIO);
        ACHK_IsIO->setChecked(qReCode ==
                              (sales_ ? QLatin1String("10005") : QLatin1String("10002")));
        ACHK_IsIO->setText(DirectionText());
    }
    if (IntOf(LineText(doc, "SR_OderID")) > 0) {
        qOdresID = LineText(doc, "SR_OderID");
        qOdresDH = LineText(doc, "SR_OderCd");
        qOdresReCode = LineText(doc, "SR_OReCode");
        // What the order has left, plus what this document already set off: an edit may
        // use its own set-off again.
        qFABalance = NumOf(doc, "FABalance") + deposit;
        AHL_Odres->setText(
            QStringLiteral("订单编号：<a href=\"%1\">%2</a>").arg(qOdresID, qOdresDH));
        AHL_Odres->show();
        SelectKind(OrderKind(), true);
        // The kind is locked because it expresses the link to the order.
        ACB_Type->setEnabled(false);
    } else {
        // The tab may have shown a document with an order before, so link, ids and balance are
        // reset and the kind is opened again.
        qOdresID = QStringLiteral("0");
        qOdresDH.clear();
        qOdresReCode = QStringLiteral("0");
        qFABalance = 0;
        AHL_Odres->clear();
        AHL_Odres->hide();
        ACB_Type->setEnabled(true);
    }
    if (doc["SubData"].is_array()) {
        // The old rows go first, so a shorter document leaves none of them behind.
        ClearGrid();
        ClearGridRows();
        FillLines(doc["SubData"], [this](int row, const Json& r) { FillLine(row, r); });
        UpdateGridHideCol();
        SumCol(kAmount);
        SumCol(kFee);
        AutoLastColWidth();
    }
    ShowStoredAudit(doc, AGB_Auditing, ACHK_IsIO);
    // The setters above may have marked the document as changed, so the mark is dropped at the
    // very end.
    dirty_ = false;
    return true;
}

// Starts a new document from an order: head and partner come from MainData, the undelivered
// remainder from SubData. Data of the wrong shape leaves the empty document that AReadData has
// prepared. Direction, partner and kind are locked afterwards, since they must agree with the
// order.
void TFFStockEntry::ReceiveOrder(const Json& data) {
    InputState = core::isInsert;
    UpdateZtAndClear(ACHK_IsIO);
    if (!data.is_object() || !data.contains("MainData") || !data["MainData"].is_object() ||
        !data.contains("SubData") || !data["SubData"].is_array())
        return;
    const Json& h = data["MainData"];
    qOdresID = LineText(h, "o_ID");
    qOdresDH = LineText(h, "o_code");
    qOdresReCode = LineText(h, "o_recode");
    AHL_Odres->setText(QStringLiteral("订单编号：<a href=\"%1\">%2</a>").arg(qOdresID, qOdresDH));
    AHL_Odres->show();
    AEDT_Supp->setText(LineText(h, "o_supp_nm"));
    AEDT_Supp->setProperty("Tag", int(IntOf(LineText(h, "o_supp_cd"))));
    const QDate minDate =
        QDate::fromString(LineText(h, "o_yd_date").left(10), QStringLiteral("yyyy-MM-dd"));
    // Goods cannot move before the date the order gives, so it becomes the earliest date the box
    // accepts, and an earlier current value is lifted to it.
    if (minDate.isValid()) {
        ADT_Yd->setMinimumDate(minDate);
        if (ADT_Yd->date() < minDate)
            ADT_Yd->setDate(minDate);
    }
    qOdresDate.clear();
    ACB_Depot->setCurrentIndex(-1);
    if (IntOf(LineText(h, "o_depotCd")) > 0)
        core::ComboSelectValue(ACB_Depot, LineText(h, "o_depotCd"));
    SetNodeTxt(MMO_1, LineText(h, "o_node"));
    AEDT_ZKB->setText(Max2(NumOf(h, "o_disr")));
    AEDT_ZKJ->setText(Max2(NumOf(h, "o_disj")));
    // The order's deposit is the upper limit for the set-off. The box shows all of it for now;
    // SumRowJe then cuts it down to the payable.
    qFABalance = NumOf(h, "o_deposit");
    AEDT_DJ->setText(Max2(qFABalance));
    AEDT_Fre->setText(QStringLiteral("0"));
    ACB_Frend->setEditText(QString());
    ACB_JSFS->setCurrentIndex(-1);
    if (!FirstPart(LineText(h, "o_account")).isEmpty())
        core::ComboSelectValue(ACB_JSFS, FirstPart(LineText(h, "o_account")));
    if (!sales_)
        core::ComboSelectValue(ACB_User, LineText(h, "o_StaffID"));
    {
        // The two order types mark returns differently: for sales any code other than 10004 is a
        // return, for purchases only 10018 is.
        const QSignalBlocker b(ACHK_IsIO);
        const bool returnOrder = sales_ ? LineText(h, "o_recode") != QLatin1String("10004")
                                        : LineText(h, "o_recode") == QLatin1String("10018");
        ACHK_IsIO->setChecked(!returnOrder);
        ACHK_IsIO->setText(DirectionText());
        // Signals are blocked in this block, so the direction flag is set by hand to match the
        // box.
        qIsIO = returnOrder;
    }
    ClearGridRows();
    auto fill = [this](int row, const Json& r) {
        // Ordered less delivered is counted in base units and divided into the unit of the line:
        // 60 ordered and 12 delivered leave 48, which is 2 boxes of 24. Serial goods start at 1
        // whatever is left.
        const double left = NumOf(r, "oe_BSL") - NumOf(r, "oe_ESl");
        const bool serial = LineText(r, "oe_CmisIMEI") == QLatin1String("1");
        const QString unit = LineText(r, "oe_Unit");
        const double qty = serial ? 1 : core::DivUnitRate(unit, LineText(r, "oe_Units"), left);
        SetCells(QStringLiteral("操作"), row, workspace::LineGrid::LinksHtml(false));
        SetCells(kQty, row, core::FloatToTextMaxBlank(4, qty));
        SetCells(kUnit, row, unit);
        SetCells(kPrice, row, LineText(r, "oe_DJ"));
        // The amount is worked out anew from the remaining quantity, as the order's own amount
        // would cover what was delivered before.
        SetCells(kAmount, row, Max2(NumOf(r, "oe_DJ") * qty));
        SetCells(kTax, row, LineText(r, "oe_Taxrate"));
        SetCells(kNote, row,
                 LineText(r, "oe_Node") + QStringLiteral("【订单：") + qOdresDH +
                     QStringLiteral("】"));
        // These two cells tie the line to its order line; BuildLines sends them as SRE_OEID and
        // SRE_OEReCode.
        SetCells(QStringLiteral("OE_ID"), row, LineText(r, "oe_ID"));
        SetCells(QStringLiteral("OE_ReCode"), row, LineText(r, "oe_recode"));
        SetCells(QStringLiteral("C_ID"), row, LineText(r, "oe_CmmdtID"));
        SetCells(kName, row, LineText(r, "oe_CmmdtNM"));
        SetCells(kSpec, row, LineText(r, "oe_CmSP"));
        SetCells(kShelf, row, LineText(r, "oe_CmShel"));
        SetCells(QStringLiteral("isUnt"), row, LineText(r, "oe_CmisUnt"));
        SetCells(QStringLiteral("isShel"), row, LineText(r, "oe_CmisShel"));
        SetCells(QStringLiteral("isIMEI"), row, LineText(r, "oe_CmisIMEI"));
        SetCells(QStringLiteral("prpValues"), row, LineText(r, "oe_CmprpValues"));
        SetCells(QStringLiteral("UnitsB"), row, LineText(r, "oe_CmUnitsB"));
        SetCells(QStringLiteral("Units"), row, LineText(r, "oe_Units"));
        SetCells(QStringLiteral("enUnt"), row, LineText(r, "oe_enUnt"));
        // The depot arrives as a name. BuildLines looks its id up in ACB_Depot by that name, so a
        // depot not in the list makes the line incomplete.
        SetCells(kDepot, row, LineText(r, "oe_depotNM"));
        if (sales_)
            SetCells(QStringLiteral("LowPrice"), row, LineText(r, "oe_LowPrice"));
        ShowTrackingColumns(serial, LineText(r, "oe_CmisShel") == QLatin1String("1"));
    };
    // Lines delivered in full have nothing left to take in.
    FillLines(data["SubData"], fill,
              [](const Json& r) { return NumOf(r, "oe_BSL") - NumOf(r, "oe_ESl") <= 0; });
    ACHK_IsIO->setEnabled(false);
    AEDT_Supp->setReadOnly(true);
    AMB_Supp->setEnabled(false);
    SelectKind(OrderKind(), true);
    ACB_Type->setEnabled(false);
    HideCmmdeBtn();
    // The payment proposed is what the delivered lines come to, less the deposit set off.
    AEDT_BYF->setText(QStringLiteral("0"));
    // Payment and due start out equal, which is the state in which SumRowJe lets the payment
    // follow the due.
    AEDT_Paym->setText(QStringLiteral("0"));
    SumGridCol();
    AEDT_Paym->setText(AEDT_BYF->text());
}

// Reveals columns and does not hide any, so one tracked line among many is enough, and a later
// untracked line does not take the columns away again.
void TFFStockEntry::ShowTrackingColumns(bool serial, bool shelf) {
    if (serial)
        SetGridColShow(kSerial, true);
    if (shelf) {
        SetGridColShow(kProdDate, true);
        SetGridColShow(kShelf, true);
    }
}

// Starts a document from the differences of a stock take. It has no order and no partner id, and
// the take's own id is kept in qTSID, which SaveData sends along. Null parts end the method before
// anything is set.
void TFFStockEntry::ReceiveTakeStock(const Json& data) {
    if (data.is_null())
        return;
    if (IsNull(data.contains("MainData") ? data["MainData"] : Json(), true) ||
        IsNull(data.contains("SubData") ? data["SubData"] : Json(), true))
        return;
    const Json& h = data["MainData"];
    qOdresID.clear();
    qOdresDH.clear();
    qOdresReCode.clear();
    qTSID = LineText(h, "TS_ID");
    AEDT_Supp->setText(LineText(h, "o_supp_nm"));
    const QDate d =
        QDate::fromString(LineText(h, "o_yd_date").left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        ADT_Yd->setDate(d);
    qOdresDate.clear();
    for (QLineEdit* e : {AEDT_ZKB, AEDT_ZKJ, AEDT_YF, AEDT_DJ, AEDT_Fre, AEDT_Paym})
        e->setText(QStringLiteral("0"));
    qFABalance = 0;
    ACB_Frend->setEditText(QString());
    ClearGridRows();
    FillLines(data["SubData"], [this](int row, const Json& r) {
        // A shortage may come as a negative difference; the document kind already says which way
        // the goods move, so a value of -3 is entered as 3.
        const double qty = std::fabs(NumOf(r, "oe_SL"));
        SetCells(QStringLiteral("操作"), row, workspace::LineGrid::LinksHtml(false));
        SetCells(kQty, row, core::FloatToTextMax(4, qty));
        SetCells(kUnit, row, LineText(r, "oe_Unit"));
        SetCells(kPrice, row, LineText(r, "oe_DJ"));
        SetCells(kAmount, row, Max2(NumOf(r, "oe_DJ") * qty));
        // Each line gets the id of the take itself here, where a line from an order holds the id
        // of its order line.
        SetCells(QStringLiteral("OE_ID"), row, qTSID);
        SetCells(kSerial, row, LineText(r, "IMEI"));
        SetCells(kProdDate, row, LineText(r, "Shel"));
        SetCells(QStringLiteral("C_ID"), row, LineText(r, "oe_CmmdtID"));
        SetCells(kName, row, LineText(r, "oe_CmmdtNM"));
        SetCells(kSpec, row, LineText(r, "oe_CmmdtSP"));
        SetCells(kShelf, row, LineText(r, "oe_CmmdtSH"));
        SetCells(QStringLiteral("isUnt"), row, LineText(r, "oe_CmIsUnt"));
        SetCells(QStringLiteral("isShel"), row, LineText(r, "oe_CmIsShe"));
        SetCells(QStringLiteral("isIMEI"), row, LineText(r, "oe_CmIsIme"));
        SetCells(QStringLiteral("UnitsB"), row, LineText(r, "oe_CUnitsB"));
        SetCells(QStringLiteral("Units"), row, LineText(r, "oe_Units"));
        SetCells(kDepot, row, LineText(r, "oe_depotNM"));
        ShowTrackingColumns(LineText(r, "oe_CmIsIme") == QLatin1String("1"),
                            LineText(r, "oe_CmIsShe") == QLatin1String("1"));
    });
    UpdateZtAndClear(ACHK_IsIO);
    ACHK_IsIO->setEnabled(false);
    AEDT_Supp->setReadOnly(true);
    AMB_Supp->setEnabled(false);
    SelectKind(TakeKind(), false);
    ACB_Type->setEnabled(false);
    // No partner id goes with a stock take, and SaveData does not demand a partner for this kind.
    AEDT_Supp->setProperty("Tag", 0);
    HideCmmdeBtn();
    SumGridCol();
}

// Brings the screen back to an empty new document: id 0, no order link, ratio 100 and the other
// listed money boxes 0. The stock-take id, the fee boxes and the earliest date are not touched
// here; ClearSources resets those, so a caller that starts over needs both.
void TFFStockEntry::CleaAll() {
    if (sales_)
        ClearGridRows();
    else
        SetGridHeadCpt_N();
    // The order kind goes away together with the link to the order, so an empty document cannot
    // claim to come from one.
    if (const int i = ACB_Type->findText(OrderKind()); i >= 0) {
        ACB_Type->removeItem(i);
        SelectKind(PlainKind(), true);
    }
    InputState = core::isInsert;
    CAL_4->setText(ACB_Type->currentText());
    qCID = QStringLiteral("0");
    AHL_Odres->clear();
    AHL_Odres->hide();
    qOdresID = QStringLiteral("0");
    qOdresDH.clear();
    qOdresReCode = QStringLiteral("0");
    qIsCopy = false;
    if (sales_) {
        AEDT_Supp->setEnabled(true);
        AEDT_Supp->setReadOnly(false);
        AMB_Supp->setEnabled(true);
        ACB_Type->setEnabled(true);
    }
    AEDT_ZKB->setText(QStringLiteral("100"));
    for (QLineEdit* e : {AEDT_ZKJ, AEDT_YF, AEDT_DJ, AEDT_BYF, AEDT_Paym})
        e->setText(QStringLiteral("0"));
    qFABalance = 0;
    AGB_Auditing->setProperty("Tag", 0);
    AGB_Auditing->setText(QStringLiteral("审核"));
    SetFocusTo(AEDT_Supp);
    UpdateZtAndClear(ACHK_IsIO);
    // Comes last, because the resets above are not the user's edits.
    dirty_ = false;
}

void TFFStockEntry::setDh() {
    // The box is emptied first: a failed request leaves no earlier number behind.
    TFFBaseGridInput::setDh();
    // The direction is read once and captured by value, so the request asks for the number that
    // fits the direction at the time of the call.
    const bool plain = !IsReturnSide(ACHK_IsIO);
    RequestNewNo([this, plain](core::TSecondEvent done) {
        return sales_ ? core::GetNewNoStrgWn(plain, std::move(done))
                      : core::GetNewNoStrgUp(plain, std::move(done));
    });
}

// Takes over the chosen partner, whose id is `sVal`. The partner's tax rate goes to the lines that
// already have a commodity and is kept in qTax for lines added later. Stock-out also keeps the
// price type, which SalesLinePrice needs.
void TFFStockEntry::TipEReturn(const QString& sVal) {
    // Cleared first, so a failed lookup does not leave the previous partner's rate for the next
    // lines.
    qTax.clear();
    if (!sVal.isEmpty()) {
        std::string text;
        if (core::LookupCust(sVal.toStdString(), text)) {
            const wire::ParseResult r = wire::ParseLenient(text);
            if (!r.ok || !r.value.is_object())
                return;
            qTax = LineText(r.value, "s_Taxrate");
            if (sales_)
                CustPriceType = LineText(r.value, "CU_PriceType");
            for (int row = FirstLine(); row <= LastLine(); ++row)
                if (!GetCells(QStringLiteral("C_ID"), row).isEmpty())
                    SetCells(kTax, row, qTax);
        }
    }
    // This id, not the text in the box, is what saving and printing use.
    AEDT_Supp->setProperty("Tag", int(IntOf(sVal)));
    MarkDirty();
    if (!AEDT_Supp->text().isEmpty())
        SetFocusTo(ADT_Yd);
}

// Fills the current line with the chosen commodity, whose id is `sVal`. The shared helper sets the
// general cells, and the partner's tax rate, the sales price and the tracking columns follow. Sums
// are taken last, when price and unit are final.
void TFFStockEntry::TipGReturn(const QString& sVal) {
    const int row = ASG_M->CurrentRow();
    if (!ASG_M->IsDataRow(row))
        return;
    const QString partner = QString::number(AEDT_Supp->property("Tag").toInt());
    // Stock-out hands over 0 as the partner, because its price is worked out below from the
    // customer and the price type.
    if (!TipDataToGrid(sVal, sales_ ? QStringLiteral("0") : partner, ACB_Depot))
        return;
    if (!qTax.isEmpty())
        SetCells(kTax, row, qTax);
    if (sales_) {
        std::string text;
        if (core::ReadCmmdt(sVal.toStdString(), text)) {
            const wire::ParseResult r = wire::ParseLenient(text);
            if (r.ok && r.value.is_object()) {
                const Json& c = r.value;
                // The unit must be settled before the price, which is converted to it.
                const QString unit = SalesUnit(c, GetCells(kUnit, row));
                SetCells(kUnit, row, unit);
                SetCells(kPrice, row, SalesLinePrice(c, sVal, partner, CustPriceType, unit));
                SetCells(QStringLiteral("LowPrice"), row, LineText(c, "c_lowPrice"));
            }
        }
    }
    const bool serial = GetCells(QStringLiteral("isIMEI"), row) == QLatin1String("1");
    // The question marks show that the serial number is still to be chosen. For other goods the
    // empty text clears a remark left from the commodity that was in this row before.
    SetAddComment(kQty, serial ? QStringLiteral("序列号:??") : QString(), row);
    ShowTrackingColumns(serial, GetCells(QStringLiteral("isShel"), row) == QLatin1String("1"));
    UpdateGridHideCol();
    SumGridCol();
    MarkDirty();
    if (GetIsQRCode()) {
        // When scanning, equal lines may be merged; the editor then opens on the name cell again,
        // ready for the next scan. A negative result means nothing was merged, so the current row
        // is used.
        const int at = mergeRows();
        Editors()->EditCell(GetColIdx(kName), at >= 0 ? at : row);
    } else {
        MoveNextCol(GetColIdx(kName), GetColIdx(kName));
    }
}

// Works out the money of the head from the footer total. With a total of 1000, discount 100, fee
// 20 and an order balance of 300, the payable is 920, the set-off 300, the due 620 and the ratio
// 90. It then spreads the fee over the lines.
void TFFStockEntry::SumRowJe() {
    const int amountCol = GetColIdx(kAmount), feeCol = GetColIdx(kFee);
    const int footer = ASG_M->FooterRow();
    if (amountCol < 0 || footer < 0)
        return;
    const double total = Num(ASG_M->Cell(amountCol, footer));
    const double disc = Num(AEDT_ZKJ->text());
    const double fee = Num(AEDT_Fre->text());
    const double payable = core::RoundHalfAway(total - disc + fee, 2);
    // The set-off stays between 0 and the payable: a balance of 300 against a payable of 200 sets
    // off 200, and a negative payable sets off nothing.
    const double setOff = std::max(0.0, std::min(qFABalance, payable));
    const double due = core::RoundHalfAway(payable - setOff, 2);
    // This compares the payment with the old due, so it has to run before AEDT_BYF is rewritten
    // below. A payment equal to the old due follows the new one, while a different amount typed by
    // the user stays. The margin of 0.005 absorbs rounding to two decimals.
    if (std::fabs(Num(AEDT_Paym->text()) - Num(AEDT_BYF->text())) < 0.005)
        AEDT_Paym->setText(Fixed2(due));
    AEDT_YF->setText(Fixed2(payable));
    AEDT_DJ->setText(Fixed2(setOff));
    AEDT_BYF->setText(Fixed2(due));
    // The fee is left out of the ratio. Without a total there is nothing to divide by, so 100 is
    // shown, meaning no discount.
    AEDT_ZKB->setText(total == 0 ? QStringLiteral("100") : Fixed2((total - disc) / total * 100));
    // Shares are in proportion to the line amounts, so without a total there are none to work out.
    if (total != 0 && feeCol >= 0) {
        double spread = 0;
        const int delCol = GetColIdx(QStringLiteral("del"));
        for (int r = FirstLine(); r <= LastLine(); ++r) {
            if (GetCells(QStringLiteral("C_ID"), r).isEmpty())
                continue;
            const bool del = delCol >= 0 && ASG_M->Cell(delCol, r) == QLatin1String("DEL");
            // A line of 250 out of 1000 bears 5 of a fee of 20. Deleted lines bear nothing, and
            // their cell is emptied.
            const QString share =
                del ? QString()
                    : core::FloatToTextMaxBlank(4, fee * Num(ASG_M->Cell(amountCol, r)) / total);
            // Only a changed share is written, which spares the grid needless cell updates.
            if (ASG_M->Cell(feeCol, r) != share)
                ASG_M->SetCell(feeCol, r, share);
            spread += Num(share);
        }
        ASG_M->SetCell(feeCol, footer, Fixed2(spread));
    }
}

// Turns the grid into the lines to be sent and also gives the depot names and the goods summary
// for the head. It returns false once the user has been told what stops the save. A row without a
// commodity is passed over silently, while an incomplete one with a commodity is collected for a
// question at the end.
bool TFFStockEntry::BuildLines(bool audit, Json& rows, QString& depots, QString& summary) {
    rows = Json::array();
    QStringList incomplete, names, depotNames;
    int live = 0;
    const QString recode = KindCode();
    const QString partnerName = core::DropSpecialChars(AEDT_Supp->text());
    const qint64 partnerId = AEDT_Supp->property("Tag").toInt();
    const QString date = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd"));
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        auto c = [this, r](const QString& f) { return GetCells(f, r).trimmed(); };
        const QString cid = c(QStringLiteral("C_ID"));
        const QString name = c(kName), unit = c(kUnit), qty = c(kQty);
        const QString depotName = c(kDepot);
        // The id is looked up from the name in the cell; an unknown name yields no id of at least
        // 1, and the line counts as incomplete.
        const qint64 depotId = IntOf(core::ComboValueOfText(ACB_Depot, depotName));
        bool complete = !unit.isEmpty() && !qty.isEmpty() && !cid.isEmpty() && depotId >= 1;
        // Price and amount matter for trading documents alone. Stock-out wants them not negative,
        // where an empty cell reads as 0; stock-in wants both filled in, and a name as well.
        if (sales_)
            complete = complete && (!isSell || (Num(c(kPrice)) >= 0 && Num(c(kAmount)) >= 0));
        else
            complete = complete && !name.isEmpty() &&
                       (!isSell || (!c(kPrice).isEmpty() && !c(kAmount).isEmpty()));
        if (!complete) {
            if (!cid.isEmpty())
                incomplete << QString::number(r);
            continue;
        }
        const bool serial = c(QStringLiteral("isIMEI")) == QLatin1String("1");
        const bool shelf = c(QStringLiteral("isShel")) == QLatin1String("1");
        const QString rowName = QStringLiteral("第") + QString::number(r) + QStringLiteral("行“") +
                                name + QStringLiteral("”");
        if (serial && c(kSerial).isEmpty()) {
            core::ShowInfoMess(this, rowName + (sales_ ? QStringLiteral("需要选择序列号！！")
                                                       : QStringLiteral("需要输入序列号！！")));
            return false;
        }
        if (shelf && c(kProdDate).isEmpty()) {
            core::ShowInfoMess(this, rowName + (sales_ ? QStringLiteral("需要选择生产日期！！")
                                                       : QStringLiteral("需要输入生产日期！！")));
            return false;
        }
        // Lines with quantity 0 are left out without a question, but only after the serial and
        // date checks above.
        if (Num(qty) == 0)
            continue;
        const QString units = c(QStringLiteral("Units"));
        const double amount = Num(c(kAmount)), fee = Num(c(kFee));
        // For 2 boxes of 12 at an amount of 240 with a fee share of 24, the base quantity is 24,
        // the cost base 264 and the cost price 11.
        const double baseQty = core::MulUnitRate(unit, units, Num(qty));
        const QString costBase = Max10(amount + fee);
        const QString costPrice = baseQty == 0 || Num(costBase) == 0
                                      ? QStringLiteral("0")
                                      : core::DivideText(costBase, Max10(baseQty));
        // The minimum sales price holds for the goods price itself, before fee shares.
        if (sales_ && recode == QLatin1String("10005")) {
            // Returns have another code and skip this check. A price of 0 is refused for trading
            // documents and allowed for the other kinds, and a line whose minimum is 0 passes in
            // either case.
            if (BelowLowPrice(Num(c(QStringLiteral("LowPrice"))), amount, baseQty, isSell)) {
                core::ShowInfoMess(
                    this, rowName + QStringLiteral("单价低于限定最低销售单价，不能继续保存！！"));
                return false;
            }
        }
        const QString prod = c(kProdDate);
        const QDate pd = QDate::fromString(prod.left(10), QStringLiteral("yyyy-MM-dd"));
        // A text that is no valid date is sent as 1900-01-01, which FillLine shows as an empty
        // cell.
        const QString sDate = core::IsDateText(prod) && pd.isValid()
                                  ? pd.toString(QStringLiteral("yyyy-MM-dd"))
                                  : QStringLiteral("1900-01-01");
        // The expiry date is the production date plus the shelf life in days: 1 March with 30 days
        // gives 31 March.
        const QString eDate =
            core::IsDateText(prod) && pd.isValid()
                ? pd.addDays(IntOf(c(kShelf))).toString(QStringLiteral("yyyy-MM-dd"))
                : QStringLiteral("1900-01-01");
        // Quantity and amount of a new line have no old value; they are sent as "0" and not as an
        // empty text.
        auto oldText = [&c](const char* f) {
            const QString v = c(QLatin1String(f));
            return v.isEmpty() ? QStringLiteral("0") : v;
        };
        Json o = Json::object();
        o["SRE_CmID"] = IntOf(cid);
        o["SRE_CDeptcd"] = depotId;
        o["SRE_CDeptNm"] = depotName.toStdString();
        o["SRE_CmUnt"] = core::DropSpecialChars(unit).toStdString();
        o["SRE_CmUns"] = units.toStdString();
        o["SRE_CmUntb"] = c(QStringLiteral("UnitsB")).toStdString();
        o["SRE_Qty"] = Num(qty);
        o["SRE_Price"] = Num(c(kPrice));
        o["SRE_Amount"] = amount;
        o["SRE_Fre"] = fee;
        o["SRE_CostQty"] = baseQty;
        // The cost fields are sent for stock-in only. The SRE_B fields below carry quantity, price
        // and amount per base unit, fee included, in both directions.
        if (!sales_) {
            o["SRE_CostPrice"] = Num(costPrice);
            o["SRE_CostAmount"] = Num(costBase);
        }
        o["SRE_BQty"] = baseQty;
        o["SRE_BPrice"] = Num(costPrice);
        o["SRE_BAmount"] = Num(costBase);
        o["SRE_Tax"] = Num(c(kTax));
        o["SRE_Node"] = (sales_ ? GetCells(kNote, r) : core::DropSpecialChars(GetCells(kNote, r)))
                            .toStdString();
        o["SRE_CmShel"] = int(IntOf(c(kShelf)));
        o["SRE_ShSDate"] = sDate.toStdString();
        o["SRE_ShEDate"] = eDate.toStdString();
        o["SRE_isShel"] = shelf ? 1 : 0;
        o["SRE_isIMEI"] = serial ? 1 : 0;
        o["SRE_IMEI"] = c(kSerial).toStdString();
        o["SRE_SuppID"] = partnerId;
        o["SRE_SuppNm"] = partnerName.toStdString();
        o["SRE_ReCode"] = recode.toStdString();
        o["SRE_Date"] = date.toStdString();
        o["SRE_OEID"] = IntOf(c(QStringLiteral("OE_ID")));
        o["SRE_OEReCode"] = IntOf(c(QStringLiteral("OE_ReCode")));
        o["SRE_ID"] = IntOf(c(QStringLiteral("O_ID")));
        // Deleted lines are sent too, with their mark, so the service learns what to take out of
        // the stored document.
        o["SRE_IsDell"] = c(QStringLiteral("del")).toStdString();
        o["SRE_Old_CID"] = c(QStringLiteral("old_CID")).toStdString();
        o["SRE_Old_DID"] = c(QStringLiteral("old_DID")).toStdString();
        o["SRE_Old_IMEI"] = c(QStringLiteral("Old_IMEI")).toStdString();
        o["SRE_Old_Qty"] = oldText("Old_Qty").toStdString();
        o["SRE_Old_Amount"] = oldText("Old_Amount").toStdString();
        o["SRE_Old_Date"] = qOdresDate.toStdString();
        o["SRE_Auditing"] = audit ? 1 : 0;
        rows.push_back(std::move(o));
        if (!depotNames.contains(depotName))
            depotNames << depotName;
        // Deleted lines count neither for the summary nor as valid data.
        if (c(QStringLiteral("del")) != QLatin1String("DEL")) {
            names << name;
            ++live;
        }
    }
    // The summary is the first 12 characters of the joined names, then "..." and the number of
    // live lines.
    summary = names.join(QLatin1Char(',')).left(12) + QStringLiteral("...") +
              QString::number(live) + QStringLiteral("项");
    // Commas at both ends give every name a separator on either side, the first and the last
    // included. The history list trims them for display.
    depots = QLatin1Char(',') + depotNames.join(QLatin1Char(',')) + QLatin1Char(',');
    if (!incomplete.isEmpty() &&
        !core::ShowAskMess(
            this, QStringLiteral("第<font color=\"#FF0000\"><b>") +
                      incomplete.join(QLatin1Char(',')) +
                      QStringLiteral("</b></font>行信息不完整不能保存，还继续保存其他行吗？")))
        return false;
    // A document whose lines are all deleted is refused here as well, although `rows` is not empty
    // then.
    if (live == 0) {
        core::ShowInfoMess(this, QStringLiteral("一行有效数据都没有录入，保存不了啊！！"));
        return false;
    }
    return true;
}

// Checks, collects and sends the document. Mode 0 saves and stays, 1 saves and starts a new one, 2
// saves as audited. It returns true only when the service accepted the document; on any earlier
// return the screen keeps the user's input.
bool TFFStockEntry::SaveData(int mode) {
    QAbstractButton* btn = mode == 0   ? static_cast<QAbstractButton*>(AGB_Ok)
                           : mode == 1 ? static_cast<QAbstractButton*>(AGB_OkAndNew)
                                       : static_cast<QAbstractButton*>(AGB_Auditing);
    if (mode != 2 && !btn->isEnabled())
        return false;
    const QString cpt = SaveBtn(btn);
    // The destructor hands the button and its caption back on every way out, so the checks below
    // can simply return.
    struct Restore {
        TFFStockEntry* s;
        QAbstractButton* b;
        QString c;
        ~Restore() { s->HfSaveBtn(b, c); }
    } restore{this, btn, cpt};
    const bool audit = mode == 2;
    // A cell still being edited must be closed first, or its new value would not be among the
    // cells read below.
    EndGridEdit();
    // The input checks return true when something has to be filled in, hence the return on true.
    if (core::CheckComboInput(this, ACB_Type))
        return false;
    // A typed name without a chosen partner has no id. Emptying the box lets the check below
    // report it where a partner is required.
    if (AEDT_Supp->property("Tag").toInt() == 0)
        AEDT_Supp->clear();
    const QString kind = ACB_Type->currentText();
    // Stock-out needs a customer for the trading kinds alone; stock-in needs a supplier for
    // everything but a stock take.
    const bool needPartner =
        sales_ ? (kind == OrderKind() || kind == PlainKind()) : kind != TakeKind();
    if (needPartner && core::CheckEditInput(this, AEDT_Supp))
        return false;
    if (core::CheckComboInput(this, ACB_User))
        return false;
    // An account is required only when money changes hands, and a fee description only when there
    // is a fee.
    if (Num(AEDT_Paym->text()) != 0 && core::CheckComboInput(this, ACB_JSFS))
        return false;
    if (Num(AEDT_Fre->text()) != 0 && core::CheckComboInput(this, ACB_Frend))
        return false;
    Json rows;
    QString depots, summary;
    if (!BuildLines(audit, rows, depots, summary))
        return false;
    // Paying more than is due is allowed after a question; the 0.005 keeps a mere rounding
    // difference from raising it.
    if (Num(AEDT_Paym->text()) > Num(AEDT_BYF->text()) + 0.005 &&
        !core::ShowAskMess(this,
                           (sales_ ? QStringLiteral("本次实收") : QStringLiteral("本次实付")) +
                               QStringLiteral("金额大于") +
                               (sales_ ? QStringLiteral("本次应收") : QStringLiteral("本次应付")) +
                               QStringLiteral("金额，确定要继续保存吗？")))
        return false;
    const double amount = Num(AEDT_YF->text()), fee = Num(AEDT_Fre->text());
    Json h = Json::object();
    h["SR_ReCode"] = KindCode().toStdString();
    h["SR_ID"] = IntOf(qCID);
    h["SR_Code"] = AEDT_DH->text().toStdString();
    h["SR_OderID"] = IntOf(qOdresID);
    h["SR_OderCd"] = qOdresDH.toStdString();
    h["SR_OReCode"] = IntOf(qOdresReCode);
    h["SR_SuppID"] = AEDT_Supp->property("Tag").toInt();
    h["SR_SuppNm"] = core::DropSpecialChars(AEDT_Supp->text()).toStdString();
    h["SR_Date"] = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    h["SR_DepotID"] = IntOf(core::ComboSelValue(ACB_Depot));
    // The names come from the lines, which may lie in several depots, while SR_DepotID is the one
    // chosen in the head.
    h["SR_DeptNm"] = depots.toStdString();
    h["SR_State"] = core::DropSpecialChars(kind).toStdString();
    h["SR_StaffID"] = IntOf(core::ComboSelValue(ACB_User));
    h["SR_Cmmdts"] = summary.toStdString();
    h["SR_CmmDtAmount"] = Num(ASG_M->Cell(GetColIdx(kAmount), ASG_M->FooterRow()));
    h["SR_Disr"] = Num(AEDT_ZKB->text());
    h["SR_Disj"] = Num(AEDT_ZKJ->text());
    // The payable less the fee is the goods value after discount: 920 with a fee of 20 gives 900.
    h["SR_Dism"] = core::RoundHalfAway(amount - fee, 2);
    h["SR_Amount"] = core::RoundHalfAway(amount, 2);
    h["SR_Deposit"] = Num(AEDT_DJ->text());
    h["SR_Fre"] = fee;
    h["SR_Frend"] = core::DropSpecialChars(ACB_Frend->currentText()).toStdString();
    h["SR_Paym"] = Num(AEDT_Paym->text());
    // Value and text are stored together, parted by a blank. ShowReply takes the value back with
    // FirstPart, so the value itself must not contain one.
    h["SR_Account"] =
        ACB_JSFS->currentIndex() < 0
            ? std::string()
            : (core::ComboSelValue(ACB_JSFS) + QLatin1Char(' ') + ACB_JSFS->currentText())
                  .trimmed()
                  .toStdString();
    h["SR_Node"] = GetNodeTxt(MMO_1).toStdString();
    h["SR_Auditing"] = audit ? 1 : 0;
    h["SR_TSID"] = IntOf(qTSID);
    Json payload = Json::parse("{\"MainData\":{},\"SubData\":{}}");
    payload["MainData"] = std::move(h);
    payload["SubData"] = std::move(rows);
    payload["IsAuditing"] = audit;
    std::string result;
    if (!core::SaveUpAllData(wire::DumpCompact(payload), result))
        return false;
    const wire::ParseResult reply = wire::ParseLenient(result);
    const Json doc = reply.ok ? reply.value : Json();
    // Printing has to happen before the screen is cleared. The reply is shown first because Print
    // demands a stored id, which a new document gets only from the reply.
    if (ACHK_Print->isChecked() && doc.is_object()) {
        ShowReply(doc);
        Print(false);
    }
    // Auditing empties the screen just as "save and new" does; only mode 0 keeps the document
    // open.
    if (mode != 0) {
        qCID = QStringLiteral("0");
        ClearSources();
        CleaAll();
        SetTipText(QStringLiteral("保存成功，请继续录入下张单据..."), true);
    } else {
        qIsCopy = false;
        // Showing the reply brings in the ids of document and lines, so the next save changes this
        // document and does not add another.
        if (doc.is_object())
            ShowReply(doc);
        SetTipText(QStringLiteral("保存成功，您可继续修改本单据..."), true);
    }
    dirty_ = false;
    ATB_Log->setEnabled(IntOf(qCID) > 0);
    return true;
}

// The button serves both ways, and its caption in the question tells the user which one is meant.
// Tag 0 saves the document as audited, changes on screen included; any other value asks the
// service to take the audit back.
void TFFStockEntry::Audit() {
    const int tag = AGB_Auditing->property("Tag").toInt();
    if (!core::ShowAskMess(this, QStringLiteral("确定要") + AGB_Auditing->text() +
                                     QStringLiteral("本单据吗？")))
        return;
    if (tag == 0) {
        SaveData(2);
        return;
    }
    if (qCID.trimmed().isEmpty())
        return;
    std::string result;
    // A refusal has been shown by the gateway with the service's own message.
    if (!core::SaveUnUpAllData(qCID.trimmed().toStdString(), result))
        return;
    const wire::ParseResult reply = wire::ParseLenient(result);
    qIsCopy = false;
    // The reply brings the stored state back, the audit button included.
    if (reply.ok && reply.value.is_object())
        ShowReply(reply.value);
    if (!sales_)
        SetTipText(QStringLiteral("反审核成功，请可以再次修改单据..."), true);
}

// Collects the report's parameters and lines from the screen and hands them to PrintGrid, as a
// preview or a printout. An unsaved document is refused. The parameters go by name, so these texts
// have to match what the report reads.
void TFFStockEntry::Print(bool preview) {
    if (qCID.trimmed().isEmpty() || qCID.trimmed() == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("保存单据后才可以进行打印！"));
        return;
    }
    qPrmHFData = Json::object();
    const QString report = sales_ ? QStringLiteral("销售出库单") : QStringLiteral("进货入库单");
    AddFileToPrint(report, ACB_Type->currentText());
    AddPrm(QStringLiteral("空行"), QStringLiteral("是"));
    AddPrm(QStringLiteral("通用"), true);
    AddPrm(QStringLiteral("表尾高"), 0.6);
    AddPrm(QStringLiteral("数组"), true);
    AddPrm(QStringLiteral("单号"), QStringLiteral("单号：") + AEDT_DH->text());
    QString top = QStringLiteral("单据日期：") +
                  ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")) +
                  QStringLiteral("  单号：") + AEDT_DH->text();
    if (AHL_Odres->isVisible() && !qOdresDH.isEmpty())
        top += QStringLiteral("[订单编号：") + qOdresDH + QLatin1Char(']');
    AddPrm(QStringLiteral("上左"), top);
    QString tel;
    // The phone number is looked up for the print; if that fails, the line is printed with it left
    // empty.
    if (ACB_User->currentIndex() >= 0) {
        std::string text;
        if (core::LookupCust(core::ComboSelValue(ACB_User).toStdString(), text)) {
            const wire::ParseResult r = wire::ParseLenient(text);
            if (r.ok)
                tel = LineText(r.value, "CU_CnttTelA");
        }
    }
    AddPrm(QStringLiteral("上右"),
           QStringLiteral("经手人：") + ACB_User->currentText() + QStringLiteral("  电话：") + tel);
    // The partner block is filled only for a partner with an id, and only when the lookup
    // succeeds; a stock take therefore prints without it.
    if (const int pid = AEDT_Supp->property("Tag").toInt(); pid > 0) {
        std::string text;
        if (core::LookupCust(QString::number(pid).toStdString(), text)) {
            const wire::ParseResult r = wire::ParseLenient(text);
            if (r.ok && r.value.is_object()) {
                QString who = AEDT_Supp->text();
                if (!LineText(r.value, "CU_Cntt").isEmpty())
                    who += QLatin1Char('[') + LineText(r.value, "CU_Cntt") + QLatin1Char(']');
                AddPrm(QStringLiteral("头左一"), who);
                AddPrm(QStringLiteral("头左二"), LineText(r.value, "CU_Address"));
                AddPrm(QStringLiteral("头右一"), LineText(r.value, "CU_CnttTelA"));
            }
        }
    }
    // The lower lines carry the money of the head: the amount due always, then what applies.
    QStringList low, lowRight;
    low << (sales_ ? QStringLiteral("应收货款：") : QStringLiteral("应付货款：")) +
               AEDT_YF->text() + QStringLiteral("元");
    if (Num(AEDT_ZKJ->text()) > 0)
        low << QStringLiteral("折扣：") + AEDT_ZKJ->text() + QStringLiteral("元");
    if (Num(AEDT_Fre->text()) > 0)
        low << (ACB_Frend->currentText().isEmpty() ? QStringLiteral("其它费用")
                                                   : ACB_Frend->currentText()) +
                   QStringLiteral("：") + AEDT_Fre->text() + QStringLiteral("元");
    if (Num(AEDT_DJ->text()) > 0)
        low << QStringLiteral("已付定金：") + AEDT_DJ->text() + QStringLiteral("元");
    const QString low1 = low.join(QStringLiteral("  ")).trimmed();
    AddPrm(QStringLiteral("下一"), low1);
    if (Num(AEDT_Paym->text()) > 0)
        lowRight << QStringLiteral("本次付款:") + AEDT_Paym->text() + QStringLiteral("元");
    if (Num(AEDT_BYF->text()) > 0)
        lowRight << QStringLiteral("  余款:") + AEDT_BYF->text() + QStringLiteral("元");
    AddPrm(QStringLiteral("下一右"), lowRight.join(QStringLiteral("  ")).trimmed());
    Json rows = Json::array();
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        auto c = [this, r](const QString& f) { return GetCells(f, r).trimmed(); };
        // Much the same lines as a save would send are printed, but incomplete ones are skipped
        // without a question and deleted ones are left out.
        if (IntOf(core::ComboValueOfText(ACB_Depot, c(kDepot))) <= 0 || c(kUnit).isEmpty() ||
            c(kQty).isEmpty() || c(QStringLiteral("C_ID")).isEmpty() ||
            c(QStringLiteral("del")) == QLatin1String("DEL") || Num(c(kQty)) == 0 ||
            (isSell && (c(kPrice).isEmpty() || c(kAmount).isEmpty())))
            continue;
        Json o = {{"SRE_CmID", IntOf(c(QStringLiteral("C_ID")))},
                  {"SRE_CDeptNm", c(kDepot).toStdString()},
                  {"SRE_CmUnt", c(kUnit).toStdString()},
                  {"SRE_Qty", Num(c(kQty))},
                  {"SRE_Price", Num(c(kPrice))},
                  {"SRE_Amount", Num(c(kAmount))},
                  {"SRE_Tax", Num(c(kTax))},
                  {"SRE_Fre", Num(c(kFee))},
                  {"SRE_Node", c(kNote).toStdString()},
                  {"SRE_CmShel", c(kShelf).toStdString()},
                  {"SRE_ShSDate", c(kProdDate).toStdString()},
                  {"SRE_isShel", c(QStringLiteral("isShel")).toStdString()},
                  {"SRE_isIMEI", c(QStringLiteral("isIMEI")).toStdString()},
                  {"SRE_IMEI", c(kSerial).toStdString()},
                  {"c_Name", c(kName).toStdString()},
                  {"c_spec", c(kSpec).toStdString()},
                  {"c_QRcode", ""},
                  {"c_Price", ""}};
        rows.push_back(std::move(o));
    }
    // Tested before the sum row is added, as that row would make an empty document look filled.
    if (rows.empty())
        return;
    // The lines' sum row, as the grid's footer shows it.
    const int footer = ASG_M->FooterRow();
    rows.push_back({{"c_Name", "合计"},
                    {"SRE_Amount", ASG_M->Cell(GetColIdx(kAmount), footer).toStdString()},
                    {"SRE_Fre", ASG_M->Cell(GetColIdx(kFee), footer).toStdString()}});
    AddPrm(QStringLiteral("数据"), rows);
    AddGridRowToPrint(1, LastLine(), GetColIdx(QStringLiteral("O_ID")));
    // The optional columns (production date, shelf life, serials) print when the lines show
    // them.
    Json cols = dataCol_H;
    // `cols` is a copy, so hiding columns for the print does not change the grid's own
    // description.
    if (cols.contains("ColH") && cols["ColH"].is_array())
        for (Json& c : cols["ColH"]) {
            const int idx = GetColIdx(QString::fromStdString(c.value("field", std::string())));
            // A printable column follows what the grid shows at this moment, including tracking
            // columns revealed by the lines.
            if (idx >= 0 && c.value("isprint", false))
                c["ishide"] = ASG_M->IsColHidden(idx);
            else if (c.contains("isprint") && !c.value("isprint", false))
                c["ishide"] = true; // 序 and the key columns are not printed
        }
    workspace::PrintGrid(ASG_M, cols, qPrmHFData, preview);
}

} // namespace trade
