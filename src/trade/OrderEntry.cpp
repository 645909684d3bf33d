/*
 * Edits a purchase or a sales order on one screen; sales_, fixed at construction, picks captions,
 * columns, checks and payload shape. ACreate prepares the grid and lists and passes the opening
 * request to AReadData, which loads, copies or takes over an order. A stored order reaches the
 * screen through FillFromReply, also after a save, a reversed audit or before a conversion. On the
 * way out, SaveOrder, AuditClick and ConvertClick go through BuildOrderPayload, which calls
 * CollectOrderRows for the lines. The paths share qCID ("0" for an unsaved order), qIsIO (return
 * or not), InputState, qIsCopy and qDirty, and several steps depend on these being set in the
 * right order.
 */
#include "OrderEntry.h"
#include "core/util/UControlFun.h"

#include "SalesPrice.h"

#include "core/gateway/UDataServer.h"
#include "core/gateway/UServiceOps.h"
#include "core/login/TUserConfig.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "masterdata/TFBasicin.h"
#include "masterdata/TFCustEdit.h"
#include "platform/grid/NumberBounds.h"
#include "wire/Json.h"
#include "workspace/UPrintGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace trade {

using workspace::LineText;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
double Num(const QString& s) {
    return core::TextToDouble(s);
}
// Whole-number text is parsed directly, so a long id keeps every digit; a double is exact only up
// to 2^53. Other text goes through Num and loses its fraction, so "12.50" gives 12.
qint64 Int(const QString& s) {
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    return ok ? v : qint64(Num(s));
}
// Money fields: exactly 2 decimals, "0" for zero.
QString Money(double v) {
    // The zero test runs on the rounded value, so 0.004 and -0.004 both give "0" rather than
    // "0.00" or "-0.00", while 180 gives "180.00".
    return core::RoundHalfAway(v, 2) == 0 ? QStringLiteral("0") : core::FloatToTextFixed(2, v);
}
// Reads the first ten characters, so a time after the date does no harm. Missing or malformed text
// gives 1900-01-01, a date early enough for FillFromReply to treat it as no delivery date.
QDate ReadDate(const QString& s) {
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d : QDate(1900, 1, 1);
}

} // namespace

// Joins the names with commas, keeps the first 12 characters and appends the count: "A" and "B"
// give "A,B...2项". The dots are added even when nothing was cut.
QString GoodsSummary(const QStringList& names) {
    const QString all = names.join(QLatin1Char(','));
    return all.left(12) + QStringLiteral("...") + QString::number(names.size()) +
           QStringLiteral("项");
}

TFFOrderEntry::TFFOrderEntry(QWidget* parent, bool sales)
    : TFFBaseGridInput(parent), sales_(sales) {
    // BuildHead reads sales_ and puts its widgets into the base class's panels, so it can run only
    // after both are initialised.
    BuildHead();
}

// 10004 is a sales order and 10019 its return; 10001 is a purchase order and 10018 its return. The
// same code goes into the header, the lines and the rows handed over by ConvertClick, so qIsIO
// must be right before any of them is built.
int TFFOrderEntry::BillType() const {
    if (sales_)
        return qIsIO ? 10019 : 10004;
    return qIsIO ? 10018 : 10001;
}

