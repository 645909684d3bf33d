#include "TFFCostAdjustment.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/MessageSink.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <core/util/UUnits.h>
#include <platform/grid/NumberBounds.h>
#include <wire/Json.h>
#include <workspace/entry/EntryHooks.h>
#include <workspace/entry/EntryParts.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <cmath>

namespace inventory {

namespace {

using namespace workspace::entry_columns;

const QString kAdjust = QStringLiteral("调整金额");
const QString kDepotId = QStringLiteral("DeptID");
const QString kPending = QStringLiteral("请选择");

QString Text(const Json& o, const char* key) {
    if (!o.is_object() || !o.contains(key) || o[key].is_null())
        return {};
    return QString::fromStdString(wire::ValueText(o[key]));
}
double Num(const QString& s) {
    return core::TextToDouble(s.trimmed());
}
qint64 IntOf(const QString& s) {
    return static_cast<qint64>(std::llround(Num(s)));
}
bool Flag(const QString& s) {
    return s.trimmed() == QLatin1String("1");
}
QString Total2(double v) {
    return core::RoundHalfAway(v, 2) == 0 ? QString() : core::FloatToTextFixed(2, v);
}

} // namespace

TFFCostAdjustment::TFFCostAdjustment(QWidget* parent) : TFFBaseGridInput(parent) {
    setObjectName(QStringLiteral("TFFCostAdjustment"));
    auto* top = static_cast<QHBoxLayout*>(APNL_Top->layout());
    int at = 0;
    auto label = [this, top, &at](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, APNL_Top);
        l->setBuddy(buddy);
        top->insertWidget(at++, l);
        top->insertWidget(at++, buddy);
    };
    ACB_Depot = new QComboBox(APNL_Top);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    ACB_Depot->setMinimumWidth(120);
    label(QStringLiteral("调整仓库"), ACB_Depot);
    ADT_Yd = new QDateEdit(QDate::currentDate(), APNL_Top);
    ADT_Yd->setObjectName(QStringLiteral("ADT_Yd"));
    ADT_Yd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ADT_Yd->setCalendarPopup(true);
    label(QStringLiteral("调整日期"), ADT_Yd);
    ACB_User = new QComboBox(APNL_Top);
    ACB_User->setObjectName(QStringLiteral("ACB_User"));
    ACB_User->setProperty("Caption", QStringLiteral("经手人"));
    label(QStringLiteral("经手人"), ACB_User);

    MMO_1 = new QPlainTextEdit(APNL_Bttm2);
    MMO_1->setObjectName(QStringLiteral("MMO_1"));
    MMO_1->setMaximumHeight(48);
    APNL_Bttm2->layout()->addWidget(MMO_1);
    BindMemo(MMO_1);
    AGB_Auditing = new QPushButton(QStringLiteral("审核"), APNL_BttmL2);
    AGB_Auditing->setObjectName(QStringLiteral("AGB_Auditing"));
    AGB_Auditing->setProperty("Tag", 0);
    APNL_BttmL2->layout()->addWidget(AGB_Auditing);
    auto* newBtn = new QToolButton(APNL_tip14);
    newBtn->setObjectName(QStringLiteral("ATB_btn3"));
    newBtn->setText(QStringLiteral("新建单据"));
    APNL_tip14->layout()->addWidget(newBtn);
    connect(newBtn, &QToolButton::clicked, this, [this] { ANewClick(); });

