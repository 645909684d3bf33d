#include "TFFOdres.h"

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

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
QString Member(const Json& o, const char* key) {
    if (!o.is_object() || !o.contains(key))
        return {};
    return Q(wire::ValueText(o[key]));
}
double Num(const QString& s) {
    return core::TextToDouble(s);
}
qint64 Int(const QString& s) {
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    return ok ? v : qint64(Num(s));
}
// Money fields: exactly 2 decimals, "0" for zero.
QString Money(double v) {
    return core::RoundHalfAway(v, 2) == 0 ? QStringLiteral("0") : core::FloatToTextFixed(2, v);
}
QDate ReadDate(const QString& s) {
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d : QDate(1900, 1, 1);
}

} // namespace

QString GoodsSummary(const QStringList& names) {
    const QString all = names.join(QLatin1Char(','));
    return all.left(12) + QStringLiteral("...") + QString::number(names.size()) +
           QStringLiteral("项");
}

TFFOdres::TFFOdres(QWidget* parent) : TFFBaseGridInput(parent) {
    setObjectName(QStringLiteral("TFFOdres"));
    BuildHead();
}

void TFFOdres::BuildHead() {
    CAL_4->setText(QStringLiteral("进货订单"));
    auto tool = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(APNL_tip14);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        static_cast<QHBoxLayout*>(APNL_tip14->layout())->insertWidget(0, b);
        return b;
    };
    ATB_ToStrgUp = tool("ATB_ToStrgUp", QStringLiteral("转入库单"));
    ATB_NewCmmdt = tool("ATB_NewCmmdt", QStringLiteral("新增商品"));
    ATB_New = tool("ATB_New", QStringLiteral("新建订单"));

    ACHK_IsIO = new QCheckBox(QStringLiteral("进货"), APNL_1);
    ACHK_IsIO->setObjectName(QStringLiteral("ACHK_IsIO"));
    ACHK_IsIO->setChecked(true);
    ACHK_IsIO->setProperty("onText", QStringLiteral("进货"));
    ACHK_IsIO->setProperty("offText", QStringLiteral("退货"));
    APNL_1->layout()->addWidget(ACHK_IsIO);

    auto* top = static_cast<QHBoxLayout*>(APNL_Top->layout());
    int at = 0;
    auto label = [&](const QString& text, QWidget* w) {
        auto* l = new QLabel(text, APNL_Top);
        l->setBuddy(w);
        w->setProperty("labelText", QString(text).remove(QStringLiteral("：")));
        top->insertWidget(at++, l);
        top->insertWidget(at++, w);
    };
    AEDT_Supp = new QLineEdit(APNL_Top);
    AEDT_Supp->setObjectName(QStringLiteral("AEDT_Supp"));
    AEDT_Supp->setPlaceholderText(QStringLiteral("编号/拼音缩写"));
    label(QStringLiteral("供应商："), AEDT_Supp);
    AMB_Supp = new QToolButton(APNL_Top);
    AMB_Supp->setObjectName(QStringLiteral("AMB_Supp"));
    AMB_Supp->setToolTip(QStringLiteral("选择供应商"));
    AMB_Supp->setText(QStringLiteral("…"));
    top->insertWidget(at++, AMB_Supp);
    AMB_1 = new QToolButton(APNL_Top);
    AMB_1->setObjectName(QStringLiteral("AMB_1"));
    AMB_1->setText(QStringLiteral("+"));
    top->insertWidget(at++, AMB_1);
    ADT_Yd = new QDateEdit(APNL_Top);
    ADT_Yd->setObjectName(QStringLiteral("ADT_Yd"));
    ADT_Yd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ADT_Yd->setCalendarPopup(true);
    label(QStringLiteral("订货日期："), ADT_Yd);
    ACHK_Dh = new QCheckBox(APNL_Top);
    ACHK_Dh->setObjectName(QStringLiteral("ACHK_Dh"));
    top->insertWidget(at++, ACHK_Dh);
    ADT_Dh = new QDateEdit(APNL_Top);
    ADT_Dh->setObjectName(QStringLiteral("ADT_Dh"));
    ADT_Dh->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ADT_Dh->setCalendarPopup(true);
    label(QStringLiteral("交货日期："), ADT_Dh);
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
    auto money = [&](const char* name, const QString& text, const QString& def) {
        auto* e = new QLineEdit(def, bottom);
        e->setObjectName(QLatin1String(name));
        e->setMaximumWidth(90);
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
    AEDT_ZKJ->setProperty("labelText", QStringLiteral("折扣额"));
    AEDT_YF = money("AEDT_YF", QStringLiteral("应付"), QStringLiteral("0"));
    AEDT_DJ = money("AEDT_DJ", QStringLiteral("预付款"), QStringLiteral("0"));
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
    AMB_3 = new QToolButton(bottom);
    AMB_3->setObjectName(QStringLiteral("AMB_3"));
    AMB_3->setToolTip(QStringLiteral("表格核算方式说明"));
    AMB_3->setText(QStringLiteral("?"));
    bl->addWidget(AMB_3);
    static_cast<QHBoxLayout*>(APNL_Bttm->layout())->insertWidget(0, MMO_1, 1);
    AGB_Auditing = new QPushButton(QStringLiteral("审核"), APNL_BttmL2);
    AGB_Auditing->setObjectName(QStringLiteral("AGB_Auditing"));
    AGB_Auditing->setProperty("Tag", 0);
    APNL_BttmL2->layout()->addWidget(AGB_Auditing);
    BindMemo(MMO_1);
    BindPartnerEdit(AEDT_Supp);
    for (QWidget* w : {static_cast<QWidget*>(AEDT_ZKB), static_cast<QWidget*>(AEDT_ZKJ),
                       static_cast<QWidget*>(AEDT_YF), static_cast<QWidget*>(AEDT_DJ),
                       static_cast<QWidget*>(MMO_1), static_cast<QWidget*>(ADT_Yd),
                       static_cast<QWidget*>(ADT_Dh), static_cast<QWidget*>(ACB_JSFS)})
        w->installEventFilter(this);
    ASG_M->installEventFilter(this);

    connect(AEDT_ZKB, &QLineEdit::editingFinished, this, &TFFOdres::ZkbExit);
    connect(AEDT_ZKJ, &QLineEdit::editingFinished, this, &TFFOdres::ZkjExit);
    connect(AEDT_Supp, &QLineEdit::textEdited, this, [this] { qDirty = true; });
    connect(Editors(), &platform::GridEditors::editDone, this, [this] { qDirty = true; });
    connect(ACHK_IsIO, &QCheckBox::clicked, this, [this] {
        IsIOStateChanged(ACHK_IsIO);
        OdreData = Json();
    });
    connect(AGB_Ok, &QPushButton::clicked, this, [this] { SaveOrder(false, false); });
    connect(AGB_OkAndNew, &QPushButton::clicked, this, [this] { SaveOrder(true, false); });
    connect(AGB_Auditing, &QPushButton::clicked, this, &TFFOdres::AuditClick);
    connect(ATB_ToStrgUp, &QToolButton::clicked, this, &TFFOdres::ToStrgUpClick);
    connect(ATB_New, &QToolButton::clicked, this, [this] {
        if (NewAndClear())
            OdreData = Json();
    });
    connect(ATB_NewCmmdt, &QToolButton::clicked, this, [this] {
        ClearTipData(core::ttCmmdt);
        core::SessionHost().OpenMenuItem(core::mtCmmdtEdit, QString());
    });
    connect(ATB_Ls, &QToolButton::clicked, this,
            [] { core::SessionHost().OpenMenuItem(core::mtOdreList, QString()); });
    connect(ATB_1, &QToolButton::clicked, this, [this] { PrintOrder(false); });
    if (QAction* a = APM_PL->findChild<QAction*>(QStringLiteral("miPreview")))
        connect(a, &QAction::triggered, this, [this] { PrintOrder(true); });
    connect(AMB_Supp, &QToolButton::clicked, this, [this] { selSupp(AEDT_Supp); });
    connect(AMB_1, &QToolButton::clicked, this, [this] {
        if (masterdata::NewCustDlg(this, core::atSupp))
            ClearTipData(core::ttSupp);
    });
    connect(AMB_2, &QToolButton::clicked, this, [this] {
        if (masterdata::ShowBasicinDlg(this, QStringLiteral("结算账户"))) {
            const QString v = core::ComboSelValue(ACB_JSFS);
            SetACC(ACB_JSFS);
            ACB_JSFS->setCurrentIndex(-1);
            core::ComboSelectValue(ACB_JSFS, v);
        }
    });
    connect(AMB_3, &QToolButton::clicked, this,
            [this] { core::ShowHelpBlank(this, QStringLiteral("10001")); });
    connect(AMB_MRefresh, &QToolButton::clicked, this, [this] {
        if (qCID.trimmed() != QLatin1String("0") && !qCID.trimmed().isEmpty())
            ReloadOrder();
    });
}

