/*
 * Records one invoice against several documents of a partner, with an amount for each document.
 * QueryDocuments fills the grid, ticks and typed amounts feed UpdateInvoiceTotal, and SaveInvoice
 * gathers the ticked rows and sends them as one record. The reply to a save and an existing
 * invoice opened for editing both pass through LoadInvoice, so the screen then shows what the
 * service returned. qID names the invoice being edited, qCustID the partner it is saved for, and
 * InputState tells new from edit; the three must stay in step. Purchase and sales screens share
 * the code and differ by kind.
 */
#include "InvoiceEntry.h"

#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "masterdata/TFCustList.h"
#include "platform/QuilloGrid.h"
#include "platform/grid/GridEditors.h"
#include "wire/Json.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace finance {

namespace {

QDateEdit* DateBox(const char* name, QWidget* parent) {
    return core::NamedDateBox(name, parent);
}

QLineEdit* Edit(const char* name, QWidget* parent, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(width);
    return e;
}

QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// These names are column ids and, at the same time, the keys of the service rows, which
// FillDocuments copies by name. The headings follow kind.word, but the ids must stay as they are
// or the cells are no longer filled and found.
const QString kDate = QStringLiteral("单据日期");
const QString kNumber = QStringLiteral("单据编号");
const QString kDone = QStringLiteral("已开票额");
const QString kOpen = QStringLiteral("未开票额");
const QString kNow = QStringLiteral("本次开票额");
const QString kId = QStringLiteral("CF_ID");
const QString kCode = QStringLiteral("CF_recode");

} // namespace