    ASG_M->SetEditableTest([this](int c, int r) { return CanEdit(c, r); });
    Editors()->SetEditorProvider([this](int c, int r) { return Editor(c, r); });
    connect(Editors(), &platform::GridEditors::editDone, this, [this](int col, int) {
        SyncDepotIds();
        if (col == GetColIdx(kAdjust))
            SumAdjustments();
    });
    connect(Editors(), &platform::GridEditors::buttonClicked, this, [this](int, int row) {
        if (Flag(GetCells(QStringLiteral("isIMEI"), row)))
            PickCostSerials(row);
        else
            PickCostBatches(row);
    });
    connect(AGB_Ok, &QPushButton::clicked, this, [this] { SaveCostAdjustment(false, false); });
    connect(AGB_OkAndNew, &QPushButton::clicked, this, [this] { SaveCostAdjustment(true, false); });
    connect(AGB_Auditing, &QPushButton::clicked, this, [this] { Audit(); });
    auto key = [this](int k, const std::function<void()>& fn) {
        auto* s = new QShortcut(QKeySequence(k), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, fn);
    };
    key(Qt::Key_F2, [this] { SetFocusTo(MMO_1); });
    key(Qt::Key_F11, [this] { SaveCostAdjustment(true, false); });
    key(Qt::Key_F12, [this] { SaveCostAdjustment(false, false); });
}

Json TFFCostAdjustment::Columns() const {
    Json cols = Json::array();
    auto add = [&cols](const QString& field, const QString& title, int w, bool shown,
                       const char* align = "center") {
        cols.push_back({{"field", field.toStdString()},
                        {"title", title.toStdString()},
                        {"width", w},
                        {"ishide", !shown},
                        {"align", align}});
    };
    add(QStringLiteral("A"), QString(), 30, true);
    add(QStringLiteral("操作"), QStringLiteral("操作"), 60, true);
    add(kName, kName, 300, true, "left");
    add(kSpec, kSpec, 80, true, "left");
    add(kDepot, kDepot, 120, true);
    add(kAdjust, kAdjust, 80, true, "right");
    add(kSerial, kSerial, 130, false);
    add(kNote, kNote, 300, true, "left");
    add(kProdDate, kProdDate, 120, false);
    add(kShelf, QStringLiteral("保质期(天)"), 90, false);
    add(kUnit, kUnit, 45, false);
    for (const char* f : {"isUnt", "isShel", "isPrp", "isIMEI", "prpValues", "dDepot", "Units",
                          "UnitsB", "enUnt", "del", "old_CID", "old_DID", "Old_Qty", "Old_Amount",
                          "Old_IMEI", "O_ID", "C_ID", "DeptID"})
        add(QLatin1String(f), QLatin1String(f), 10, false);
    add(QStringLiteral("B"), QString(), 10, true);
    return Json{{"ColH", cols}};
}

QString TFFCostAdjustment::FieldAt(int col) const {
    for (const QString& f : {kName, kSpec, kDepot, kAdjust, kSerial, kNote, kUnit})
        if (GetColIdx(f) == col)
            return f;
    return {};
}

bool TFFCostAdjustment::CanEdit(int col, int row) const {
    // An audited adjustment is read-only like an audited transfer.
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return false;
    const QString f = FieldAt(col);
    static const QStringList editable = {kName, kAdjust, kDepot, kNote, kSerial};
    if (!editable.contains(f) || GetCells(QStringLiteral("del"), row) == QLatin1String("DEL"))
        return false;
    const bool stored = !GetCells(QStringLiteral("O_ID"), row).isEmpty();
    if (stored && (f == kName || f == kDepot || f == kSerial))
        return false;
    const bool tracked = Flag(GetCells(QStringLiteral("isIMEI"), row)) ||
                         Flag(GetCells(QStringLiteral("isShel"), row));
    if (f == kSerial && !tracked)
        return false;
    if (f == kDepot && tracked)
        return false;
    return true;
}

platform::GridEditorChoice TFFCostAdjustment::Editor(int col, int row) const {
    platform::GridEditorChoice s;
    const QString f = FieldAt(col);
    if (f == kName || f == kNote) {
        s.kind = platform::GridEditorKind::Plain;
    } else if (f == kAdjust) {
        s.kind = platform::GridEditorKind::Number;
        s.range = platform::kAmountRange;
    } else if (f == kSerial) {
        s.kind = platform::GridEditorKind::Button;
    } else if (f == kDepot) {
        s.kind = platform::GridEditorKind::List;
        if (!GetCells(QStringLiteral("C_ID"), row).isEmpty())
            for (int i = 0; i < ACB_Depot->count(); ++i)
                s.items << ACB_Depot->itemText(i);
    }
    return s;
}