// Runs once, from the constructor. It creates every widget before the signal connections further
// down, because those connections use the pointers directly.
void TFFOrderEntry::BuildHead() {
    const bool s = sales_;
    CAL_4->setText(s ? QStringLiteral("销售订单") : QStringLiteral("进货订单"));
    // Each button is inserted at position 0, so the one created last ends up leftmost: new order,
    // new product, convert.
    auto tool = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(APNL_tip14);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        static_cast<QHBoxLayout*>(APNL_tip14->layout())->insertWidget(0, b);
        return b;
    };
    ATB_Convert = s ? tool("ATB_ToStrgWn", QStringLiteral("转出库单"))
                    : tool("ATB_ToStrgUp", QStringLiteral("转入库单"));
    ATB_NewCmmdt = tool("ATB_NewCmmdt", QStringLiteral("新增商品"));
    ATB_New = tool("ATB_New", QStringLiteral("新建订单"));

    const QString normal = s ? QStringLiteral("销售") : QStringLiteral("进货");
    ACHK_IsIO = new QCheckBox(normal, APNL_1);
    ACHK_IsIO->setObjectName(QStringLiteral("ACHK_IsIO"));
    ACHK_IsIO->setChecked(true);
    ACHK_IsIO->setProperty("onText", normal);
    ACHK_IsIO->setProperty("offText", QStringLiteral("退货"));
    APNL_1->layout()->addWidget(ACHK_IsIO);

    auto* top = static_cast<QHBoxLayout*>(APNL_Top->layout());
    int at = 0;
    // Places a caption and its widget at the running position `at`, ahead of whatever the layout
    // already held. The caption is also stored on the widget without its full-width colon, so
    // "供应商：" is kept as "供应商".
    auto label = [&](const QString& text, QWidget* w) {
        auto* l = new QLabel(text, APNL_Top);
        l->setBuddy(w);
        w->setProperty("labelText", QString(text).remove(QStringLiteral("：")));
        top->insertWidget(at++, l);
        top->insertWidget(at++, w);
    };
    AEDT_Supp = new QLineEdit(APNL_Top);
    // One member serves both kinds of partner: the pointer stays AEDT_Supp even when the object
    // name is AEDT_Cust. The rest of the code relies on that.
    AEDT_Supp->setObjectName(s ? QStringLiteral("AEDT_Cust") : QStringLiteral("AEDT_Supp"));
    AEDT_Supp->setPlaceholderText(QStringLiteral("编号/拼音缩写"));
    label(s ? QStringLiteral("客户：") : QStringLiteral("供应商："), AEDT_Supp);
    AMB_Supp = new QToolButton(APNL_Top);
    AMB_Supp->setObjectName(QStringLiteral("AMB_Supp"));
    AMB_Supp->setToolTip(s ? QStringLiteral("选择客户") : QStringLiteral("选择供应商"));
    AMB_Supp->setText(QStringLiteral("…"));
    top->insertWidget(at++, AMB_Supp);
    AMB_1 = new QToolButton(APNL_Top);
    AMB_1->setObjectName(QStringLiteral("AMB_1"));
    AMB_1->setText(QStringLiteral("+"));
    top->insertWidget(at++, AMB_1);
    ADT_Yd = core::NamedDateBox("ADT_Yd", APNL_Top);
    label(QStringLiteral("订货日期："), ADT_Yd);
    ACHK_Dh = new QCheckBox(APNL_Top);
    ACHK_Dh->setObjectName(QStringLiteral("ACHK_Dh"));
    top->insertWidget(at++, ACHK_Dh);
    ADT_Dh = core::NamedDateBox("ADT_Dh", APNL_Top);
    label(s ? QStringLiteral("发货日期：") : QStringLiteral("交货日期："), ADT_Dh);
    // Listens to toggled rather than clicked, so the date box also follows when FillFromReply
    // changes the tick.
    connect(ACHK_Dh, &QCheckBox::toggled, this, [this](bool on) {
        core::SetDateEditChecked(ADT_Dh, on);
        ADT_Dh->setEnabled(on);
    });
    ACB_User = new QComboBox(APNL_Top);
    ACB_User->setObjectName(QStringLiteral("ACB_User"));
    ACB_User->setEditable(true);
    label(QStringLiteral("经手人："), ACB_User);
    ACB_Depot = new QComboBox(APNL_Top);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    label(QStringLiteral("仓库："), ACB_Depot);

    MMO_1 = new QPlainTextEdit(APNL_Bttm);
    MMO_1->setObjectName(QStringLiteral("MMO_1"));
    MMO_1->setMaximumHeight(48);
    // Direct children of the bottom panel, so the audited state makes them read-only.
    QWidget* bottom = APNL_BttmL1;
    auto* bl = static_cast<QHBoxLayout*>(APNL_BttmL1->layout());
    // Builds one captioned amount box with a range validator. The dirty flag hangs on textEdited,
    // which Qt emits for typing but not for setText, so amounts recalculated by the code do not
    // count as user edits.
    auto money = [&](const char* name, const QString& text, const QString& def) {
        auto* e = new QLineEdit(def, bottom);
        e->setObjectName(QLatin1String(name));
        e->setMaximumWidth(90);
        e->setValidator(new platform::BoundedNumberValidator(platform::kAmountRange, e));
        auto* l = new QLabel(text, bottom);
        l->setBuddy(e);
        e->setProperty("labelText", text);
        bl->addWidget(l);
        bl->addWidget(e);
        connect(e, &QLineEdit::textEdited, this, [this] { qDirty = true; });
        return e;
    };
    AEDT_ZKB = money("AEDT_ZKB", QStringLiteral("折扣"), QStringLiteral("100"));
    AEDT_ZKJ = money("AEDT_ZKJ", QStringLiteral("折扣"), QStringLiteral("0"));
    // Both discount boxes show the same caption. The stored label is replaced here so that the
    // amount can be told from the percentage.
    AEDT_ZKJ->setProperty("labelText", QStringLiteral("折扣额"));
    AEDT_YF =
        money("AEDT_YF", s ? QStringLiteral("应收") : QStringLiteral("应付"), QStringLiteral("0"));
    AEDT_DJ = money("AEDT_DJ", s ? QStringLiteral("定金") : QStringLiteral("预付款"),
                    QStringLiteral("0"));
    ACB_JSFS = new QComboBox(bottom);
    ACB_JSFS->setObjectName(QStringLiteral("ACB_JSFS"));
    ACB_JSFS->setProperty("labelText", QStringLiteral("账户"));
    auto* al = new QLabel(QStringLiteral("账户"), bottom);
    al->setBuddy(ACB_JSFS);
    bl->addWidget(al);
    bl->addWidget(ACB_JSFS);
    AMB_2 = new QToolButton(bottom);
    AMB_2->setObjectName(QStringLiteral("AMB_2"));
    AMB_2->setToolTip(QStringLiteral("付款账户整理"));
    AMB_2->setText(QStringLiteral("…"));
    bl->addWidget(AMB_2);
    // The help button is created for purchases only, which is why its connection below tests the
    // pointer first.
    if (!s) {
        AMB_3 = new QToolButton(bottom);
        AMB_3->setObjectName(QStringLiteral("AMB_3"));
        AMB_3->setToolTip(QStringLiteral("表格核算方式说明"));
        AMB_3->setText(QStringLiteral("?"));
        bl->addWidget(AMB_3);
    }
    static_cast<QHBoxLayout*>(APNL_Bttm->layout())->insertWidget(0, MMO_1, 1);
    AGB_Auditing = new QPushButton(QStringLiteral("审核"), APNL_BttmL2);
    AGB_Auditing->setObjectName(QStringLiteral("AGB_Auditing"));
    // Tag holds what the next click does: 0 audits the order, 1 reverses the audit. AuditClick
    // reads it, so it must change together with the caption.
    AGB_Auditing->setProperty("Tag", 0);
    APNL_BttmL2->layout()->addWidget(AGB_Auditing);
    BindMemo(MMO_1);
    BindPartnerEdit(AEDT_Supp);
    // These widgets send their key presses through eventFilter, which provides the function keys
    // and the Enter order. A new input field needs an entry here to take part.
    for (QWidget* w : {static_cast<QWidget*>(AEDT_ZKB), static_cast<QWidget*>(AEDT_ZKJ),
                       static_cast<QWidget*>(AEDT_YF), static_cast<QWidget*>(AEDT_DJ),
                       static_cast<QWidget*>(MMO_1), static_cast<QWidget*>(ADT_Yd),
                       static_cast<QWidget*>(ADT_Dh), static_cast<QWidget*>(ACB_JSFS)})
        w->installEventFilter(this);
    ASG_M->installEventFilter(this);

    // editingFinished comes on Enter and on loss of focus, so the other two amounts are brought
    // into line as soon as the user leaves a discount box.
    connect(AEDT_ZKB, &QLineEdit::editingFinished, this, &TFFOrderEntry::ZkbExit);
    connect(AEDT_ZKJ, &QLineEdit::editingFinished, this, &TFFOrderEntry::ZkjExit);
    connect(AEDT_Supp, &QLineEdit::textEdited, this, [this] { qDirty = true; });
    connect(Editors(), &platform::GridEditors::editDone, this, [this] { qDirty = true; });
    // clicked is emitted for a user's click but not for setChecked, so setting the box from code
    // does not run this handler.
    connect(ACHK_IsIO, &QCheckBox::clicked, this, [this] {
        IsIOStateChanged(ACHK_IsIO);
        DropSources();
    });
    connect(AGB_Ok, &QPushButton::clicked, this, [this] { SaveOrder(false, false); });
    connect(AGB_OkAndNew, &QPushButton::clicked, this, [this] { SaveOrder(true, false); });
    connect(AGB_Auditing, &QPushButton::clicked, this, &TFFOrderEntry::AuditClick);
    connect(ATB_Convert, &QToolButton::clicked, this, &TFFOrderEntry::ConvertClick);
    // DropSources runs only after NewAndClear has returned true; otherwise the current order keeps
    // its sources.
    connect(ATB_New, &QToolButton::clicked, this, [this] {
        if (NewAndClear())
            DropSources();
    });
    connect(ATB_NewCmmdt, &QToolButton::clicked, this, [this] {
        ClearTipData(core::ttCmmdt);
        core::SessionHost().OpenMenuItem(core::mtCmmdtEdit, QString());
    });
    connect(ATB_Ls, &QToolButton::clicked, this, [s] {
        core::SessionHost().OpenMenuItem(s ? core::mtSellList : core::mtOdreList, QString());
    });
    connect(ATB_1, &QToolButton::clicked, this, [this] { PrintOrder(false); });
    // The preview entry is looked up by object name; if the menu has none, preview is simply not
    // connected.
    if (QAction* a = APM_PL->findChild<QAction*>(QStringLiteral("miPreview")))
        connect(a, &QAction::triggered, this, [this] { PrintOrder(true); });
    connect(AMB_Supp, &QToolButton::clicked, this, [this] {
        if (sales_)
            selCust(AEDT_Supp);
        else
            selSupp(AEDT_Supp);
    });
    // The cached partner list is dropped only when the dialog returns true, so a cancelled dialog
    // costs no reload.
    connect(AMB_1, &QToolButton::clicked, this, [this] {
        if (masterdata::NewCustDlg(this, sales_ ? core::atCust : core::atSupp))
            ClearTipData(sales_ ? core::ttCust : core::ttSupp);
    });
    // The chosen account is read before SetACC refills the list, then selected again by value,
    // since its position may have changed. Clearing the index first makes the selection start from
    // none.
    connect(AMB_2, &QToolButton::clicked, this, [this] {
        if (masterdata::ShowBasicinDlg(this, QStringLiteral("结算账户"))) {
            const QString v = core::ComboSelValue(ACB_JSFS);
            SetACC(ACB_JSFS);
            ACB_JSFS->setCurrentIndex(-1);
            core::ComboSelectValue(ACB_JSFS, v);
        }
    });
    if (AMB_3)
        connect(AMB_3, &QToolButton::clicked, this,
                [this] { core::ShowHelpBlank(this, QStringLiteral("10001")); });
    // An order that was never saved has nothing on the service to read again, so refresh leaves it
    // alone.
    connect(AMB_MRefresh, &QToolButton::clicked, this, [this] {
        if (qCID.trimmed() == QLatin1String("0") || qCID.trimmed().isEmpty())
            return;
        // The sales order also drops the cached type-ahead lists.
        if (sales_)
            for (core::TTipType t : {core::ttCmmdt, core::ttCust, core::ttSupp})
                ClearTipData(t);
        ReloadOrder();
    });
}