InvoiceEntry::InvoiceEntry(QWidget* parent, const InvoiceEntryKind& k)
    : TFFBaseGrid(parent), kind(k) {
    CAL_4->setText(kind.title);
    APNL_5Cpt->setText(kind.gridCaption);
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    // The label gets the same parent as its field, so the field must already have been created
    // inside its panel.
    auto label = [](QHBoxLayout* lay, const QString& t, QWidget* buddy) {
        auto* l = new QLabel(t, buddy->parentWidget());
        l->setBuddy(buddy);
        lay->addWidget(l);
        lay->addWidget(buddy);
    };
    AEDT_Partner = Edit(kind.partnerBox, p, 180);
    AEDT_Partner->setPlaceholderText(kind.partnerPlaceholder);
    // Tag holds the partner id that goes into the query; 0 means no partner has been chosen.
    AEDT_Partner->setProperty("Tag", 0);
    label(bar, kind.partnerWord, AEDT_Partner);
    BindFilterEdit(AEDT_Partner);
    // textEdited fires for typing but not for setText. Typing over a chosen name therefore drops
    // the old id, while the code that sets name and id together keeps it.
    connect(AEDT_Partner, &QLineEdit::textEdited, this,
            [this] { AEDT_Partner->setProperty("Tag", 0); });
    AMB_Picker = core::NamedToolButton(kind.pickerButton, QStringLiteral("…"), p);
    AMB_Picker->setToolTip(QStringLiteral("选择供应商"));
    bar->addWidget(AMB_Picker);
    ADT_S = DateBox("ADT_S", p);
    label(bar, QStringLiteral("单据日期"), ADT_S);
    ADT_E = DateBox("ADT_E", p);
    label(bar, QStringLiteral("至"), ADT_E);
    // The end date can be switched off by its check box; QueryObject then sends an empty text for
    // it.
    core::ShowDateEditCheckBox(ADT_E, false);
    ATB_1 = core::NamedToolButton("ATB_1", QStringLiteral("本日"), p);
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    bar->addWidget(ATB_1);
    AEDT_DH = Edit("AEDT_DH", p, 120);
    label(bar, QStringLiteral("单据号"), AEDT_DH);
    ATB_Qry = core::NamedToolButton("ATB_Qry", QStringLiteral("查询"), p);
    bar->addWidget(ATB_Qry);
    bar->addStretch();
    ACHK_1->setText(QStringLiteral(" 忽略已经全部开票记录"));

    // The invoice panel takes the filter panel's place once there are documents.
    APNL_3 = new QWidget(this);
    APNL_3->setObjectName(QStringLiteral("APNL_3"));
    auto* inv = new QHBoxLayout(APNL_3);
    inv->setContentsMargins(6, 2, 6, 2);
    ADT_FP = DateBox("ADT_FP", APNL_3);
    label(inv, QStringLiteral("发票日期"), ADT_FP);
    AEDT_FpH = Edit("AEDT_FpH", APNL_3, 120);
    label(inv, QStringLiteral("发票号"), AEDT_FpH);
    AEDT_Je = Edit("AEDT_Je", APNL_3, 90);
    // The amount is always the sum of the ticked rows or the stored value, so it cannot be typed.
    AEDT_Je->setReadOnly(true);
    label(inv, QStringLiteral("金额"), AEDT_Je);
    AEDT_Tt = Edit("AEDT_Tt", APNL_3, 200);
    label(inv, QStringLiteral("抬头"), AEDT_Tt);
    AEDT_Sh = Edit("AEDT_Sh", APNL_3, 150);
    label(inv, QStringLiteral("税号"), AEDT_Sh);
    ATB_2 = core::NamedToolButton("ATB_2", kind.word + QStringLiteral("保存"), APNL_3);
    ATB_4 = core::NamedToolButton("ATB_4", QStringLiteral("重新搜索"), APNL_3);
    inv->addWidget(ATB_2);
    inv->addWidget(ATB_4);
    inv->addStretch();
    // Both panels sit at the same place in the column, so showing one and hiding the other looks
    // like an exchange.
    if (auto* root = qobject_cast<QVBoxLayout*>(layout()))
        root->insertWidget(root->indexOf(APNL_4) + 1, APNL_3);
    APNL_3->hide();

    QHBoxLayout* tools = ButtonLayout();
    ATB_3 = core::NamedToolButton("ATB_3", QStringLiteral("打印"), this);
    auto* printMenu = new QMenu(ATB_3);
    printMenu->setObjectName(QStringLiteral("APM_PL"));
    printMenu->addAction(QStringLiteral("打印预览"), this, [this] { PrintViewClick(); });
    ATB_3->setMenu(printMenu);
    // A click on the button itself prints, while its arrow opens the menu with the preview.
    ATB_3->setPopupMode(QToolButton::MenuButtonPopup);
    AMB_1 = core::NamedToolButton("AMB_1", QStringLiteral("?"), this);
    AMB_1->setToolTip(QStringLiteral("表格核算方式说明"));
    AMB_1->setVisible(kind.sales);
    tools->addWidget(ATB_3);
    tools->addWidget(AMB_1);

    for (QWidget* w : {static_cast<QWidget*>(AEDT_DH), static_cast<QWidget*>(ADT_FP),
                       static_cast<QWidget*>(AEDT_Sh)})
        w->installEventFilter(this);
    connect(ATB_Qry, &QToolButton::clicked, this, [this] { QueryDocuments(); });
    connect(ATB_2, &QToolButton::clicked, this, [this] { SaveInvoice(); });
    connect(ATB_4, &QToolButton::clicked, this, [this] { SearchAgain(); });
    connect(ATB_3, &QToolButton::clicked, this, [this] { PrintClick(); });
    connect(AMB_1, &QToolButton::clicked, this, [this] { ShowHelp(); });
    // A cancelled dialog leaves name, id, title and tax number as they were. Otherwise the id is
    // stored first and PartnerChosen then fetches the invoice details.
    connect(AMB_Picker, &QToolButton::clicked, this, [this] {
        QString name, code, id;
        if (!masterdata::SelectCustDlg(this, name, code, id, kind.pickerKind))
            return;
        AEDT_Partner->setText(name);
        AEDT_Partner->setProperty("Tag", id.toLongLong());
        PartnerChosen(id);
    });
    // Column 1 holds the ticks; clicks on a check box elsewhere are ignored.
    connect(ASG_Tp, &platform::QuilloGrid::checkBoxClicked, this,
            [this](int col, int row, bool on) {
                if (col == 1)
                    TickRow(row, on);
            });

    // The grid and the editors ask the same Editable test, so a cell that refuses input never
    // opens an editor. This object must exist before BuildInvoiceColumns runs, which calls
    // ApplyStyle on it.
    editors_ = new platform::GridEditors(ASG_Tp);
    ASG_Tp->SetEditableTest([this](int c, int r) { return Editable(c, r); });
    editors_->SetEditorProvider([this](int c, int r) {
        platform::GridEditorChoice e;
        // The tick column passes Editable too but is handled by its check box, so only the amount
        // column gets the number editor.
        if (Editable(c, r) && c != 1)
            e.kind = platform::GridEditorKind::Number;
        return e;
    });
    // The amount editor starts from the number read out of the cell, with up to 10 decimals; other
    // cells hand over their text unchanged.
    editors_->SetEditTextProvider([this](int c, int r, const QString& cell) {
        if (c != GetFildColIdx(kNow))
            return cell;
        return core::FloatToTextMaxBlank(10, core::TextToDouble(cell));
    });
    editors_->SetStyleProvider([this](int c, int r) {
        platform::GridCellStyle st;
        if (!ASG_Tp->IsDataRow(r))
            return st;
        const bool amount = c == GetFildColIdx(kNow);
        if (amount)
            st.background = QColor(0xFF, 0xFF, 0xE6);
        // From the third column on the current row is underlined and the amount column framed.
        if (c >= 2) {
            const QColor line(0x7C, 0xC6, 0xE9);
            st.borderWidth = 2;
            // On the current row the underline takes precedence, so its amount cell has no left
            // frame.
            if (r == ASG_Tp->CurrentRow())
                st.bottomBorder = line;
            else if (amount)
                st.leftBorder = line;
        }
        return st;
    });
    // While an amount is typed the tick follows whether the cell holds text.
    connect(editors_, &platform::GridEditors::editChanged, this,
            [this](int col, int row, const QString& text) {
                if (col == GetFildColIdx(kNow) && ASG_Tp->HasCheckBox(1, row))
                    ASG_Tp->SetCheckBoxState(1, row, !text.trimmed().isEmpty());
            });
    // The total follows when an edit is finished, not at every key.
    connect(editors_, &platform::GridEditors::editDone, this,
            [this](int, int) { UpdateInvoiceTotal(); });
    // The underline depends on which row is current, so moving to another cell has to repaint the
    // whole view and not just the two cells involved.
    connect(editors_, &platform::GridEditors::cellChanging, this,
            [this] { ASG_Tp->View()->viewport()->update(); });
}