void TFFCostAdjustment::SyncDepotIds() {
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        const QString shown = GetCells(kDepot, r).trimmed();
        const QString stored = GetCells(kDepotId, r);
        const QString storedName = core::ComboTextOfValue(ACB_Depot, stored);
        // A line keeps its warehouse while its name is unchanged.
        if (!stored.isEmpty() &&
            (storedName == shown || (storedName.isEmpty() && ACB_Depot->findText(shown) < 0)))
            continue;
        SetCells(kDepotId, r,
                 shown.isEmpty() ? QString() : core::ComboValueOfText(ACB_Depot, shown));
    }
}

double TFFCostAdjustment::SumAdjustments() {
    double total = 0;
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        // Lines marked deleted leave the total.
        if (GetCells(QStringLiteral("del"), r) == QLatin1String("DEL") ||
            GetCells(kAdjust, r).trimmed().isEmpty() || GetCells(kDepot, r).trimmed().isEmpty() ||
            GetCells(QStringLiteral("C_ID"), r).isEmpty())
            continue;
        total += Num(GetCells(kAdjust, r));
    }
    const int footer = ASG_M->FooterRow();
    if (footer >= 0 && GetColIdx(kAdjust) >= 0)
        ASG_M->SetCell(GetColIdx(kAdjust), footer, Total2(total));
    return core::RoundHalfAway(total, 2);
}

void TFFCostAdjustment::ACreate(const QString& sJson) {
    TFFBaseGridInput::ACreate(sJson);
    SetModeEmptyText(MMO_1);
    ADT_Yd->setDate(QDate::currentDate());
    CAL_4->setText(QStringLiteral("库存成本调整单"));
    SetTipText(QStringLiteral("请填写调整的金额，成本向下调整请填写负金额！"), true);
    dataCol_H = Columns();
    SetGridHeadCpt_N();
    readDepot(ACB_Depot);
    ACB_Depot->setCurrentIndex(-1);
    SetUser(ACB_User);
    AReadData(sJson);
}

void TFFCostAdjustment::AReadData(const QString& sJson) {
    const wire::ParseResult pr = wire::ParseLenient(sJson.toStdString());
    const bool isObj = !sJson.trimmed().isEmpty() && pr.ok && pr.value.is_object();
    if (isObj) {
        qCID = Text(pr.value, "ID").trimmed();
        qIsCopy = false;
    }
    if (isObj && Text(pr.value, "type") == QLatin1String("edt")) {
        InputState = core::isEdit;
        std::string text;
        const QString id = qCID.trimmed();
        if (!id.isEmpty() && id != QLatin1String("0") && core::ReadSRData(id.toStdString(), text)) {
            const wire::ParseResult r = wire::ParseLenient(text);
            if (r.ok && ShowReply(r.value))
                return;
        }
    }
    qCID = QStringLiteral("0");
    CleaAll();
}

bool TFFCostAdjustment::AClose() {
    TFFBaseGridInput::AClose();
    return true;
}

void TFFCostAdjustment::CleaAll() {
    ClearGridRows();
    qCID = QStringLiteral("0");
    qOdresID = QStringLiteral("0");
    qOdresDH.clear();
    qOdresDate.clear();
    qIsCopy = false;
    ADT_Yd->setEnabled(true);
    InputState = core::isInsert;
    AGB_Auditing->setProperty("Tag", 0);
    AGB_Auditing->setText(QStringLiteral("审核"));
    UpdateZtAndClear(nullptr);
}

void TFFCostAdjustment::setDh() {
    TFFBaseGridInput::setDh();
    RequestNewNo([](core::TSecondEvent done) {
        return core::GetNewNoCostAdjustment("10010", std::move(done));
    });
}