// Describes the grid as JSON. The field names are the keys that SetCells and GetCells use
// throughout this class, so renaming one here means renaming it at each use. Hidden columns carry
// line data that the user does not see but that saving needs.
void TFFOrderEntry::BuildColumns() {
    Json cols = Json::array();
    auto add = [&cols](const QString& field, const QString& title, int w, bool hide = false,
                       const char* align = "center") {
        cols.push_back({{"field", field.toStdString()},
                        {"title", title.toStdString()},
                        {"width", w},
                        {"ishide", hide},
                        {"align", align}});
    };
    const bool s = sales_;
    // Every column of the sales order is centred.
    auto side = [s](const char* align) { return s ? "center" : align; };
    // This entry has to stay first: FillFromReply writes the running line number to column 0 by
    // index, not by name.
    add(QStringLiteral("A"), s ? QString() : QStringLiteral("序"), 30);
    add(QStringLiteral("操作"), QStringLiteral("操作"), 60);
    add(QStringLiteral("商品名称"), QStringLiteral("商品名称"), 300, false, side("left"));
    add(QStringLiteral("规格型号"), QStringLiteral("规格型号"), 80, false, side("left"));
    add(QStringLiteral("仓库"), QStringLiteral("仓库"), 120);
    add(QStringLiteral("数量"), QStringLiteral("数量"), 80, false, side("right"));
    add(QStringLiteral("单位"), QStringLiteral("单位"), 45);
    add(QStringLiteral("单价"), QStringLiteral("单价"), 80, false, side("right"));
    add(QStringLiteral("金额"), QStringLiteral("金额"), 80, false, side("right"));
    add(QStringLiteral("税率"), QStringLiteral("税率(%)"), 75, false, side("right"));
    add(QStringLiteral("备注"), QStringLiteral("备注"), 400, false, side("left"));
    add(QStringLiteral("生产日期"), QStringLiteral("生产日期"), 80, true);
    add(QStringLiteral("保质期"), QStringLiteral("保质期(天)"), 90, true);
    for (const char* f : {"isUnt", "isShel", "isPrp", "isIMEI", "序列号"})
        add(QString::fromUtf8(f), QString::fromUtf8(f), 10, true);
    add(QStringLiteral("属性"), QStringLiteral("属性"), 50, true);
    // The two kinds differ in what a line must remember. Sales lines carry LowPrice for
    // CheckLowPrice; purchase lines carry Sell_OID and Sell_OEID, the latter sent by
    // CollectOrderRows as the link to a source line.
    const QStringList hidden =
        s ? QStringList{"prpValues", "dDepot", "Units",      "UnitsB",   "enUnt", "del", "ESl",
                        "OldSL",     "OldCID", "OldDepotCd", "LowPrice", "O_ID",  "C_ID"}
          : QStringList{"prpValues", "Sell_OID",   "Sell_OEID", "dDepot", "Units",
                        "UnitsB",    "enUnt",      "del",       "ESl",    "OldSL",
                        "OldCID",    "OldDepotCd", "O_ID",      "C_ID"};
    for (const QString& f : hidden)
        add(f, f, 10, true);
    add(QStringLiteral("B"), QString(), 10);
    // Kept as a member because PrintOrder later hands the same column description to the print
    // grid.
    dataCol_H = Json{{"ColH", cols}};
}

// Brings the screen to an empty new order and only then looks at the request. The columns and the
// lists for depot, account and user must be in place before AReadData, because loading an order
// writes cells by field name and selects list entries by value.
void TFFOrderEntry::ACreate(const QString& sJson) {
    TFFBaseGridInput::ACreate(sJson);
    SetModeEmptyText(MMO_1);
    ADT_Yd->setDate(QDate::currentDate());
    ADT_Dh->setDate(QDate::currentDate());
    ACHK_Dh->setChecked(false);
    // setChecked(false) on a box that is already unticked emits no toggled signal, so the date box
    // is set to its unticked, disabled state by hand.
    core::SetDateEditChecked(ADT_Dh, false);
    ADT_Dh->setEnabled(false);
    BuildColumns();
    SetGridHeadCpt_N();
    readDepot(ACB_Depot);
    SetACC(ACB_JSFS);
    // No account until one is chosen: a deposit then asks for one.
    ACB_JSFS->setCurrentIndex(-1);
    SetUser(ACB_User);
    ATB_Convert->setVisible(false);
    InputState = core::isInsert;
    UpdateZtAndClear(ACHK_IsIO);
    // Cleared before AReadData, which would otherwise ask whether to give up edits that are only
    // the result of this setup.
    qDirty = false;
    AReadData(sJson);
}

// Returns true when the caller may overwrite the screen. Nothing is discarded here; that is left
// to the caller.
bool TFFOrderEntry::AskDropEdits() {
    // A document with unsaved edits is replaced only when the user agrees.
    if (!qDirty)
        return true;
    return core::ShowAskMess(this, QStringLiteral("确认要放弃本次修改，新建一张空白订单吗？"));
}

// The request is an object with ID and type. "edt" opens a stored order, "cp" copies one, and any
// other type goes to ReadHandOver as data from another screen. Empty text means a blank order;
// text that is not an object changes nothing.
void TFFOrderEntry::AReadData(const QString& sJson) {
    if (sJson.trimmed().isEmpty()) {
        ATB_Log->setEnabled(false);
        return;
    }
    const Json p = wire::ParseLenient(sJson.toStdString()).value;
    if (!p.is_object())
        return;
    if (!AskDropEdits())
        return;
    // A missing ID becomes "0", the mark of an unsaved order that the save, print, refresh and
    // convert paths test for.
    qCID = LineText(p, "ID");
    if (qCID.isEmpty())
        qCID = QStringLiteral("0");
    ATB_Log->setEnabled(Int(qCID) > 0);
    qIsCopy = false;
    const QString type = LineText(p, "type");
    if (type == QLatin1String("edt")) {
        ReloadOrder();
        ATB_Convert->setVisible(true);
    } else if (type == QLatin1String("cp")) {
        // The order of steps matters. qIsCopy must be set before loading, because FillFromReply
        // reads it to blank the line ids and old values. qCID can be reset only afterwards,
        // because ReloadOrder needs the source id and FillFromReply writes it back. Without that
        // reset a save would carry the source order's id.
        qIsCopy = true;
        ReloadOrder();
        InputState = core::isInsert;
        UpdateZtAndClear(ACHK_IsIO);
        qCID = QStringLiteral("0");
        // The source order may have been audited, in which case loading turned this button into
        // its reverse form. The copy starts unaudited.
        AGB_Auditing->setText(QStringLiteral("审核"));
        AGB_Auditing->setProperty("Tag", 0);
        ATB_Convert->setVisible(false);
        ATB_Log->setEnabled(false);
    } else {
        // The handed-over document is filled in first and then marked as an insert, so saving it
        // creates a new order.
        ReadHandOver(type, p);
        InputState = core::isInsert;
        UpdateZtAndClear(ACHK_IsIO);
    }
    qDirty = false;
}