// Columns 0 and 1 are the running number and the tick, and other methods address them by index, so
// they must stay first. The last four columns are hidden: they carry the title and tax number for
// UpdateInvoiceTotal and the document id and code for saving.
void InvoiceEntry::BuildInvoiceColumns() {
    using A = core::ColAlign;
    using C = core::ColumnText;
    const QString w = kind.word;
    const std::vector<C> defs = {
        {"A", "序", 30, A::Center, false},
        {"B", "选", 25, A::Center, false},
        {kDate, kDate, 80, A::Center, false},
        {kNumber, kNumber, 120, A::Center, false},
        {"单据类型", "单据类型", 80, A::Center, false},
        {"往来单位", "往来单位", 300, A::Left, false},
        {"单据金额", "单据金额", 90, A::Right, false},
        {kDone, "已" + w + "额", 90, A::Right, false},
        {kOpen, "未" + w + "额", 90, A::Right, false},
        {kNow, "本次" + w + "额", 100, A::Right, false},
        {"公司名称", "公司名称", 0, A::Center, true},
        {"税号", "税号", 0, A::Center, true},
        {kId, kId, 0, A::Center, true},
        {kCode, kCode, 0, A::Center, true},
    };
    dataCol_H = Json::object();
    dataCol_H["ColH"] = core::ColumnDefs(defs);
    GridHeadCpt_N(0);
    editors_->ApplyStyle();
}