void TFFCostAdjustment::TipGReturn(const QString& sVal) {
    const int row = ASG_M->CurrentRow();
    if (!ASG_M->IsDataRow(row))
        return;
    if (!TipDataToGrid(sVal, QStringLiteral("0"), ACB_Depot))
        return;
    ASG_M->BeginUpdate();
    SetCells(kDepot, row, getDepotTxt(ACB_Depot, QString()));
    SetCells(kDepotId, row, core::ComboSelValue(ACB_Depot));
    SetCells(kUnit, row, GetCells(QStringLiteral("Units"), row).section(QLatin1Char('('), 0, 0));
    SetCells(kAdjust, row, QString());
    SetCells(kQty, row, QString());
    const bool serial = Flag(GetCells(QStringLiteral("isIMEI"), row));
    const bool shelf = Flag(GetCells(QStringLiteral("isShel"), row));
    SetCells(kSerial, row, serial || shelf ? kPending : QString());
    ASG_M->EndUpdate();
    if (serial || shelf)
        SetGridColShow(kSerial, true);
    if (shelf) {
        SetGridColShow(kProdDate, true);
        SetGridColShow(kShelf, true);
    }
    UpdateGridHideCol();
    if (GetIsQRCode()) {
        const int at = mergeRows();
        Editors()->EditCell(GetColIdx(kName), at >= 0 ? at : row);
    } else {
        MoveNextCol(GetColIdx(kName), GetColIdx(kName));
    }
}

void TFFCostAdjustment::MoveNextCol(int ACol, int AFristEditCol) {
    const int row = ASG_M->CurrentRow() >= 0 ? ASG_M->CurrentRow() : FirstLine();
    const QString f = FieldAt(ACol);
    const bool tracked = Flag(GetCells(QStringLiteral("isIMEI"), row)) ||
                         Flag(GetCells(QStringLiteral("isShel"), row));
    QString next;
    if (f == kName)
        next =
            !GetCells(kDepot, row).isEmpty() || !CanEdit(GetColIdx(kDepot), row) ? kAdjust : kDepot;
    else if (f == kDepot || f == kUnit)
        next = kAdjust;
    else if (f == kAdjust)
        next = tracked ? kSerial : kNote;
    if (!next.isEmpty()) {
        Editors()->EditCell(GetColIdx(next), row);
    } else if (f == kNote || f == kSerial) {
        if (f == kSerial) {
            Editors()->EditCell(GetColIdx(kNote), row);
        } else {
            if (row >= LastLine())
                AddGridRow();
            Editors()->EditCell(AFristEditCol, row + 1);
        }
    }
    AutoLastColWidth();
}

int TFFCostAdjustment::PickRow(int row, int k) {
    if (k == 0)
        return row;
    // A copy of the line below it, without the stored line's identity.
    const int at = row + k;
    ASG_M->InsertRows(at, 1);
    for (int c = 0; c < ASG_M->ColCount(); ++c)
        ASG_M->SetCell(c, at, ASG_M->Cell(c, row));
    for (const char* f : {"del", "old_CID", "old_DID", "Old_Qty", "Old_Amount", "Old_IMEI", "O_ID"})
        SetCells(QLatin1String(f), at, QString());
    return at;
}