bool TFFOrderEntry::AClose() {
    TFFBaseGridInput::AClose();
    return true;
}

// Resets the amounts, the audit button and the state for a new order. It touches neither qCID nor
// the order number; SaveOrder resets those before calling it.
void TFFOrderEntry::CleaAll() {
    SetGridHeadCpt_N();
    MMO_1->setReadOnly(false);
    InputState = core::isInsert;
    UpdateZtAndClear(ACHK_IsIO);
    ATB_Convert->setVisible(false);
    AEDT_ZKB->setText(QStringLiteral("100"));
    AEDT_ZKJ->setText(QStringLiteral("0"));
    AEDT_YF->setText(QStringLiteral("0"));
    AEDT_DJ->setText(QStringLiteral("0"));
    AGB_Auditing->setText(QStringLiteral("审核"));
    AGB_Auditing->setProperty("Tag", 0);
    qFABalance = 0;
    qDirty = false;
    // Focus is moved only while the screen is showing, so clearing it in the background does not
    // request focus.
    if (isVisible())
        SetFocusTo(AEDT_Supp);
}

void TFFOrderEntry::setDh() {
    // The number box is emptied first, so a failed request never leaves the previous order's
    // number to be saved again; an empty number is given one by the service.
    TFFBaseGridInput::setDh();
    // The series follows sales_ and not BillType, so a return draws its number from the same
    // series as an ordinary order of its kind.
    const char* series = sales_ ? "10004" : "10001";
    // The request is asynchronous. The lambda copies `series`, a pointer to a string literal, so
    // it stays valid after this method has returned.
    RequestNewNo([series](core::TSecondEvent done) {
        const Json req = {{"tblID", "1007"}, {"FidName", "o_code"}, {"OnIdx", series}};
        return core::CallServiceAsync("public_model/getNewPBHR", wire::DumpCompact(req),
                                      std::move(done));
    });
}

// The partner's id lives in the Tag property of the edit box, apart from the visible name.
// Changing the text alone therefore does not change the id.
QString TFFOrderEntry::SuppId() const {
    return AEDT_Supp->property("Tag").toString();
}

// The id is stored as plain whole-number text, so "0012" reads back as "12". BuildOrderPayload
// takes 0 to mean that no partner was chosen.
void TFFOrderEntry::SetSuppId(const QString& id) {
    AEDT_Supp->setProperty("Tag", QString::number(Int(id)));
}

// Takes over the partner picked for the order. The partner's tax rate is written to the lines
// already filled, replacing what they held; for sales the rate and price type are also kept for
// lines that TipGReturn fills later. The id is stored even if the lookup fails.
void TFFOrderEntry::TipEReturn(const QString& sVal) {
    if (!sVal.isEmpty()) {
        std::string text;
        if (core::LookupCust(sVal.toStdString(), text)) {
            const Json c = wire::ParseLenient(text).value;
            // The lookup may answer with a list or a single object; from a list the first entry is
            // used.
            const Json& cust = c.is_array() && !c.empty() ? c[0] : c;
            if (cust.is_object() && !cust.empty()) {
                QString rate = LineText(cust, "s_Taxrate");
                if (sales_) {
                    // For sales, s_Taxrate has priority and CU_Taxrate is used only when it is
                    // empty. Purchases use s_Taxrate alone.
                    if (rate.isEmpty())
                        rate = LineText(cust, "CU_Taxrate");
                    qTax = core::FormatCellText(rate);
                    CustPriceType = LineText(cust, "CU_PriceType");
                }
                const QString tax = core::FormatCellText(rate);
                // A line without C_ID holds no product yet and is skipped, so blank lines do not
                // pick up a tax rate.
                for (int r = FirstLine(); r <= LastLine(); ++r)
                    if (!GetCells(QStringLiteral("C_ID"), r).isEmpty())
                        SetCells(QStringLiteral("税率"), r, tax);
            }
        }
    }
    SetSuppId(sVal);
    qDirty = true;
    if (!AEDT_Supp->text().isEmpty())
        SetFocusTo(ADT_Yd);
}

// Completes the current line after a product has been picked. TipDataToGrid fills the general
// cells and may refuse; for sales, the unit, price, minimum price and tax rate are then set on
// top. It must run first, or its values would replace the customer's.
void TFFOrderEntry::TipGReturn(const QString& sVal) {
    const int row = ASG_M->CurrentRow();
    if (!ASG_M->IsDataRow(row))
        return;
    if (!TipDataToGrid(sVal, sales_ ? QStringLiteral("0") : SuppId(), ACB_Depot))
        return;
    if (sales_) {
        // The unit is settled before the price, because SalesLinePrice works out the price for
        // that unit, the customer and the customer's price type. LowPrice is kept on the line so
        // that CheckLowPrice needs no further lookup at save time.
        std::string text;
        if (core::ReadCmmdt(sVal.toStdString(), text)) {
            const Json c = wire::ParseLenient(text).value;
            if (c.is_object()) {
                const QString unit = SalesUnit(c, LineText(c, "c_UnitsBase"));
                SetCells(QStringLiteral("单位"), row, unit);
                SetCells(QStringLiteral("单价"), row,
                         SalesLinePrice(c, sVal, SuppId(), CustPriceType, unit));
                SetCells(QStringLiteral("LowPrice"), row, LineText(c, "c_lowPrice"));
            }
        }
        // An empty qTax means the customer brought no rate, so the one already on the line stays.
        if (!qTax.isEmpty())
            SetCells(QStringLiteral("税率"), row, qTax);
    }
    qDirty = true;
    SumGridCol();
    // In QR code mode the same product may already be on another line, so rows are merged and the
    // editor reopens on the product name of the row mergeRows returns, ready for the next scan.
    // Otherwise the cursor moves on within the line.
    if (GetIsQRCode()) {
        const int r = mergeRows();
        Editors()->EditCell(GetColIdx(QStringLiteral("商品名称")), r, true);
    } else {
        MoveNextCol(2, 2);
    }
}

// Recomputes the payable amount and the percentage from the line total. With a total of 200 and a
// discount of 20, the payable amount becomes 180.00 and the percentage 90.00. A total of 0 shows
// 100 instead of dividing by zero.
void TFFOrderEntry::SumRowJe() {
    // After every line change, wherever the cursor is: the discount amount stays.
    const double total = Num(ASG_M->Cell(GetColIdx(QStringLiteral("金额")), ASG_M->FooterRow()));
    const double d = Num(AEDT_ZKJ->text());
    const double payable = core::RoundHalfAway(total - d, 2);
    AEDT_YF->setText(Money(payable));
    AEDT_ZKB->setText(total == 0 ? QStringLiteral("100") : Money(payable / total * 100));
}

// The percentage is the share still to be paid, not the part taken off: 90 on a total of 200 gives
// 180.00 payable and a discount of 20.00. A grid of two rows or fewer is left alone, so the typed
// text is not even reformatted.
void TFFOrderEntry::ZkbExit() {
    if (ASG_M->RowCount() <= 2)
        return;
    const double total = Num(ASG_M->Cell(GetColIdx(QStringLiteral("金额")), ASG_M->FooterRow()));
    // Rounding to 10 decimals removes binary noise from the product, so that Money's rounding to 2
    // decimals starts from the intended value.
    const double payable = core::RoundHalfAway(total * Num(AEDT_ZKB->text()) / 100, 10);
    AEDT_YF->setText(Money(payable));
    AEDT_ZKJ->setText(Money(total - payable));
    AEDT_ZKB->setText(Money(Num(AEDT_ZKB->text())));
}