// Sets the defaults for a new invoice, with no end date and fully invoiced documents left out.
// AReadData comes last because it may load an existing invoice, which needs the columns and
// replaces the invoice date set here.
void InvoiceEntry::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    ACHK_FY->setChecked(false);
    ACHK_FY->setVisible(false);
    APNL_Bttm->setVisible(false);
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    ADT_FP->setDate(today);
    core::SetDateEditChecked(ADT_E, false);
    ACHK_1->setVisible(true);
    ACHK_1->setChecked(true);
    BuildInvoiceColumns();
    InputState = core::isInsert;
    ShowInputState();
    AReadData(sJson);
}

// The parameter is a JSON object whose type "edt" opens the invoice named by ID; any other object,
// and text that does not parse to one, starts a new invoice. A blank parameter touches neither qID
// nor the grid.
void InvoiceEntry::AReadData(const QString& sJson) {
    TFFBaseGrid::AReadData(sJson);
    if (sJson.trimmed().isEmpty()) {
        if (kind.sales)
            InputState = core::isInsert;
        ShowInputState();
        return;
    }
    const wire::ParseResult p = wire::ParseLenient(sJson.toStdString());
    const Json param = p.ok && p.value.is_object() ? p.value : Json::object();
    qID = core::JsonMemberText(param, QStringLiteral("ID"));
    if (core::JsonMemberText(param, QStringLiteral("type")) == QLatin1String("edt")) {
        // Set before ReadInvoice, because LoadInvoice may go back to the insert state when the
        // record cannot be read, and a later assignment would undo that.
        InputState = core::isEdit;
        ReadInvoice();
    } else {
        InputState = core::isInsert;
    }
    ShowInputState();
}

bool InvoiceEntry::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

void InvoiceEntry::TipSuppReturn(const QString& sVal) {
    AEDT_Partner->setProperty("Tag", sVal.toLongLong());
    PartnerChosen(sVal);
}

void InvoiceEntry::TipCustReturn(const QString& sVal) {
    AEDT_Partner->setProperty("Tag", sVal.toLongLong());
    PartnerChosen(sVal);
}

// Takes tax number and invoice title from the partner's record and overwrites what is in the
// boxes. A blank id, a failed lookup or an unreadable answer leaves both as they are.
void InvoiceEntry::PartnerChosen(const QString& id) {
    if (id.trimmed().isEmpty())
        return;
    std::string answer;
    if (!core::LookupCust(id.toStdString(), answer))
        return;
    Json cust;
    if (!core::ParseJsonText(QString::fromStdString(answer), cust) || !cust.is_object())
        return;
    AEDT_Sh->setText(core::JsonMemberText(cust, QStringLiteral("CU_Dutynum")));
    AEDT_Tt->setText(core::JsonMemberText(cust, QStringLiteral("CU_Cntt")));
}

Json InvoiceEntry::QueryObject() const {
    Json q = Json::object();
    q["CustID"] = AEDT_Partner->property("Tag").toLongLong();
    q["sDate"] = DateText(ADT_S->date()).toStdString();
    // An empty text stands for an end date that is switched off.
    q["eDate"] = core::DateEditChecked(ADT_E) ? DateText(ADT_E->date()).toStdString() : "";
    q["Code"] = core::DropSpecialChars(AEDT_DH->text()).toStdString();
    q["IsDone"] = ACHK_1->isChecked() ? 1 : 0;
    q["tblType"] = kind.docKind;
    return q;
}