void TFFOdres::BuildColumns() {
    Json cols = Json::array();
    auto add = [&cols](const QString& field, const QString& title, int w, bool hide = false,
                       const char* align = "center") {
        cols.push_back({{"field", field.toStdString()},
                        {"title", title.toStdString()},
                        {"width", w},
                        {"ishide", hide},
                        {"align", align}});
    };
    add(QStringLiteral("A"), QStringLiteral("序"), 30);
    add(QStringLiteral("操作"), QStringLiteral("操作"), 60);
    add(QStringLiteral("商品名称"), QStringLiteral("商品名称"), 300, false, "left");
    add(QStringLiteral("规格型号"), QStringLiteral("规格型号"), 80, false, "left");
    add(QStringLiteral("仓库"), QStringLiteral("仓库"), 120);
    add(QStringLiteral("数量"), QStringLiteral("数量"), 80, false, "right");
    add(QStringLiteral("单位"), QStringLiteral("单位"), 45);
    add(QStringLiteral("单价"), QStringLiteral("单价"), 80, false, "right");
    add(QStringLiteral("金额"), QStringLiteral("金额"), 80, false, "right");
    add(QStringLiteral("税率"), QStringLiteral("税率(%)"), 75, false, "right");
    add(QStringLiteral("备注"), QStringLiteral("备注"), 400, false, "left");
    add(QStringLiteral("生产日期"), QStringLiteral("生产日期"), 80, true);
    add(QStringLiteral("保质期"), QStringLiteral("保质期(天)"), 90, true);
    for (const char* f : {"isUnt", "isShel", "isPrp", "isIMEI", "序列号"})
        add(QString::fromUtf8(f), QString::fromUtf8(f), 10, true);
    add(QStringLiteral("属性"), QStringLiteral("属性"), 50, true);
    for (const char* f : {"prpValues", "Sell_OID", "Sell_OEID", "dDepot", "Units", "UnitsB",
                          "enUnt", "del", "ESl", "OldSL", "OldCID", "OldDepotCd", "O_ID", "C_ID"})
        add(QString::fromUtf8(f), QString::fromUtf8(f), 10, true);
    add(QStringLiteral("B"), QString(), 10);
    dataCol_H = Json{{"ColH", cols}};
}