// The counterpart of ZkbExit: here the amount is given and the percentage follows. A discount of
// 20 on a total of 200 gives 180.00 payable and 90.00 percent.
void TFFOrderEntry::ZkjExit() {
    if (ASG_M->RowCount() <= 2)
        return;
    const double total = Num(ASG_M->Cell(GetColIdx(QStringLiteral("金额")), ASG_M->FooterRow()));
    const double payable = core::RoundHalfAway(total - Num(AEDT_ZKJ->text()), 10);
    // A total of 0 has no ratio, so 100 is shown and the division is avoided.
    const double ratio = total == 0 ? 100 : core::RoundHalfAway(payable / total * 100, 10);
    AEDT_ZKB->setText(Money(ratio));
    AEDT_YF->setText(Money(payable));
    AEDT_ZKJ->setText(Money(Num(AEDT_ZKJ->text())));
}

// Reads the order named by qCID and shows it. Returns the raw reply, or empty text for an unsaved
// order or a failed call. The reply is returned whatever FillFromReply makes of it, so text in the
// result does not prove that an order was shown.
QString TFFOrderEntry::ReloadOrder() {
    const QString id = qCID.trimmed().isEmpty() ? QStringLiteral("0") : qCID.trimmed();
    if (id == QLatin1String("0"))
        return {};
    std::string text;
    // A failed call has shown the gateway's message; the screen keeps what it shows.
    if (!core::ReadOdreDataRow(id.toStdString(), text))
        return {};
    FillFromReply(Q(text));
    return Q(text);
}

// Replaces the header, lines and state on screen with the order in a service reply. Loading,
// saving, reversing an audit and converting all end up here, so a field added to the order has to
// be read here and written in BuildOrderPayload. Returns false if the reply holds no order or no
// line list.
bool TFFOrderEntry::FillFromReply(const QString& reply) {
    DropSources();
    const wire::ParseResult pr = wire::ParseLenient(reply.toStdString());
    // Unparsable text, a non-object and an empty object are all turned into a null value, so one
    // test below covers them.
    const Json o = pr.ok && pr.value.is_object() && !pr.value.empty() ? pr.value : Json();
    if (IsNull(o, true))
        return false;
    qCID = LineText(o, "o_ID");
    AEDT_DH->setText(LineText(o, "o_code"));
    AEDT_Supp->setText(LineText(o, "o_supp_nm"));
    SetSuppId(LineText(o, "o_supp_cd"));
    ADT_Yd->setDate(ReadDate(LineText(o, "o_yd_date")));
    const QDate dh = ReadDate(LineText(o, "o_dh_date"));
    ADT_Dh->setDate(dh);
    // The delivery date counts as set only if it is not before the order date. A missing one was
    // read as 1900-01-01, so the tick goes off and the handler in BuildHead disables the date box.
    ACHK_Dh->setChecked(dh >= ADT_Yd->date());
    AEDT_ZKB->setText(core::FloatToTextMax(2, Num(LineText(o, "o_disr"))));
    AEDT_ZKJ->setText(core::FloatToTextMax(2, Num(LineText(o, "o_disj"))));
    // The payable amount comes back in o_dism for sales but in o_amount for purchases, matching
    // what BuildOrderPayload sends.
    AEDT_YF->setText(core::FloatToTextMax(2, Num(LineText(o, sales_ ? "o_dism" : "o_amount"))));
    AEDT_DJ->setText(core::FloatToTextMax(2, Num(LineText(o, "o_deposit"))));
    core::ComboSelectValue(ACB_Depot, LineText(o, "o_depotCd"));
    core::ComboSelectValue(ACB_User, LineText(o, "o_StaffID"));
    // The account is stored as its value, a space and its name, so "3 现金" selects the entry with
    // value "3".
    core::ComboSelectValue(ACB_JSFS, LineText(o, "o_account").section(QLatin1Char(' '), 0, 0));
    SetNodeTxt(MMO_1, LineText(o, "o_node"));
    {
        // A ticked box means an ordinary order, an unticked one a return. Signals are blocked
        // while the box is set, and qIsIO is then derived from it directly, because BillType
        // depends on it.
        const QSignalBlocker b(ACHK_IsIO);
        ACHK_IsIO->setChecked(LineText(o, "o_recode") ==
                              (sales_ ? QLatin1String("10004") : QLatin1String("10001")));
        qIsIO = IsReturnSide(ACHK_IsIO);
    }
    // Kept only for ConvertClick, which passes it on as the deposit of the new document.
    qFABalance = Num(LineText(o, "FABalance"));
    qReCode = LineText(o, "o_recode");
    const Json sub = o.value("SubData", Json());
    // By this point the header fields have already been filled; only the lines and the state are
    // left as they were.
    if (!sub.is_array()) {
        IsNull(Json(), true);
        return false;
    }
    // BeginUpdate and EndUpdate must stay paired. There is no return between them, and a new early
    // exit would have to call EndUpdate.
    ASG_M->BeginUpdate();
    ClearGridRows();
    FillLines(sub, [this](int row, const Json& l) {
        auto set = [&](const char* f, const QString& v) { SetCells(QString::fromUtf8(f), row, v); };
        // Numbers count from 1 at the first data row, whatever grid row that is.
        ASG_M->SetCell(0, row, QString::number(row - FirstLine() + 1));
        set("操作", workspace::LineGrid::LinksHtml(false));
        set("商品名称", workspace::StoredLineName(l));
        set("规格型号", LineText(l, "c_spec"));
        set("生产日期", QString());
        set("保质期", LineText(l, "c_Shel"));
        set("仓库", LineText(l, "d_dname"));
        set("数量", core::FloatToTextMax(4, Num(LineText(l, "oe_SL"))));
        set("单位", LineText(l, "oe_Unit"));
        set("单价", core::FloatToTextMax(2, Num(LineText(l, "oe_DJ"))));
        set("金额", core::FloatToTextMax(2, Num(LineText(l, "oe_JE"))));
        set("税率", core::FloatToTextMaxBlank(2, Num(LineText(l, "oe_Taxrate"))));
        set("备注", LineText(l, "oe_Node"));
        set("isUnt", LineText(l, "c_isUnt"));
        set("isShel", LineText(l, "c_isShel"));
        set("isPrp", LineText(l, "c_isPrp"));
        set("isIMEI", LineText(l, "c_isIMEI"));
        set("序列号", QString());
        set("prpValues", LineText(l, "c_prpValues"));
        set("dDepot", LineText(l, "c_dDepot"));
        set("Units", LineText(l, "c_Units"));
        set("UnitsB", LineText(l, "c_UnitsB"));
        set("enUnt", LineText(l, "c_enUnt"));
        // A copy keeps no link to the lines it came from: no ids, no old values.
        set("ESl", qIsCopy ? QString() : core::FloatToTextMax(10, Num(LineText(l, "oe_ESl"))));
        set("OldSL", qIsCopy ? QString() : core::FloatToTextMax(4, Num(LineText(l, "oe_SL"))));
        set("OldCID", qIsCopy ? QString() : LineText(l, "c_ID"));
        set("OldDepotCd", qIsCopy ? QString() : LineText(l, "oe_depotCd"));
        set("O_ID", qIsCopy ? QString() : LineText(l, "oe_ID"));
        set("Sell_OID", QString());
        set("Sell_OEID", QString());
        set("LowPrice", LineText(l, "c_lowPrice"));
        set("del", QString());
        set("C_ID", LineText(l, "c_ID"));
    });
    ASG_M->EndUpdate();
    SumCol(QStringLiteral("金额"));
    const int amountCol = GetColIdx(QStringLiteral("金额"));
    // The total is rewritten in money format because other code reads this cell: the discount
    // methods calculate from it, and a purchase sends its text as o_dism.
    ASG_M->SetCell(amountCol, ASG_M->FooterRow(),
                   Money(Num(ASG_M->Cell(amountCol, ASG_M->FooterRow()))));
    AutoLastColWidth();
    UpdateGridHideCol();
    // With UserConfig.isAuditing on, an order can be converted only once it is audited; with it
    // off, an unaudited order can be converted too. The audited branch below shows the button
    // again.
    ATB_Convert->setVisible(!core::UserConfig.isAuditing);
    if (LineText(o, "o_auditing") == QLatin1String("1")) {
        // State, caption and Tag change together. AuditClick trusts the Tag, and the memo's
        // read-only setting below follows InputState.
        InputState = core::isAuditing;
        AGB_Auditing->setText(QStringLiteral("反审核"));
        AGB_Auditing->setProperty("Tag", 1);
        ATB_Convert->setVisible(true);
    } else {
        InputState = core::isEdit;
        AGB_Auditing->setText(QStringLiteral("审核"));
        AGB_Auditing->setProperty("Tag", 0);
    }
    UpdateZtAndClear(ACHK_IsIO);
    MMO_1->setReadOnly(InputState == core::isAuditing);
    AGB_Auditing->setEnabled(true);
    // Whatever was edited before has just been replaced by stored data, so there is nothing left
    // to warn about.
    qDirty = false;
    return true;
}