void TFFCostAdjustment::PickCostSerials(int row) {
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return;
    Editors()->CloseEditor(true);
    const QString cid = GetCells(QStringLiteral("C_ID"), row);
    QString list = GetCells(kSerial, row) == kPending ? QString() : GetCells(kSerial, row);
    auto& hooks = workspace::DocumentEntryHooks();
    if (!hooks.selectSerials ||
        !hooks.selectSerials(this, cid, GetCells(kDepot, row), list, QString()))
        return;
    struct Item {
        QString serial, depot;
    };
    std::vector<Item> items;
    for (const QString& raw : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = raw.trimmed();
        const int sp = int(t.indexOf(QLatin1Char(' ')));
        const Item it{sp < 0 ? t : t.left(sp), sp < 0 ? GetCells(kDepot, row) : t.mid(sp + 1)};
        // A serial already on another line of the commodity is left out.
        if (!it.serial.isEmpty() && !IsIMEI(cid, it.serial, row))
            items.push_back(it);
    }
    if (items.empty())
        return;
    // The typed amount is spread over the serials to the cent, the remainder on the first.
    const qint64 cents = std::llround(Num(GetCells(kAdjust, row)) * 100);
    const qint64 n = static_cast<qint64>(items.size());
    const qint64 each = cents / n, first = cents - each * (n - 1);
    ASG_M->BeginUpdate();
    for (qint64 k = 0; k < n; ++k) {
        const int r = PickRow(row, int(k));
        SetCells(kSerial, r, items[k].serial);
        SetCells(kDepot, r, items[k].depot);
        if (!GetCells(kAdjust, row).trimmed().isEmpty())
            SetCells(kAdjust, r, core::FloatToTextMax(2, double(k == 0 ? first : each) / 100));
        SetAddComment(QStringLiteral("A"), QStringLiteral("序列号:") + items[k].serial, r);
    }
    ASG_M->EndUpdate();
    SyncDepotIds();
    SumAdjustments();
    AutoLastColWidth();
}

void TFFCostAdjustment::PickCostBatches(int row) {
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return;
    Editors()->CloseEditor(true);
    const QString cid = GetCells(QStringLiteral("C_ID"), row);
    Json picked = Json::object();
    auto& hooks = workspace::DocumentEntryHooks();
    if (!hooks.selectBatches || !hooks.selectBatches(this, cid, GetCells(kDepot, row), picked))
        return;
    if (!picked.is_object() || !picked.contains("Data") || !picked["Data"].is_array() ||
        picked["Data"].empty())
        return;
    int k = 0;
    ASG_M->BeginUpdate();
    for (const Json& b : picked["Data"]) {
        const QString sn = Text(b, "SN");
        if (sn.isEmpty() || IsIMEI(cid, sn, row))
            continue;
        const int r = PickRow(row, k++);
        SetCells(kSerial, r, sn);
        SetCells(kProdDate, r, Text(b, "DT"));
        if (!Text(b, "CK").isEmpty())
            SetCells(kDepot, r, Text(b, "CK"));
    }
    ASG_M->EndUpdate();
    SyncDepotIds();
    SumAdjustments();
}

void TFFCostAdjustment::FillLine(int row, const Json& r) {
    SetCells(QStringLiteral("操作"), row,
             SetPAlg(GetHtmlBtn(core::htAdd) + QLatin1Char(' ') + GetHtmlBtn(core::htDel),
                     QStringLiteral("-1")));
    const QString depot = Text(r, "SRE_CDeptcd");
    const QString listed = core::ComboTextOfValue(ACB_Depot, depot);
    const QString prod = Text(r, "SRE_ShSDate");
    SetCells(kName, row, Text(r, "c_Name"));
    SetCells(kSpec, row, Text(r, "c_spec"));
    SetCells(kDepot, row, listed.isEmpty() ? Text(r, "SRE_CDeptNm") : listed);
    SetCells(kDepotId, row, depot);
    SetCells(kUnit, row, Text(r, "SRE_CmUnt"));
    SetCells(kAdjust, row, core::FloatToTextMax(4, Num(Text(r, "SRE_Amount"))));
    SetCells(kNote, row, Text(r, "SRE_Node"));
    SetCells(kProdDate, row, prod.startsWith(QLatin1String("1900")) ? QString() : prod);
    SetCells(kShelf, row, Text(r, "SRE_CmShel"));
    SetCells(QStringLiteral("isUnt"), row, Text(r, "c_isUnt"));
    SetCells(QStringLiteral("isShel"), row, Text(r, "SRE_isShel"));
    SetCells(QStringLiteral("isPrp"), row, Text(r, "c_isPrp"));
    SetCells(QStringLiteral("isIMEI"), row, Text(r, "SRE_isIMEI"));
    SetCells(kSerial, row, Text(r, "SRE_IMEI"));
    SetCells(QStringLiteral("prpValues"), row, Text(r, "c_prpValues"));
    SetCells(QStringLiteral("dDepot"), row, Text(r, "c_dDepot"));
    SetCells(QStringLiteral("Units"), row, Text(r, "c_Units"));
    SetCells(QStringLiteral("UnitsB"), row, Text(r, "c_UnitsB"));
    SetCells(QStringLiteral("enUnt"), row, Text(r, "c_enUnt"));
    SetCells(QStringLiteral("old_CID"), row, Text(r, "c_ID"));
    SetCells(QStringLiteral("old_DID"), row, depot);
    SetCells(QStringLiteral("Old_IMEI"), row, Text(r, "SRE_IMEI"));
    SetCells(QStringLiteral("Old_Qty"), row, core::FloatToTextMax(10, Num(Text(r, "SRE_CostQty"))));
    SetCells(QStringLiteral("O_ID"), row, qIsCopy ? QString() : Text(r, "SRE_ID"));
    SetCells(QStringLiteral("C_ID"), row, Text(r, "c_ID"));
    const bool serial = Flag(Text(r, "SRE_isIMEI")), shelf = Flag(Text(r, "SRE_isShel"));
    if (serial || shelf)
        SetGridColShow(kSerial, true);
    if (shelf) {
        SetGridColShow(kProdDate, true);
        SetGridColShow(kShelf, true);
    }
}