bool InvoiceEntry::QueryDocuments() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildInvoiceColumns();
    if (core::CheckEditInput(this, AEDT_Partner))
        return false;
    // The partner is fixed at query time. InvoiceRecord saves this value and not the box, so the
    // invoice belongs to the partner whose documents are listed.
    qCustID = AEDT_Partner->property("Tag").toLongLong();
    const Json q = QueryObject();
    std::string answer;
    if (!core::GetInvoiceData(wire::DumpCompact(q), answer))
        return false;
    qQryWhere = Json::object();
    qQryWhere["上左"] =
        core::JsonRecsToObj({core::MakeJsonRec(kind.partnerWord, AEDT_Partner->text()),
                             core::MakeJsonRec(QStringLiteral("单号"), AEDT_DH->text())});
    // The dates are taken from the query itself, so the summary shows what was sent, including an
    // empty end date.
    qQryWhere["上右"] = core::JsonRecsToObj(
        {core::MakeJsonRec(QStringLiteral("日期"), QString::fromStdString(q["sDate"])),
         core::MakeJsonRec(QStringLiteral("至"), QString::fromStdString(q["eDate"]))});
    Json rows;
    // A new query has no amounts of its own yet, so no shares are passed and every row starts
    // without a tick.
    if (core::ParseJsonArray(QString::fromStdString(answer), rows) && rows.is_array())
        FillDocuments(rows, nullptr);
    ShowInvoicePanel(true);
    return true;
}

// Replaces all rows, for a query as well as for a loaded invoice. In the second case hx maps "HX_"
// plus document id to the amount this invoice already holds for that document. The open editor is
// closed first because its cell is about to disappear.
void InvoiceEntry::FillDocuments(const Json& rows, const Json* hx) {
    editors_->CloseEditor(false);
    ASG_Tp->BeginUpdate();
    ASG_Tp->RemoveAllCheckBoxes();
    ClearGrid();
    // An empty result still leaves one blank row. It has no date, so Editable refuses it and it
    // gets no check box.
    ResetDataRows(std::max<int>(1, int(rows.size())));
    const int first = ASG_Tp->FirstDataRow();
    int row = first;
    for (const Json& e : rows) {
        ASG_Tp->SetCell(0, row, QString::number(row - first + 1));
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it) {
                const QString field = QString::fromStdString(it.key());
                // A and B belong to the grid itself, so fields of the same name in the answer must
                // not overwrite the number and the tick.
                if (field != QLatin1String("A") && field != QLatin1String("B"))
                    SetCells(field, row,
                             core::GridPlainText(core::FormatCellText(core::JsonText(it.value()))));
            }
        bool ticked = false;
        const std::string key = "HX_" + GetCells(kId, row).toStdString();
        // The stored figures already count this invoice, so its share is moved back from done to
        // open before editing. With done 60, open 40 and a share of 25 the row shows done 35, open
        // 65 and 25 for this invoice.
        if (hx && hx->is_object() && hx->contains(key)) {
            const double h = core::TextToDouble(core::JsonText((*hx)[key]));
            SetCells(kOpen, row, core::FloatToTextMaxBlank(2, Cents(kOpen, row) + h));
            SetCells(kDone, row, core::FloatToTextMaxBlank(2, Cents(kDone, row) - h));
            SetCells(kNow, row, core::FloatToTextMaxBlank(2, h));
            ticked = true;
        }
        // Tested after the share has been moved back: a document that this invoice had used up
        // shows open 0 before and its share after, and only then gets its check box.
        if (Editable(1, row))
            ASG_Tp->AddCheckBox(1, row, ticked);
        ++row;
    }
    ASG_Tp->EndUpdate();
    setStateTxt(kind.word);
    CheckDataK();
    UpdateInvoiceTotal();
}

// Gives the amount in its own unit rounded to two decimals, not a number of cents: 12.346 becomes
// 1234.6, then 1235, then 12.35.
double InvoiceEntry::Cents(const QString& field, int row) const {
    return std::round(core::TextToDouble(GetCells(field, row)) * 100) / 100;
}