void TFFOdres::ACreate(const QString& sJson) {
    TFFBaseGridInput::ACreate(sJson);
    SetModeEmptyText(MMO_1);
    ADT_Yd->setDate(QDate::currentDate());
    ADT_Dh->setDate(QDate::currentDate());
    ACHK_Dh->setChecked(false);
    core::SetDateEditChecked(ADT_Dh, false);
    ADT_Dh->setEnabled(false);
    BuildColumns();
    SetGridHeadCpt_N();
    readDepot(ACB_Depot);
    SetACC(ACB_JSFS);
    // No account until one is chosen: a deposit then asks for one.
    ACB_JSFS->setCurrentIndex(-1);
    SetUser(ACB_User);
    ATB_ToStrgUp->setVisible(false);
    InputState = core::isInsert;
    UpdateZtAndClear(ACHK_IsIO);
    qDirty = false;
    AReadData(sJson);
}

bool TFFOdres::AskDropEdits() {
    // A document with unsaved edits is replaced only when the user agrees.
    if (!qDirty)
        return true;
    return core::ShowAskMess(this, QStringLiteral("确认要放弃本次修改，新建一张空白订单吗？"));
}

void TFFOdres::AReadData(const QString& sJson) {
    if (sJson.trimmed().isEmpty()) {
        ATB_Log->setEnabled(false);
        return;
    }
    const Json p = wire::ParseLenient(sJson.toStdString()).value;
    if (!p.is_object())
        return;
    if (!AskDropEdits())
        return;
    qCID = Member(p, "ID");
    if (qCID.isEmpty())
        qCID = QStringLiteral("0");
    ATB_Log->setEnabled(Int(qCID) > 0);
    qIsCopy = false;
    const QString type = Member(p, "type");
    if (type == QLatin1String("edt")) {
        ReloadOrder();
        ATB_ToStrgUp->setVisible(true);
    } else if (type == QLatin1String("cp")) {
        qIsCopy = true;
        ReloadOrder();
        InputState = core::isInsert;
        UpdateZtAndClear(ACHK_IsIO);
        qCID = QStringLiteral("0");
        AGB_Auditing->setText(QStringLiteral("审核"));
        AGB_Auditing->setProperty("Tag", 0);
        ATB_ToStrgUp->setVisible(false);
        ATB_Log->setEnabled(false);
    } else {
        if (type == QLatin1String("sell"))
            PrefillSell(p.value("Data", Json()));
        else if (type == QLatin1String("auto"))
            PrefillAuto(p.value("Data", Json()));
        InputState = core::isInsert;
        UpdateZtAndClear(ACHK_IsIO);
    }
    qDirty = false;
}

bool TFFOdres::AClose() {
    TFFBaseGridInput::AClose();
    return true;
}

void TFFOdres::CleaAll() {
    SetGridHeadCpt_N();
    MMO_1->setReadOnly(false);
    InputState = core::isInsert;
    UpdateZtAndClear(ACHK_IsIO);
    ATB_ToStrgUp->setVisible(false);
    AEDT_ZKB->setText(QStringLiteral("100"));
    AEDT_ZKJ->setText(QStringLiteral("0"));
    AEDT_YF->setText(QStringLiteral("0"));
    AEDT_DJ->setText(QStringLiteral("0"));
    AGB_Auditing->setText(QStringLiteral("审核"));
    AGB_Auditing->setProperty("Tag", 0);
    qFABalance = 0;
    qDirty = false;
    if (isVisible())
        SetFocusTo(AEDT_Supp);
}

void TFFOdres::setDh() {
    TFFBaseGridInput::setDh();
    RequestNewNo([](core::TSecondEvent done) {
        const Json req = {{"tblID", "1007"}, {"FidName", "o_code"}, {"OnIdx", "10001"}};
        return core::CallServiceAsync("public_model/getNewPBHR", wire::DumpCompact(req),
                                      std::move(done));
    });
}

QString TFFOdres::SuppId() const {
    return AEDT_Supp->property("Tag").toString();
}

void TFFOdres::SetSuppId(const QString& id) {
    AEDT_Supp->setProperty("Tag", QString::number(Int(id)));
}