// Returns true when the line may be saved. Line amount and quantity are compared with the minimum
// price, so a price lowered through the amount is caught as well. Lines without a product and
// lines marked DEL are not checked.
bool TFFOrderEntry::CheckLowPrice(int r, int recode) {
    // Sales orders only, not their returns; a line without a price is refused like one below
    // the minimum, so an empty or zero price cannot slip past the check.
    if (recode != 10004 || GetCells(QStringLiteral("C_ID"), r).isEmpty() ||
        GetCells(QStringLiteral("del"), r) == QLatin1String("DEL"))
        return true;
    // A line with quantity 0 passes because CollectOrderRows leaves it out of the order anyway.
    const double qty = Num(GetCells(QStringLiteral("数量"), r));
    if (qty == 0)
        return true;
    const QString unit = core::DropSpecialChars(GetCells(QStringLiteral("单位"), r));
    // The minimum price is compared against the quantity converted by the unit's rate, so a line
    // sold in a larger unit is measured on the same footing as one in the base unit.
    const double baseQty = core::MulUnitRate(unit, GetCells(QStringLiteral("Units"), r), qty);
    if (!BelowLowPrice(Num(GetCells(QStringLiteral("LowPrice"), r)),
                       Num(GetCells(QStringLiteral("金额"), r)), baseQty, true))
        return true;
    core::ShowInfoMess(this, QStringLiteral("第") + QString::number(r) + QStringLiteral("行“") +
                                 GetCells(QStringLiteral("商品名称"), r) +
                                 QStringLiteral("”单价低于限定最低销售单价，不能继续保存！！"));
    return false;
}

// Turns the grid lines into the rows of the payload, plus a goods summary and a depot list for the
// header. `out` is usable only when the result is true. False means the user has been told why, or
// has chosen not to go on.
bool TFFOrderEntry::CollectOrderRows(OrderRows& out, int recode) {
    out = OrderRows();
    QStringList incomplete, names, depots;
    const QStringList required = {QStringLiteral("商品名称"), QStringLiteral("单位"),
                                  QStringLiteral("数量"),     QStringLiteral("单价"),
                                  QStringLiteral("C_ID"),     QStringLiteral("金额")};
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        // Runs before the completeness test, so one line under the minimum price stops the whole
        // save instead of being skipped as incomplete.
        if (!CheckLowPrice(r, recode))
            return false;
        const QString depotName = GetCells(QStringLiteral("仓库"), r);
        // The grid holds the depot's name, and its code is looked up in the header's depot list. A
        // name without a positive code makes the line incomplete.
        const qint64 depotCd = Int(core::ComboValueOfText(ACB_Depot, depotName));
        bool complete = depotCd > 0;
        for (const QString& f : required)
            complete = complete && !GetCells(f, r).isEmpty();
        if (!complete) {
            // A line with a product name but missing data is reported to the user. One without a
            // name counts as blank and is skipped silently.
            if (!GetCells(QStringLiteral("商品名称"), r).isEmpty())
                incomplete << QString::number(r);
            continue;
        }
        const double qty = Num(GetCells(QStringLiteral("数量"), r));
        // A quantity of 0 drops the line without a message, even if all its cells are filled.
        if (qty == 0)
            continue;
        auto s = [&](const char* f) { return GetCells(QString::fromUtf8(f), r).toStdString(); };
        const QString units = GetCells(QStringLiteral("Units"), r);
        const QString unit = core::DropSpecialChars(GetCells(QStringLiteral("单位"), r));
        const QString del = GetCells(QStringLiteral("del"), r);
        const QString toId = GetCells(QStringLiteral("Sell_OEID"), r);
        Json o = Json::object();
        o["oe_CmmdtID"] = Int(GetCells(QStringLiteral("C_ID"), r));
        o["oe_depotCd"] = depotCd;
        o["oe_Unit"] = unit.toStdString();
        o["oe_Units"] = units.toStdString();
        o["oe_SL"] = qty;
        // The base quantity and base unit are sent beside the entered ones, so 数量 and 单位 stay as
        // the user typed them.
        o["oe_BSL"] = core::MulUnitRate(unit, units, qty);
        o["oe_BUnit"] = core::GetBaseUnit(units).toStdString();
        o["oe_DJ"] = Num(GetCells(QStringLiteral("单价"), r));
        o["oe_JE"] = Num(GetCells(QStringLiteral("金额"), r));
        o["oe_Taxrate"] = Num(GetCells(QStringLiteral("税率"), r));
        o["oe_Node"] = s("备注");
        o["oe_ID"] = Int(GetCells(QStringLiteral("O_ID"), r));
        // A deleted line is still sent, with its id and the DEL mark, so that the service is told
        // about the deletion.
        o["oe_IsDell"] = del.toStdString();
        o["oe_recode"] = recode;
        o["oe_ESl"] = Num(GetCells(QStringLiteral("ESl"), r));
        o["oe_OldSL"] = Num(GetCells(QStringLiteral("OldSL"), r));
        o["oe_OldCID"] = Int(GetCells(QStringLiteral("OldCID"), r));
        o["oe_OldDepotCd"] = Int(GetCells(QStringLiteral("OldDepotCd"), r));
        // The source lines travel with the line itself, so deleting other lines moves nothing.
        o["oe_ToID"] = toId.toStdString();
        // 10004 is the sales order code from BillType. It is set only when the line names a source
        // line, otherwise the type stays empty.
        o["oe_ToType"] = toId.isEmpty() ? "" : "10004";
        out.rows.push_back(std::move(o));
        // Deleted lines are left out of the summary. An order whose lines are all marked DEL
        // therefore ends with no names and is refused below.
        if (del != QLatin1String("DEL"))
            names << GetCells(QStringLiteral("商品名称"), r);
        if (!depots.contains(depotName))
            depots << depotName;
    }
    // Asked once, after all lines have been looked at, so that the message can list every
    // incomplete row number together.
    if (!incomplete.isEmpty() &&
        !core::ShowAskMess(this, QStringLiteral("第<b><font color=red>") +
                                     incomplete.join(QLatin1Char(',')) +
                                     QStringLiteral("</font></b>行信息不完整不能保存，"
                                                    "还继续保存其他行吗？")))
        return false;
    if (names.isEmpty()) {
        core::ShowInfoMess(this, QStringLiteral("一行有效数据都没有录入，保存不了啊！！"));
        return false;
    }
    out.goods = GoodsSummary(names);
    // The list starts and ends with a comma, so each name has one on both sides: "A" and "B" give
    // ",A,B,".
    out.depots = QLatin1Char(',') + depots.join(QLatin1Char(',')) + QLatin1Char(',');
    return true;
}