// Only the tick and the amount of a real document can be changed, and only while something is left
// to invoice. A row whose open amount is zero or negative stays locked.
bool InvoiceEntry::Editable(int col, int row) const {
    if (!ASG_Tp->IsDataRow(row))
        return false;
    if (col != 1 && col != GetFildColIdx(kNow))
        return false;
    return !GetCells(kDate, row).isEmpty() && core::TextToDouble(GetCells(kOpen, row)) > 0;
}

// Ticking proposes the whole open amount and opens the editor on it, so a smaller part can be
// typed at once. Clearing the tick also clears the amount, after a question if there is one.
void InvoiceEntry::TickRow(int row, bool on) {
    if (!ASG_Tp->HasCheckBox(1, row))
        return;
    editors_->CloseEditor(true);
    if (on) {
        ASG_Tp->SetCheckBoxState(1, row, true);
        SetCells(kNow, row, GetCells(kOpen, row));
        UpdateInvoiceTotal();
        editors_->EditCell(GetFildColIdx(kNow), row);
        return;
    }
    if (!GetCells(kNow, row).trimmed().isEmpty()) {
        if (!core::ShowAskMess(this, QStringLiteral("本行已经录入“本次开票额”，确定要取消吗？"))) {
            // The click has already changed the box, so a refusal has to put the tick back; the
            // amount is untouched and the total still holds.
            ASG_Tp->SetCheckBoxState(1, row, true);
            return;
        }
        SetCells(kNow, row, QString());
    }
    ASG_Tp->SetCheckBoxState(1, row, false);
    UpdateInvoiceTotal();
}

// Adds up the amounts of the ticked rows, each rounded to whole cents: 0.1 and 0.2 are added as 10
// and 20 and shown as 0.3. Title and tax number come from the last ticked row that has them.
void InvoiceEntry::UpdateInvoiceTotal() {
    // Summed in cents: binary fractions would otherwise show 0.30000000000000004.
    long long cents = 0;
    QString title, duty;
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        if (!ASG_Tp->HasCheckBox(1, r) || !ASG_Tp->CheckBoxState(1, r))
            continue;
        cents += std::llround(core::TextToDouble(GetCells(kNow, r)) * 100);
        if (!GetCells(QStringLiteral("公司名称"), r).isEmpty())
            title = GetCells(QStringLiteral("公司名称"), r);
        if (!GetCells(QStringLiteral("税号"), r).isEmpty())
            duty = GetCells(QStringLiteral("税号"), r);
    }
    AEDT_Je->setText(core::FloatToTextMax(2, double(cents) / 100));
    // Only empty boxes are filled, so a typed title or tax number, or one taken from the partner
    // or the loaded invoice, is kept.
    if (AEDT_Tt->text().isEmpty() && !title.isEmpty())
        AEDT_Tt->setText(title);
    if (AEDT_Sh->text().isEmpty() && !duty.isEmpty())
        AEDT_Sh->setText(duty);
}

// Gathers the rows to save into a comma list of ids, a JSON text of amounts and a comma list of
// numbers. The lists are appended to, so the caller must pass empty strings and must not use them
// when the result is false.
bool InvoiceEntry::CollectInvoiceLines(QString& ids, QString& hx, QString& numbers, bool ask) {
    Json obj = Json::object();
    QStringList incomplete;
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        const bool ticked = ASG_Tp->HasCheckBox(1, r) && ASG_Tp->CheckBoxState(1, r);
        const double amount = core::TextToDouble(GetCells(kNow, r));
        const QString id = GetCells(kId, r);
        // A row counts only with tick, positive amount and id together. Document 7 with 12.5 and
        // code 3 adds "HX_7": 12.5 and "HXCode_7": 3, and FillDocuments later finds the share
        // under the same "HX_" key.
        if (ticked && amount > 0 && !id.isEmpty()) {
            obj["HX_" + id.toStdString()] = std::round(amount * 100) / 100;
            obj["HXCode_" + id.toStdString()] = core::TextToInt(GetCells(kCode, r));
            ids = core::AddToCommaList(ids, id);
            numbers = core::AddToCommaList(numbers, GetCells(kNumber, r));
        } else if (ticked || amount > 0) {
            incomplete << ASG_Tp->Cell(0, r);
        }
    }
    // Without ask the incomplete rows are dropped with no question and the complete ones still go
    // through.
    if (!incomplete.isEmpty() && ask &&
        !core::ShowAskMess(
            this, QStringLiteral("第<FONT color=\"#FF0000\"><B>") +
                      incomplete.join(QLatin1Char(',')) +
                      QStringLiteral("</B></FONT>行信息不完整不能保存，还继续保存其他行吗？")))
        return false;
    if (obj.empty()) {
        core::ShowInfoMess(this, QStringLiteral("一行有效数据都没有录入，保存不了啊！！"));
        return false;
    }
    hx = QString::fromStdString(wire::DumpCompact(obj));
    return true;
}