bool TFFCostAdjustment::ShowReply(const Json& doc) {
    if (!doc.is_object() || !doc.contains("SubData"))
        return false;
    qCID = Text(doc, "SR_ID");
    AEDT_DH->setText(Text(doc, "SR_Code"));
    const QDate d = QDate::fromString(Text(doc, "SR_Date").left(10), QStringLiteral("yyyy-MM-dd"));
    ADT_Yd->setDate(d.isValid() ? d : QDate::currentDate());
    qOdresDate = Text(doc, "SR_Date");
    ACB_Depot->setCurrentIndex(-1);
    core::ComboSelectValue(ACB_Depot, Text(doc, "SR_DepotID"));
    if (IntOf(Text(doc, "SR_StaffID")) > 0)
        core::ComboSelectValue(ACB_User, Text(doc, "SR_StaffID"));
    SetNodeTxt(MMO_1, Text(doc, "SR_Node"));
    qOdresID = QStringLiteral("0");
    qOdresDH.clear();
    if (doc["SubData"].is_array()) {
        ClearGrid();
        ClearGridRows();
        int row = FirstLine();
        ASG_M->BeginUpdate();
        for (const Json& r : doc["SubData"]) {
            if (row > LastLine())
                AddGridRow();
            FillLine(row, r);
            ++row;
        }
        if (row > LastLine())
            AddGridRow();
        ASG_M->EndUpdate();
        UpdateGridHideCol();
        SumAdjustments();
        AutoLastColWidth();
    }
    const bool audited = IntOf(Text(doc, "SR_Auditing")) == 1;
    InputState = audited ? core::isAuditing : core::isEdit;
    AGB_Auditing->setProperty("Tag", audited ? 1 : 0);
    AGB_Auditing->setText(audited ? QStringLiteral("反审核") : QStringLiteral("审核"));
    UpdateZtAndClear(nullptr);
    // The date of a stored adjustment stays: its amounts are booked at that place.
    ADT_Yd->setEnabled(false);
    return true;
}