void TFFOdres::TipEReturn(const QString& sVal) {
    if (!sVal.isEmpty()) {
        std::string text;
        if (core::LookupCust(sVal.toStdString(), text)) {
            const Json c = wire::ParseLenient(text).value;
            const Json& cust = c.is_array() && !c.empty() ? c[0] : c;
            if (cust.is_object() && !cust.empty()) {
                const QString tax = core::FormatCellText(Member(cust, "s_Taxrate"));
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

void TFFOdres::TipGReturn(const QString& sVal) {
    const int row = ASG_M->CurrentRow();
    if (!ASG_M->IsDataRow(row))
        return;
    if (!TipDataToGrid(sVal, SuppId(), ACB_Depot))
        return;
    qDirty = true;
    SumGridCol();
    if (GetIsQRCode()) {
        const int r = mergeRows();
        Editors()->EditCell(GetColIdx(QStringLiteral("商品名称")), r, true);
    } else {
        MoveNextCol(2, 2);
    }
}

void TFFOdres::SumRowJe() {
    // After every line change, wherever the cursor is: the discount amount stays.
    const double total = Num(ASG_M->Cell(GetColIdx(QStringLiteral("金额")), ASG_M->FooterRow()));
    const double d = Num(AEDT_ZKJ->text());
    const double payable = core::RoundHalfAway(total - d, 2);
    AEDT_YF->setText(Money(payable));
    AEDT_ZKB->setText(total == 0 ? QStringLiteral("100") : Money(payable / total * 100));
}

void TFFOdres::ZkbExit() {
    if (ASG_M->RowCount() <= 2)
        return;
    const double total = Num(ASG_M->Cell(GetColIdx(QStringLiteral("金额")), ASG_M->FooterRow()));
    const double payable = core::RoundHalfAway(total * Num(AEDT_ZKB->text()) / 100, 10);
    AEDT_YF->setText(Money(payable));
    AEDT_ZKJ->setText(Money(total - payable));
    AEDT_ZKB->setText(Money(Num(AEDT_ZKB->text())));
}

void TFFOdres::ZkjExit() {
    if (ASG_M->RowCount() <= 2)
        return;
    const double total = Num(ASG_M->Cell(GetColIdx(QStringLiteral("金额")), ASG_M->FooterRow()));
    const double payable = core::RoundHalfAway(total - Num(AEDT_ZKJ->text()), 10);
    const double ratio = total == 0 ? 100 : core::RoundHalfAway(payable / total * 100, 10);
    AEDT_ZKB->setText(Money(ratio));
    AEDT_YF->setText(Money(payable));
    AEDT_ZKJ->setText(Money(Num(AEDT_ZKJ->text())));
}

QString TFFOdres::ReloadOrder() {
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

bool TFFOdres::FillFromReply(const QString& reply) {
    OdreData = Json();
    const wire::ParseResult pr = wire::ParseLenient(reply.toStdString());
    const Json o = pr.ok && pr.value.is_object() && !pr.value.empty() ? pr.value : Json();
    if (IsNull(o, true))
        return false;
    qCID = Member(o, "o_ID");
    AEDT_DH->setText(Member(o, "o_code"));
    AEDT_Supp->setText(Member(o, "o_supp_nm"));
    SetSuppId(Member(o, "o_supp_cd"));
    ADT_Yd->setDate(ReadDate(Member(o, "o_yd_date")));
    const QDate dh = ReadDate(Member(o, "o_dh_date"));
    ADT_Dh->setDate(dh);
    ACHK_Dh->setChecked(dh >= ADT_Yd->date());
    AEDT_ZKB->setText(core::FloatToTextMax(2, Num(Member(o, "o_disr"))));
    AEDT_ZKJ->setText(core::FloatToTextMax(2, Num(Member(o, "o_disj"))));
    AEDT_YF->setText(core::FloatToTextMax(2, Num(Member(o, "o_amount"))));
    AEDT_DJ->setText(core::FloatToTextMax(2, Num(Member(o, "o_deposit"))));
    core::ComboSelectValue(ACB_Depot, Member(o, "o_depotCd"));
    core::ComboSelectValue(ACB_User, Member(o, "o_StaffID"));
    core::ComboSelectValue(ACB_JSFS, Member(o, "o_account").section(QLatin1Char(' '), 0, 0));
    SetNodeTxt(MMO_1, Member(o, "o_node"));
    {
        const QSignalBlocker b(ACHK_IsIO);
        ACHK_IsIO->setChecked(Member(o, "o_recode") == QLatin1String("10001"));
        qIsIO = IsReturnSide(ACHK_IsIO);
    }
    qFABalance = Num(Member(o, "FABalance"));
    qReCode = Member(o, "o_recode");
    const Json sub = o.value("SubData", Json());
    if (!sub.is_array()) {
        IsNull(Json(), true);
        return false;
    }
    ASG_M->BeginUpdate();
    ClearGridRows();
    int row = FirstLine();
    for (const Json& l : sub) {
        while (row > LastLine())
            AddGridRow();
        auto set = [&](const char* f, const QString& v) { SetCells(QString::fromUtf8(f), row, v); };
        QString name = Member(l, "c_Name");
        if (Member(l, "c_isPrp") == QLatin1String("1"))
            name += QLatin1Char('[') + Member(l, "c_PrVal") + QLatin1Char(']');
        ASG_M->SetCell(0, row, QString::number(row - FirstLine() + 1));
        set("操作", SetPAlg(GetHtmlBtn(core::htAdd) + QLatin1Char(' ') + GetHtmlBtn(core::htDel),
                            QStringLiteral("-1")));
        set("商品名称", name);
        set("规格型号", Member(l, "c_spec"));
        set("生产日期", QString());
        set("保质期", Member(l, "c_Shel"));
        set("仓库", Member(l, "d_dname"));
        set("数量", core::FloatToTextMax(4, Num(Member(l, "oe_SL"))));
        set("单位", Member(l, "oe_Unit"));
        set("单价", core::FloatToTextMax(2, Num(Member(l, "oe_DJ"))));
        set("金额", core::FloatToTextMax(2, Num(Member(l, "oe_JE"))));
        set("税率", core::FloatToTextMaxBlank(2, Num(Member(l, "oe_Taxrate"))));
        set("备注", Member(l, "oe_Node"));
        set("isUnt", Member(l, "c_isUnt"));
        set("isShel", Member(l, "c_isShel"));
        set("isPrp", Member(l, "c_isPrp"));
        set("isIMEI", Member(l, "c_isIMEI"));
        set("序列号", QString());
        set("prpValues", Member(l, "c_prpValues"));
        set("dDepot", Member(l, "c_dDepot"));
        set("Units", Member(l, "c_Units"));
        set("UnitsB", Member(l, "c_UnitsB"));
        set("enUnt", Member(l, "c_enUnt"));
        // A copy keeps no link to the lines it came from: no ids, no old values.
        set("ESl", qIsCopy ? QString() : core::FloatToTextMax(10, Num(Member(l, "oe_ESl"))));
        set("OldSL", qIsCopy ? QString() : core::FloatToTextMax(4, Num(Member(l, "oe_SL"))));
        set("OldCID", qIsCopy ? QString() : Member(l, "c_ID"));
        set("OldDepotCd", qIsCopy ? QString() : Member(l, "oe_depotCd"));
        set("O_ID", qIsCopy ? QString() : Member(l, "oe_ID"));
        set("Sell_OID", QString());
        set("Sell_OEID", QString());
        set("del", QString());
        set("C_ID", Member(l, "c_ID"));
        ++row;
    }
    if (row > LastLine())
        AddGridRow();
    ASG_M->EndUpdate();
    SumCol(QStringLiteral("金额"));
    const int amountCol = GetColIdx(QStringLiteral("金额"));
    ASG_M->SetCell(amountCol, ASG_M->FooterRow(),
                   Money(Num(ASG_M->Cell(amountCol, ASG_M->FooterRow()))));
    AutoLastColWidth();
    UpdateGridHideCol();
    ATB_ToStrgUp->setVisible(!core::UserConfig.isAuditing);
    if (Member(o, "o_auditing") == QLatin1String("1")) {
        InputState = core::isAuditing;
        AGB_Auditing->setText(QStringLiteral("反审核"));
        AGB_Auditing->setProperty("Tag", 1);
        ATB_ToStrgUp->setVisible(true);
    } else {
        InputState = core::isEdit;
        AGB_Auditing->setText(QStringLiteral("审核"));
        AGB_Auditing->setProperty("Tag", 0);
    }
    UpdateZtAndClear(ACHK_IsIO);
    MMO_1->setReadOnly(InputState == core::isAuditing);
    AGB_Auditing->setEnabled(true);
    qDirty = false;
    return true;
}

bool TFFOdres::CollectOrderRows(OrderRows& out, int recode) {
    out = OrderRows();
    QStringList incomplete, names, depots;
    const QStringList required = {QStringLiteral("商品名称"), QStringLiteral("单位"),
                                  QStringLiteral("数量"),     QStringLiteral("单价"),
                                  QStringLiteral("C_ID"),     QStringLiteral("金额")};
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        const QString depotName = GetCells(QStringLiteral("仓库"), r);
        const qint64 depotCd = Int(core::ComboValueOfText(ACB_Depot, depotName));
        bool complete = depotCd > 0;
        for (const QString& f : required)
            complete = complete && !GetCells(f, r).isEmpty();
        if (!complete) {
            if (!GetCells(QStringLiteral("商品名称"), r).isEmpty())
                incomplete << QString::number(r);
            continue;
        }
        const double qty = Num(GetCells(QStringLiteral("数量"), r));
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
        o["oe_BSL"] = core::MulUnitRate(unit, units, qty);
        o["oe_BUnit"] = core::GetBaseUnit(units).toStdString();
        o["oe_DJ"] = Num(GetCells(QStringLiteral("单价"), r));
        o["oe_JE"] = Num(GetCells(QStringLiteral("金额"), r));
        o["oe_Taxrate"] = Num(GetCells(QStringLiteral("税率"), r));
        o["oe_Node"] = s("备注");
        o["oe_ID"] = Int(GetCells(QStringLiteral("O_ID"), r));
        o["oe_IsDell"] = del.toStdString();
        o["oe_recode"] = recode;
        o["oe_ESl"] = Num(GetCells(QStringLiteral("ESl"), r));
        o["oe_OldSL"] = Num(GetCells(QStringLiteral("OldSL"), r));
        o["oe_OldCID"] = Int(GetCells(QStringLiteral("OldCID"), r));
        o["oe_OldDepotCd"] = Int(GetCells(QStringLiteral("OldDepotCd"), r));
        // The source lines travel with the line itself, so deleting other lines moves nothing.
        o["oe_ToID"] = toId.toStdString();
        o["oe_ToType"] = toId.isEmpty() ? "" : "10004";
        out.rows.push_back(std::move(o));
        if (del != QLatin1String("DEL"))
            names << GetCells(QStringLiteral("商品名称"), r);
        if (!depots.contains(depotName))
            depots << depotName;
    }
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
    out.depots = QLatin1Char(',') + depots.join(QLatin1Char(',')) + QLatin1Char(',');
    return true;
}

bool TFFOdres::BuildOrderPayload(bool isAudit, Json& payload) {
    if (Int(SuppId()) == 0)
        AEDT_Supp->clear();
    if (core::CheckEditInput(this, AEDT_Supp))
        return false;
    if (ACHK_Dh->isChecked() && core::CheckDateRange(this, ADT_Yd, ADT_Dh))
        return false;
    if (core::CheckUnitInput(this, AEDT_DJ, ACB_JSFS))
        return false;
    // A person in charge is required: an empty or typed name is not one of the list.
    if (core::CheckComboInput(this, ACB_User))
        return false;
    if (Num(AEDT_DJ->text()) > Num(AEDT_YF->text())) {
        core::ShowInfoMess(this, QStringLiteral("定金不可以大于应付款哦！！"));
        SetFocusTo(AEDT_DJ);
        return false;
    }
    OrderRows rows;
    if (!CollectOrderRows(rows, BillType()))
        return false;
    if (rows.rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("要有订单货品才算订单哦！"));
        return false;
    }
    const QString account =
        (core::ComboSelValue(ACB_JSFS) + QLatin1Char(' ') + core::ComboSelText(ACB_JSFS)).trimmed();
    Json head = Json::object();
    head["o_ID"] = Int(qCID);
    head["o_code"] = AEDT_DH->text().toStdString();
    head["o_recode"] = std::to_string(BillType());
    head["o_supp_cd"] = Int(SuppId());
    head["o_supp_nm"] = core::DropSpecialChars(AEDT_Supp->text()).toStdString();
    head["o_StaffID"] = core::ComboSelValue(ACB_User).toStdString();
    head["o_yd_date"] = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    head["o_dh_date"] = ACHK_Dh->isChecked()
                            ? ADT_Dh->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()
                            : std::string();
    head["o_isimport"] = qIsIO ? "1" : "0";
    head["o_cmmdt"] = rows.goods.toStdString();
    head["o_dism"] =
        ASG_M->Cell(GetColIdx(QStringLiteral("金额")), ASG_M->FooterRow()).toStdString();
    head["o_disr"] = AEDT_ZKB->text().toStdString();
    head["o_disj"] = AEDT_ZKJ->text().toStdString();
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
    payload["IsAuditing"] = isAudit;
    return true;
}

bool TFFOdres::SaveOrder(bool andNew, bool isAudit) {
    QPushButton* bt = andNew ? AGB_OkAndNew : AGB_Ok;
    if (!isAudit && !bt->isEnabled())
        return false;
    EndGridEdit();
    SumGridCol();
    Json payload;
    if (!BuildOrderPayload(isAudit, payload))
        return false;
    const QString cpt = isAudit ? QString() : SaveBtn(bt);
    std::string text;
    const bool ok = core::SaveOdreAllData(wire::DumpCompact(payload), text);
    if (!isAudit)
        HfSaveBtn(bt, cpt);
    if (!ok)
        return false;
    if (andNew || isAudit) {
        qCID = QStringLiteral("0");
        OdreData = Json();
        setDh();
        CleaAll();
        SetTipText(QStringLiteral("保存成功，请继续录入下张单据..."), true);
    } else {
        qIsCopy = false;
        FillFromReply(Q(text));
        UpdateZtAndClear(ACHK_IsIO);
        SetTipText(QStringLiteral("保存成功，您可继续修改本单据..."), true);
    }
    ATB_Log->setEnabled(Int(qCID) > 0);
    return true;
}

void TFFOdres::AuditClick() {
    if (!core::ShowAskMess(this, QStringLiteral("确定要") + AGB_Auditing->text() +
                                     QStringLiteral("本单据吗？")))
        return;
    if (AGB_Auditing->property("Tag").toInt() == 0) {
        SaveOrder(false, true);
        return;
    }
    Json payload;
    if (!BuildOrderPayload(false, payload))
        return;
    std::string text;
    if (!core::UnAuditOdre(wire::DumpCompact(payload), text))
        return;
    qIsCopy = false;
    FillFromReply(Q(text));
    SetTipText(QStringLiteral("反审核成功，请可以再次修改单据..."), true);
}

void TFFOdres::ToStrgUpClick() {
    ATB_ToStrgUp->setEnabled(false);
    struct Enable {
        QToolButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{ATB_ToStrgUp};
    if (qCID.trimmed().isEmpty() || qCID.trimmed() == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("单据没有保存，请保存后重新操作！"));
        return;
    }
    if (!AskDropEdits())
        return;
    OdreData = Json();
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
    if (Member(o, "o_IsEnd") == QLatin1String("1")) {
        core::ShowInfoMess(this, QStringLiteral("订单已完成,不能再转换啦！"));
        return;
    }
    FillFromReply(Q(text));
    Json payload;
    if (!BuildOrderPayload(false, payload))
        return;
    const Json rows = GetGridDataToJSON(BillType());
    if (!payload.is_object() || !payload.contains("MainData")) {
        core::ShowInfoMess(this, QStringLiteral("订单数据有误，请检查！"));
        return;
    }
    if (!rows.is_array() || rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("订单数据有误，请刷新后重试!"));
        return;
    }
    payload["SubData"] = rows;
    payload["MainData"]["o_deposit"] = qFABalance;
    core::SessionHost().OpenMenuItem(core::mtStrgUp,
                                     QStringLiteral("{ID:0,type:\"OdresToStrgUp\",Data:") +
                                         Q(wire::DumpCompact(payload)) + QLatin1Char('}'));
}

Json TFFOdres::ReadCommodities(const QStringList& ids) {
    std::string text;
    if (ids.isEmpty() ||
        !core::GetCmmdrTtlDataByIds(ids.join(QLatin1Char(',')).toStdString(), text))
        return Json();
    const Json a = wire::ParseLenient(text).value;
    return a.is_array() ? a : Json();
}

void TFFOdres::PrefillSell(const Json& data) {
    const Json rows = data.value("Data", Json());
    if (!rows.is_array())
        return;
    QStringList ids;
    for (const Json& r : rows)
        if (const QString id = Member(r, "oe_CmmdtID"); !id.isEmpty() && !ids.contains(id))
            ids << id;
    Json cm = ReadCommodities(ids);
    if (!cm.is_array())
        return;
    for (Json& c : cm) {
        const QString cid = Member(c, "c_ID");
        const QString units = Member(c, "c_Units");
        QStringList oeIds, oIds, unitsSeen;
        double baseQty = 0, sameUnitQty = 0, amount = 0;
        QString toType;
        for (const Json& r : rows) {
            if (Member(r, "oe_CmmdtID") != cid)
                continue;
            if (!oeIds.contains(Member(r, "oe_ID")))
                oeIds << Member(r, "oe_ID");
            if (!oIds.contains(Member(r, "o_ID")))
                oIds << Member(r, "o_ID");
            const QString unit = Member(r, "oe_Unit");
            if (!unitsSeen.contains(unit))
                unitsSeen << unit;
            const double q = Num(Member(r, "InputSl"));
            // Quantities in different units are added in the base unit.
            baseQty += core::MulUnitRate(unit, units, q);
            sameUnitQty += q;
            amount += Num(Member(r, "InputJE"));
            toType = Member(r, "oe_ToType");
        }
        const bool oneUnit = unitsSeen.size() <= 1;
        c["oe_ID"] = oeIds.join(QLatin1Char(',')).toStdString();
        c["o_ID"] = oIds.join(QLatin1Char(',')).toStdString();
        c["oe_Unit"] = (oneUnit ? unitsSeen.value(0) : core::GetBaseUnit(units)).toStdString();
        c["InputSl"] = oneUnit ? sameUnitQty : baseQty;
        c["InputJE"] = amount;
        c["oe_ToType"] = toType.toStdString();
        c["Deptcd"] = Member(c, "c_dDepot").toStdString();
    }
    OdreData = cm;
    FillLinesFromOdreData();
}

void TFFOdres::PrefillAuto(const Json& data) {
    const Json rows = data.value("Data", Json());
    if (!rows.is_array())
        return;
    QStringList ids;
    for (const Json& r : rows)
        if (const QString id = Member(r, "c_ID"); !id.isEmpty() && !ids.contains(id))
            ids << id;
    Json cm = ReadCommodities(ids);
    if (!cm.is_array())
        return;
    for (Json& c : cm) {
        c["InputSl"] = 0;
        c["InputJE"] = 0;
        for (const Json& r : rows) {
            if (Member(r, "c_ID") != Member(c, "c_ID"))
                continue;
            c["oe_ID"] = "";
            c["o_ID"] = "";
            QString unit = Member(c, "c_enUnt");
            if (unit.isEmpty())
                unit = Member(r, "c_Unit");
            c["oe_Unit"] = unit.toStdString();
            c["InputSl"] = core::DivUnitRate(unit, Member(c, "c_Units"), Num(Member(r, "OderQty")));
            c["oe_ToType"] = "";
            QString dep = Member(r, "Deptcd");
            c["Deptcd"] = (dep.isEmpty() ? Member(c, "c_dDepot") : dep).toStdString();
        }
    }
    OdreData = cm;
    FillLinesFromOdreData();
}

void TFFOdres::FillLinesFromOdreData() {
    if (!OdreData.is_array() || OdreData.empty())
        return;
    if (const QString d = Member(OdreData[0], "Deptcd"); !d.isEmpty())
        core::ComboSelectValue(ACB_Depot, d);
    {
        const QSignalBlocker b(ACHK_IsIO);
        ACHK_IsIO->setChecked(true);
        qIsIO = false;
    }
    ASG_M->BeginUpdate();
    ClearGridRows();
    int row = FirstLine();
    for (Json& c : OdreData) {
        while (row > LastLine())
            AddGridRow();
        auto set = [&](const char* f, const QString& v) { SetCells(QString::fromUtf8(f), row, v); };
        QString name = Member(c, "c_Name");
        if (Member(c, "c_isPrp") == QLatin1String("1"))
            name += QLatin1Char('[') + Member(c, "c_PrVal") + QLatin1Char(']');
        const double sl = Num(Member(c, "InputSl")), je = Num(Member(c, "InputJE"));
        ASG_M->SetCell(0, row, QString::number(row - FirstLine() + 1));
        set("操作", SetPAlg(GetHtmlBtn(core::htAdd) + QLatin1Char(' ') + GetHtmlBtn(core::htDel),
                            QStringLiteral("-1")));
        set("商品名称", name);
        set("规格型号", Member(c, "c_spec"));
        set("保质期", Member(c, "c_Shel"));
        set("仓库", getDepotTxt(ACB_Depot, Member(c, "c_dDepot")));
        set("数量", core::FloatToTextMax(4, sl));
        set("单位", Member(c, "oe_Unit"));
        set("单价", sl == 0 ? QStringLiteral("0") : core::FloatToTextMaxBlank(2, je / sl));
        set("金额", core::FloatToTextMaxBlank(2, je));
        set("isUnt", Member(c, "c_isUnt"));
        set("isShel", QStringLiteral("0"));
        set("isPrp", Member(c, "c_isPrp"));
        set("isIMEI", QStringLiteral("0"));
        set("prpValues", Member(c, "c_prpValues"));
        set("dDepot", Member(c, "c_dDepot"));
        set("Units", Member(c, "c_Units"));
        set("UnitsB", Member(c, "c_UnitsB"));
        set("enUnt", Member(c, "c_enUnt"));
        set("C_ID", Member(c, "c_ID"));
        set("Sell_OID", Member(c, "o_ID"));
        set("Sell_OEID", Member(c, "oe_ToType").isEmpty() ? QString() : Member(c, "oe_ID"));
        c["ARow"] = row;
        ++row;
    }
    if (row > LastLine())
        AddGridRow();
    ASG_M->EndUpdate();
    UpdateGridHideCol();
    SumGridCol();
}

void TFFOdres::PrintOrder(bool isPreview) {
    if (qCID.trimmed().isEmpty() || qCID.trimmed() == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("保存单据后才可以进行打印！"));
        return;
    }
    PrmHFData() = Json::object();
    AddFileToPrint(QStringLiteral("进货订单"), QStringLiteral("进货订单"));
    AddPrm(QStringLiteral("空行"), QStringLiteral("是"));
    AddPrm(QStringLiteral("单号"), QStringLiteral("单号：") + AEDT_DH->text());
    auto recs = [](std::initializer_list<std::pair<const char*, QString>> pairs) {
        Json o = Json::object();
        for (const auto& [k, v] : pairs)
            if (!v.isEmpty())
                o[k] = v.toStdString();
        return o;
    };
    AddPrm(QStringLiteral("上左"),
           recs({{"供应商", AEDT_Supp->text()}, {"经手人", ACB_User->currentText()}}));
    AddPrm(QStringLiteral("上右"),
           recs({{"订货日期", ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd"))},
                 {"交货日期", ACHK_Dh->isChecked()
                                  ? ADT_Dh->date().toString(QStringLiteral("yyyy-MM-dd"))
                                  : QString()}}));
    AddPrm(QStringLiteral("下一"), recs({{"备注", GetNodeTxt(MMO_1)}}));
    AddPrm(QStringLiteral("下二"), recs({{"折扣", AEDT_ZKJ->text()},
                                         {"应付", AEDT_YF->text()},
                                         {"预付款", AEDT_DJ->text()},
                                         {"账户", ACB_JSFS->currentText()}}));
    AddGridRowToPrint(1, ASG_M->RowCount() - 1, GetColIdx(QStringLiteral("O_ID")));
    workspace::PrintGrid(ASG_M, dataCol_H, PrmHFData(), isPreview, this);
}

bool TFFOdres::eventFilter(QObject* obj, QEvent* ev) {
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
            SaveOrder(true, false);
            return true;
        case Qt::Key_F12:
            SaveOrder(false, false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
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
        if (to) {
            SetFocusTo(to);
            return true;
        }
    }
    return TFFBaseGridInput::eventFilter(obj, ev);
}

} // namespace trade