// IN_IHXList carries the amounts as JSON text inside a string, not as a nested object, and
// LoadInvoice parses it a second time. IN_CustID comes from qCustID, and the amount from the box,
// so UpdateInvoiceTotal must have run before.
Json InvoiceEntry::InvoiceRecord(const QString& ids, const QString& hx,
                                 const QString& numbers) const {
    Json r = Json::object();
    r["IN_ID"] = qID.toStdString();
    r["IN_CustID"] = qCustID;
    r["IN_Date"] = DateText(ADT_FP->date()).toStdString();
    r["IN_Cntt"] = core::DropSpecialChars(AEDT_Tt->text()).toStdString();
    r["IN_Dutynum"] = core::DropSpecialChars(AEDT_Sh->text()).toStdString();
    r["IN_Code"] = core::DropSpecialChars(AEDT_FpH->text()).toStdString();
    r["IN_Amount"] = core::DropSpecialChars(AEDT_Je->text()).toStdString();
    r["IN_ReCode"] = kind.invoiceKind;
    r["IN_IDList"] = ids.toStdString();
    r["IN_IHXList"] = hx.toStdString();
    r["IN_Smm"] = numbers.toStdString();
    return r;
}

// The open editor is closed first so that the amount being typed is in the grid before it is added
// up and collected. Invoice number, amount and title are checked, the tax number is not. Loading
// the reply sets qID, so saving again sends the id of this invoice.
bool InvoiceEntry::SaveInvoice() {
    editors_->CloseEditor(true);
    UpdateInvoiceTotal();
    for (QLineEdit* e : {AEDT_FpH, AEDT_Je, AEDT_Tt})
        if (core::CheckEditInput(this, e))
            return false;
    QString ids, hx, numbers;
    if (!CollectInvoiceLines(ids, hx, numbers))
        return false;
    std::string answer;
    if (!core::SaveInvoiceData(wire::DumpCompact(InvoiceRecord(ids, hx, numbers)), answer))
        return false;
    LoadInvoice(QString::fromStdString(answer));
    return true;
}

void InvoiceEntry::ReadInvoice() {
    const QString id = qID.trimmed();
    // A blank id or "0" stands for an invoice that has not been saved, so there is nothing to
    // fetch.
    if (id.isEmpty() || id == QLatin1String("0"))
        return;
    std::string answer;
    if (!core::GetInvoiceEdtData(id.toStdString(), answer))
        return;
    LoadInvoice(QString::fromStdString(answer));
}