bool TFFCostAdjustment::BuildCostRows(bool audit, Json& rows, QString& depots, QString& summary,
                                      double& total) {
    SyncDepotIds();
    rows = Json::array();
    QStringList incomplete, names, depotNames;
    int live = 0;
    total = 0;
    const std::string date = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        auto c = [this, r](const QString& f) { return GetCells(f, r).trimmed(); };
        const QString cid = c(QStringLiteral("C_ID"));
        const bool tracked = Flag(c(QStringLiteral("isIMEI"))) || Flag(c(QStringLiteral("isShel")));
        // A serial or batch line still waiting for its pick is not complete.
        const bool complete = !c(kName).isEmpty() && !c(kUnit).isEmpty() && !c(kAdjust).isEmpty() &&
                              !c(kDepot).isEmpty() && !cid.isEmpty() && !c(kDepotId).isEmpty() &&
                              (!tracked || (!c(kSerial).isEmpty() && c(kSerial) != kPending));
        if (!complete) {
            if (!cid.isEmpty())
                incomplete << QString::number(r - FirstLine() + 1);
            continue;
        }
        const bool del = c(QStringLiteral("del")) == QLatin1String("DEL");
        const double amount = core::RoundHalfAway(Num(c(kAdjust)), 2);
        const QString oldAmount = c(QStringLiteral("Old_Amount"));
        Json o = Json::object();
        o["SRE_CmID"] = IntOf(cid);
        o["SRE_CDeptcd"] = IntOf(c(kDepotId));
        o["SRE_CDeptNm"] = c(kDepot).toStdString();
        o["SRE_CmUnt"] = core::DropSpecialChars(c(kUnit)).toStdString();
        o["SRE_CmUns"] = c(QStringLiteral("Units")).toStdString();
        o["SRE_CmUntb"] = c(QStringLiteral("UnitsB")).toStdString();
        for (const char* k :
             {"SRE_Qty", "SRE_Price", "SRE_Fre", "SRE_BQty", "SRE_BPrice", "SRE_Tax"})
            o[k] = 0;
        for (const char* k : {"SRE_Amount", "SRE_BAmount", "SRE_CostAmount"})
            o[k] = amount;
        o["SRE_Node"] = GetCells(kNote, r).toStdString();
        o["SRE_CmShel"] = c(kShelf).toStdString();
        o["SRE_ShSDate"] = c(kProdDate).toStdString();
        o["SRE_ShEDate"] = "";
        o["SRE_isShel"] = c(QStringLiteral("isShel")).toStdString();
        o["SRE_isIMEI"] = c(QStringLiteral("isIMEI")).toStdString();
        o["SRE_IMEI"] = c(kSerial).toStdString();
        o["SRE_SuppID"] = 0;
        o["SRE_CustID"] = 0;
        o["SRE_SuppNm"] = "";
        o["SRE_CustNm"] = "";
        o["SRE_ReCode"] = "10010";
        o["SRE_SRReCode"] = "10010";
        o["SRE_Date"] = date;
        o["SRE_ID"] = c(QStringLiteral("O_ID")).toStdString();
        o["SRE_IsDell"] = c(QStringLiteral("del")).toStdString();
        o["SRE_Old_CID"] = c(QStringLiteral("old_CID")).toStdString();
        o["SRE_Old_DID"] = c(QStringLiteral("old_DID")).toStdString();
        o["SRE_Old_IMEI"] = c(QStringLiteral("Old_IMEI")).toStdString();
        o["SRE_Old_Qty"] = "0";
        o["SRE_Old_Amount"] = oldAmount.isEmpty() ? "0" : oldAmount.toStdString();
        o["SRE_Old_Date"] = qOdresDate.toStdString();
        o["SRE_Auditing"] = audit ? 1 : 0;
        rows.push_back(std::move(o));
        if (!depotNames.contains(c(kDepot)))
            depotNames << c(kDepot);
        if (!del) {
            total += amount;
            names << c(kName);
            ++live;
        }
    }
    summary = names.join(QLatin1Char(',')).left(12) + QStringLiteral("...") +
              QString::number(live) + QStringLiteral("项");
    depots = QLatin1Char(',') + depotNames.join(QLatin1Char(',')) + QLatin1Char(',');
    if (!incomplete.isEmpty() &&
        !core::ShowAskMess(this, QStringLiteral("第") +
                                     core::HtmlRedText(incomplete.join(QLatin1Char(',')), true) +
                                     QStringLiteral("行信息不完整不能保存，还继续保存其他行吗？")))
        return false;
    if (live == 0) {
        core::ShowInfoMess(this, QStringLiteral("一行有效数据都没有录入，保存不了啊！！"));
        return false;
    }
    total = core::RoundHalfAway(total, 2);
    const int footer = ASG_M->FooterRow();
    if (footer >= 0)
        ASG_M->SetCell(GetColIdx(kAdjust), footer, Total2(total));
    return true;
}