// Checks the input and builds the JSON that saving, reversing an audit and converting share. The
// core::Check... helpers used here return true when something is wrong, so a true result ends the
// method. `payload` is written only after all checks have passed.
bool TFFOrderEntry::BuildOrderPayload(bool isAudit, Json& payload) {
    // A name that was typed but never picked from the list has no id. Clearing it makes the check
    // for an empty box below refuse the order.
    if (Int(SuppId()) == 0)
        AEDT_Supp->clear();
    if (core::CheckEditInput(this, AEDT_Supp))
        return false;
    if (sales_) {
        // A deposit other than "0" needs one of the accounts.
        if (AEDT_DJ->text() != QLatin1String("0") && core::CheckComboInput(this, ACB_JSFS))
            return false;
    } else {
        // The two dates are compared only when a delivery date is ticked; otherwise the date box
        // holds no meaningful value.
        if (ACHK_Dh->isChecked() && core::CheckDateRange(this, ADT_Yd, ADT_Dh))
            return false;
        if (core::CheckUnitInput(this, AEDT_DJ, ACB_JSFS))
            return false;
        // A person in charge is required: an empty or typed name is not one of the list.
        if (core::CheckComboInput(this, ACB_User))
            return false;
        // The deposit may equal the payable amount but not exceed it: 180 on 180 passes, 181 is
        // refused. Sales have the same rule, tested after the lines have been collected.
        if (Num(AEDT_DJ->text()) > Num(AEDT_YF->text())) {
            core::ShowInfoMess(this, QStringLiteral("定金不可以大于应付款哦！！"));
            SetFocusTo(AEDT_DJ);
            return false;
        }
    }
    OrderRows rows;
    if (!CollectOrderRows(rows, BillType()))
        return false;
    if (sales_ && Num(AEDT_DJ->text()) > Num(AEDT_YF->text())) {
        core::ShowInfoMess(this, QStringLiteral("定金不可以大于应收款哦！！"));
        SetFocusTo(AEDT_DJ);
        return false;
    }
    if (rows.rows.empty()) {
        core::ShowInfoMess(this, sales_ ? QStringLiteral("要有订单货品哦！")
                                        : QStringLiteral("要有订单货品才算订单哦！"));
        return false;
    }
    // Value and name are joined by a space, the form FillFromReply splits again. The trim leaves
    // an empty string when no account is chosen.
    const QString account =
        (core::ComboSelValue(ACB_JSFS) + QLatin1Char(' ') + core::ComboSelText(ACB_JSFS)).trimmed();
    Json head = Json::object();
    // JSON types differ by kind: o_ID goes out as text for sales and as a number for purchases,
    // and o_StaffID the other way round. Keep this when changing either branch.
    if (sales_)
        head["o_ID"] = QString::number(Int(qCID)).toStdString();
    else
        head["o_ID"] = Int(qCID);
    head["o_code"] = AEDT_DH->text().toStdString();
    head["o_recode"] = std::to_string(BillType());
    head["o_supp_cd"] = Int(SuppId());
    head["o_supp_nm"] = core::DropSpecialChars(AEDT_Supp->text()).toStdString();
    if (sales_)
        head["o_StaffID"] = Int(core::ComboSelValue(ACB_User));
    else
        head["o_StaffID"] = core::ComboSelValue(ACB_User).toStdString();
    head["o_yd_date"] = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    // Without the tick the date is sent as empty text, not as the date still standing in the box.
    head["o_dh_date"] = ACHK_Dh->isChecked()
                            ? ADT_Dh->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()
                            : std::string();
    head["o_isimport"] = qIsIO ? "1" : "0";
    head["o_cmmdt"] = rows.goods.toStdString();
    // o_dism means different things: for sales the amount after discount, for purchases the line
    // total before it. With a total of 200 and a discount of 20, sales send 180 here; purchases
    // send 200, and 180 as o_amount.
    head["o_dism"] =
        sales_ ? AEDT_YF->text().toStdString()
               : ASG_M->Cell(GetColIdx(QStringLiteral("金额")), ASG_M->FooterRow()).toStdString();
    head["o_disr"] = AEDT_ZKB->text().toStdString();
    head["o_disj"] = AEDT_ZKJ->text().toStdString();
    if (!sales_)
        head["o_amount"] = AEDT_YF->text().toStdString();
    head["o_node"] = core::DropSpecialChars(GetNodeTxt(MMO_1)).toStdString();
    head["o_deposit"] = AEDT_DJ->text().toStdString();
    head["o_account"] = account.toStdString();
    head["o_depotCd"] = core::ComboSelValue(ACB_Depot).toStdString();
    head["o_depotNm"] = rows.depots.toStdString();
    head["o_auditing"] = isAudit ? 1 : 0;
    payload = wire::ParseLenient("{MainData:{},SubData:{}}").value;
    for (auto it = head.begin(); it != head.end(); ++it)
        payload["MainData"][it.key()] = it.value();
    payload["SubData"] = rows.rows;
    // The audit flag goes out twice, as 0 or 1 in the header and as a boolean beside it.
    payload["IsAuditing"] = isAudit;
    return true;
}

// Saves the order and returns true on success. With andNew or isAudit the screen then moves on to
// a blank order; otherwise it shows the saved order again from the reply.
bool TFFOrderEntry::SaveOrder(bool andNew, bool isAudit) {
    QPushButton* bt = andNew ? AGB_OkAndNew : AGB_Ok;
    // F11 and F12 call this method without going through the button, so the button's disabled
    // state has to be honoured here.
    if (!isAudit && !bt->isEnabled())
        return false;
    // An open cell editor is closed first so that its value reaches the grid, and the totals are
    // then recomputed. The payload reads both, so neither step can move below it.
    EndGridEdit();
    SumGridCol();
    Json payload;
    if (!BuildOrderPayload(isAudit, payload))
        return false;
    const QString cpt = isAudit ? QString() : SaveBtn(bt);
    std::string text;
    const bool ok = core::SaveOdreAllData(wire::DumpCompact(payload), text);
    // The button is restored before the result is tested, so a failed save does not leave it in
    // its busy state.
    if (!isAudit)
        HfSaveBtn(bt, cpt);
    if (!ok)
        return false;
    if (andNew || isAudit) {
        // qCID goes back to "0" before the screen is cleared, so the next save creates a new order
        // instead of overwriting this one.
        qCID = QStringLiteral("0");
        DropSources();
        setDh();
        CleaAll();
        SetTipText(QStringLiteral("保存成功，请继续录入下张单据..."), true);
    } else {
        // A saved copy is an ordinary order from now on. If the flag stayed set, FillFromReply
        // would blank the new line ids and the next save would send lines without them.
        qIsCopy = false;
        FillFromReply(Q(text));
        UpdateZtAndClear(ACHK_IsIO);
        SetTipText(QStringLiteral("保存成功，您可继续修改本单据..."), true);
    }
    ATB_Log->setEnabled(Int(qCID) > 0);
    return true;
}