void InvoiceEntry::LoadInvoice(const QString& reply) {
    Json rec;
    if (!core::ParseJsonText(reply, rec) || !rec.is_object()) {
        // Without a usable record the screen goes back to a new invoice, so that a later save does
        // not carry the id of a record that could not be loaded.
        qID = QStringLiteral("0");
        InputState = core::isInsert;
        ShowInputState();
        core::ShowInfoMess(this, QStringLiteral("没有找到单据数据，可能已被删除！请刷新后重试"));
        return;
    }
    auto t = [&](const char* k) { return core::JsonMemberText(rec, QString::fromLatin1(k)); };
    qID = t("IN_ID");
    // The record keeps its own partner: a later save names it, not the last query's.
    if (const qint64 partner = t("IN_CustID").toLongLong(); partner > 0) {
        qCustID = partner;
        AEDT_Partner->setText(t("IN_CustNm"));
        AEDT_Partner->setProperty("Tag", partner);
    }
    ADT_FP->setDate(QDate::fromString(t("IN_Date"), QStringLiteral("yyyy-MM-dd")));
    // Title and tax number are set before the rows, because filling the rows ends in
    // UpdateInvoiceTotal, which completes only empty boxes. The amount set below is then replaced
    // by the sum of the ticked rows.
    AEDT_Tt->setText(t("IN_Cntt"));
    AEDT_Sh->setText(t("IN_Dutynum"));
    AEDT_FpH->setText(t("IN_Code"));
    AEDT_Je->setText(core::FloatToTextMax(2, core::TextToDouble(t("IN_Amount"))));
    Json hx;
    // Without readable shares the rows are still shown, but none of them is ticked.
    if (!core::ParseJsonText(t("IN_IHXList"), hx) || !hx.is_object())
        hx = Json::object();
    if (rec.contains("SubData") && rec["SubData"].is_array()) {
        if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
            BuildInvoiceColumns();
        FillDocuments(rec["SubData"], &hx);
    }
    InputState = core::isEdit;
    ShowInputState();
    ShowInvoicePanel(true);
}

// Drops the current invoice after a question and returns to the filter panel, whose fields keep
// their contents. Setting qID to "0" detaches the next save from the old record, and the insert
// state enables the query button again.
void InvoiceEntry::SearchAgain() {
    if (!core::ShowAskMess(this, QStringLiteral("确定要放弃本次修改，重新查询数据吗？")))
        return;
    editors_->CloseEditor(false);
    qID = QStringLiteral("0");
    ASG_Tp->BeginUpdate();
    ASG_Tp->RemoveAllCheckBoxes();
    ClearGrid();
    ResetDataRows(1);
    ASG_Tp->EndUpdate();
    InputState = core::isInsert;
    ShowInputState();
    ShowInvoicePanel(false);
}

// Exactly one of the two panels is visible. Painting is held back during the exchange so that no
// state with both or neither appears, and the focus moves only when the screen itself is on view.
void InvoiceEntry::ShowInvoicePanel(bool show) {
    setUpdatesEnabled(false);
    APNL_4->setVisible(!show);
    APNL_3->setVisible(show);
    setUpdatesEnabled(true);
    if (isVisible())
        (show ? static_cast<QWidget*>(ADT_FP) : static_cast<QWidget*>(AEDT_Partner))->setFocus();
}

void InvoiceEntry::ShowInputState() {
    const bool edit = InputState == core::isEdit;
    lbl1->setText(edit ? QStringLiteral("{编辑修改状态}") : QStringLiteral("{新增状态}"));
    lbl1->setStyleSheet(edit ? QStringLiteral("color:#804040;") : QStringLiteral("color:#0080C0;"));
    // An invoice being edited keeps its own rows; a new query is possible again after SearchAgain.
    ATB_Qry->setEnabled(!edit);
}

// Handles Enter for the fields registered in the constructor and returns true to consume the key.
// On the sales screen Enter in the invoice date and tax number goes on to the base class.
bool InvoiceEntry::eventFilter(QObject* obj, QEvent* ev) {
    if (core::IsEnterKeyPress(ev)) {
        if (obj == AEDT_DH) {
            QueryDocuments();
            return true;
        }
        // The purchase screen walks on from the date; Enter in the tax number moves on to the
        // save button instead of saving a half-checked record.
        if (!kind.sales && obj == ADT_FP) {
            AEDT_FpH->setFocus();
            return true;
        }
        if (!kind.sales && obj == AEDT_Sh) {
            ATB_2->setFocus();
            return true;
        }
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace finance