bool TFFCostAdjustment::SaveCostAdjustment(bool andNew, bool audit) {
    QAbstractButton* btn = andNew ? static_cast<QAbstractButton*>(AGB_OkAndNew)
                                  : static_cast<QAbstractButton*>(AGB_Ok);
    if (!audit && !btn->isEnabled())
        return false;
    const QString cpt = SaveBtn(btn);
    struct Restore {
        TFFCostAdjustment* s;
        QAbstractButton* b;
        QString c;
        ~Restore() { s->HfSaveBtn(b, c); }
    } restore{this, btn, cpt};
    EndGridEdit();
    if (core::CheckComboInput(this, ACB_User))
        return false;
    Json rows;
    QString depots, summary;
    double total = 0;
    if (!BuildCostRows(audit, rows, depots, summary, total))
        return false;
    if (rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("请输入需要调整成本的商品！"));
        return false;
    }
    Json h = Json::object();
    h["SR_ReCode"] = "10010";
    h["SR_ID"] = IntOf(qCID);
    h["SR_Code"] = AEDT_DH->text().toStdString();
    h["SR_OderID"] = IntOf(qOdresID);
    h["SR_OderCd"] = qOdresDH.toStdString();
    h["SR_OReCode"] = 0;
    h["SR_SuppID"] = 0;
    h["SR_SuppNm"] = "";
    h["SR_Date"] = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    h["SR_DepotID"] = IntOf(core::ComboSelValue(ACB_Depot));
    h["SR_DeptNm"] = depots.toStdString();
    h["SR_State"] = "库存成本调整单";
    h["SR_StaffID"] = IntOf(core::ComboSelValue(ACB_User));
    h["SR_Cmmdts"] = summary.toStdString();
    h["SR_CmmDtAmount"] = 0;
    h["SR_Disr"] = 100;
    for (const char* k : {"SR_Disj", "SR_Dism", "SR_Deposit", "SR_Fre", "SR_Paym"})
        h[k] = 0;
    h["SR_Amount"] = total;
    h["SR_Frend"] = "";
    h["SR_Account"] = "";
    h["SR_Node"] = GetNodeTxt(MMO_1).toStdString();
    h["SR_Auditing"] = audit ? 1 : 0;
    h["SR_TSID"] = 0;
    Json payload = Json::parse("{\"MainData\":{},\"SubData\":{}}");
    payload["MainData"] = std::move(h);
    payload["SubData"] = std::move(rows);
    payload["IsAuditing"] = audit;
    std::string result;
    if (!core::CostAdjustment(wire::DumpCompact(payload), result))
        return false;
    if (andNew) {
        qCID = QStringLiteral("0");
        CleaAll();
        return true;
    }
    qIsCopy = false;
    const wire::ParseResult reply = wire::ParseLenient(result);
    if (reply.ok)
        ShowReply(reply.value);
    return true;
}

void TFFCostAdjustment::Audit() {
    if (!core::ShowAskMess(this, QStringLiteral("确定要") + AGB_Auditing->text() +
                                     QStringLiteral("本单据吗？")))
        return;
    if (AGB_Auditing->property("Tag").toInt() == 0) {
        SaveCostAdjustment(false, true);
        return;
    }
    if (qCID.trimmed().isEmpty())
        return;
    std::string result;
    if (!core::UnCostAdjustment(qCID.trimmed().toStdString(), result))
        return;
    qIsCopy = false;
    const wire::ParseResult reply = wire::ParseLenient(result);
    if (reply.ok)
        ShowReply(reply.value);
}

} // namespace inventory