// The question uses the button's caption, so it names the action that Tag selects. An audit saves
// the current input in the same call and leaves a blank order on screen; a reversal stays on this
// order and loads it again for editing.
void TFFOrderEntry::AuditClick() {
    if (!core::ShowAskMess(this, QStringLiteral("确定要") + AGB_Auditing->text() +
                                     QStringLiteral("本单据吗？")))
        return;
    if (AGB_Auditing->property("Tag").toInt() == 0) {
        SaveOrder(false, true);
        return;
    }
    Json payload;
    // Built with the audit flag off, since the order is to be unaudited afterwards.
    if (!BuildOrderPayload(false, payload))
        return;
    std::string text;
    if (!core::UnAuditOdre(wire::DumpCompact(payload), text))
        return;
    qIsCopy = false;
    FillFromReply(Q(text));
    SetTipText(QStringLiteral("反审核成功，请可以再次修改单据..."), true);
}

// Hands the order over to the stock-out screen for sales or the stock-in screen for purchases. The
// order is read again first, so that the new document starts from stored data and not from what
// the screen happened to show.
void TFFOrderEntry::ConvertClick() {
    ATB_Convert->setEnabled(false);
    // Re-enables the button on every way out, including the many early returns. It is disabled
    // meanwhile so that a second click cannot start another conversion.
    struct Enable {
        QToolButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{ATB_Convert};
    if (qCID.trimmed().isEmpty() || qCID.trimmed() == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("单据没有保存，请保存后重新操作！"));
        return;
    }
    // The fresh read below overwrites the screen, so unsaved edits would be lost without this
    // question.
    if (!AskDropEdits())
        return;
    DropSources();
    std::string text;
    // An unreachable service leaves the order on screen; the gateway has said why.
    if (!core::ReadOdreDataRow(qCID.trimmed().toStdString(), text))
        return;
    const Json o = wire::ParseLenient(text).value;
    if (!o.is_object() || o.empty()) {
        IsNull(Json(), true);
        core::ShowInfoMess(this, QStringLiteral("订单已可能已被删除，请刷新后重试！"));
        return;
    }
    // A finished order is refused before the screen is touched.
    if (LineText(o, "o_IsEnd") == QLatin1String("1")) {
        core::ShowInfoMess(this, QStringLiteral("订单已完成,不能再转换啦！"));
        return;
    }
    FillFromReply(Q(text));
    // Reads the screen that FillFromReply has just filled, so the usual checks for saving apply to
    // a conversion too.
    Json payload;
    if (!BuildOrderPayload(false, payload))
        return;
    const Json rows = GetGridDataToJSON(BillType());
    if (!payload.is_object() || !payload.contains("MainData")) {
        core::ShowInfoMess(this, sales_ ? QStringLiteral("订单数据有误，请刷新后重试！")
                                        : QStringLiteral("订单数据有误，请检查！"));
        return;
    }
    if (!rows.is_array() || rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("订单数据有误，请刷新后重试!"));
        return;
    }
    // The order's own rows are replaced by those from GetGridDataToJSON, and the deposit by the
    // balance that came with the order, so the new document does not start from the original
    // deposit amount.
    payload["SubData"] = rows;
    payload["MainData"]["o_deposit"] = qFABalance;
    core::SessionHost().OpenMenuItem(
        sales_ ? core::mtStrgWn : core::mtStrgUp,
        QStringLiteral("{ID:0,type:\"") +
            (sales_ ? QStringLiteral("OdresToStrgWn") : QStringLiteral("OdresToStrgUp")) +
            QStringLiteral("\",Data:") + Q(wire::DumpCompact(payload)) + QLatin1Char('}'));
}

// Prints the stored order's heading, amounts and lines. An order without an id is refused.
void TFFOrderEntry::PrintOrder(bool isPreview) {
    if (qCID.trimmed().isEmpty() || qCID.trimmed() == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("保存单据后才可以进行打印！"));
        return;
    }
    // Starts from an empty object so that no values from an earlier print remain.
    PrmHFData() = Json::object();
    // Each order prints with its own template and title.
    const QString templ = sales_ ? QStringLiteral("销售订单") : QStringLiteral("进货订单");
    AddFileToPrint(templ, templ);
    AddPrm(QStringLiteral("空行"), QStringLiteral("是"));
    AddPrm(QStringLiteral("单号"), QStringLiteral("单号：") + AEDT_DH->text());
    // Empty values are left out altogether, so an unticked delivery date leaves no entry in the
    // print data.
    auto recs = [](std::initializer_list<std::pair<const char*, QString>> pairs) {
        Json o = Json::object();
        for (const auto& [k, v] : pairs)
            if (!v.isEmpty())
                o[k] = v.toStdString();
        return o;
    };
    AddPrm(QStringLiteral("上左"), recs({{sales_ ? "客户" : "供应商", AEDT_Supp->text()},
                                         {"经手人", ACB_User->currentText()}}));
    AddPrm(QStringLiteral("上右"),
           recs({{"订货日期", ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd"))},
                 {sales_ ? "发货日期" : "交货日期",
                  ACHK_Dh->isChecked() ? ADT_Dh->date().toString(QStringLiteral("yyyy-MM-dd"))
                                       : QString()}}));
    AddPrm(QStringLiteral("下一"), recs({{"备注", GetNodeTxt(MMO_1)}}));
    AddPrm(QStringLiteral("下二"), recs({{"折扣", AEDT_ZKJ->text()},
                                         {sales_ ? "应收" : "应付", AEDT_YF->text()},
                                         {sales_ ? "定金" : "预付款", AEDT_DJ->text()},
                                         {"账户", ACB_JSFS->currentText()}}));
    AddGridRowToPrint(1, ASG_M->RowCount() - 1, GetColIdx(QStringLiteral("O_ID")));
    workspace::PrintGrid(ASG_M, dataCol_H, PrmHFData(), isPreview, this);
}

// F1 to F6 jump to fixed fields, F11 and F12 save, and Enter walks through the inputs. A key
// handled here returns true and never reaches the widget; everything else goes on to the base
// class.
bool TFFOrderEntry::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(ev)->key();
        QWidget* to = nullptr;
        switch (key) {
        case Qt::Key_F1:
            to = AEDT_Supp;
            break;
        case Qt::Key_F2:
            to = MMO_1;
            break;
        case Qt::Key_F3:
            to = AEDT_ZKB;
            break;
        case Qt::Key_F4:
            to = AEDT_ZKJ;
            break;
        case Qt::Key_F5:
            to = AEDT_DJ;
            break;
        case Qt::Key_F6:
            to = ACB_JSFS;
            break;
        case Qt::Key_F11:
            // The key counts as handled even if the save is refused, so the widget does not act on
            // it as well.
            SaveOrder(true, false);
            return true;
        case Qt::Key_F12:
            SaveOrder(false, false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter skips the delivery date when it is disabled. On the account list it moves on
            // only once an account is chosen; otherwise the key goes to the base class.
            if (obj == ADT_Yd)
                to = ADT_Dh->isEnabled() ? static_cast<QWidget*>(ADT_Dh) : ACB_User;
            else if (obj == ADT_Dh)
                to = ACB_User;
            else if (obj == AEDT_ZKB || obj == AEDT_ZKJ || obj == AEDT_YF)
                to = AEDT_DJ;
            else if (obj == AEDT_DJ)
                to = ACB_JSFS;
            else if (obj == ACB_JSFS && ACB_JSFS->currentIndex() >= 0)
                to = AGB_OkAndNew;
            break;
        default:
            break;
        }
        // The widget does not see the Enter key itself, so for the discount boxes it is the loss
        // of focus that triggers editingFinished and the recalculation.
        if (to) {
            SetFocusTo(to);
            return true;
        }
    }
    return TFFBaseGridInput::eventFilter(obj, ev);
}

} // namespace trade
