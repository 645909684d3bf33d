/*
 * Lists registered invoices for a date range, in three variants that share one window: purchase,
 * sales, and a statement that can switch between received and issued invoices. The constructor
 * builds the filter bar for the variant, and ACreate sets the start values and columns. A query
 * turns the filters into a JSON object, sends it to the service and fills the grid from the reply.
 * The chosen partner's id travels in the "Tag" property of its text box, which typing resets to 0.
 * Outside the statement, rows can be opened for editing or deleted through their IN_ID.
 */
#include "InvoiceList.h"

#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "masterdata/TFCustList.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace finance {

namespace {

// An invalid date gives an empty string, as QDate::toString does.
QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The variant decides which widgets exist: the purchase list has no AEDT_Cust, the sales list no
// AEDT_Supp, and the statement has both but no picker button. Code that touches these pointers
// must allow for null or go through PartnerBox.
InvoiceList::InvoiceList(QWidget* parent, Variant v) : TFFBaseGrid(parent), variant(v) {
    const bool statement = v == Variant::Statement;
    CAL_4->setText(statement             ? QStringLiteral("发票对账单")
                   : v == Variant::Sales ? QStringLiteral("销售开票记录")
                                         : QStringLiteral("进货收票记录"));
    APNL_5Cpt->setText(statement             ? QStringLiteral("发票列表")
                       : v == Variant::Sales ? QStringLiteral("销售开票记录列表")
                                             : QStringLiteral("进货收票记录表"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    if (statement) {
        ACB_Frend = new QComboBox(p);
        ACB_Frend->setObjectName(QStringLiteral("ACB_Frend"));
        core::ComboAddItem(ACB_Frend, QStringLiteral("10035"), QStringLiteral("收到发票"));
        core::ComboAddItem(ACB_Frend, QStringLiteral("10034"), QStringLiteral("开出发票"));
        // Index 0 is received and index 1 issued; Sales() tests the index, so the order of the two
        // items matters.
        ACB_Frend->setCurrentIndex(0);
        AddField(QStringLiteral("收开类别"), ACB_Frend);
    }
    if (v != Variant::Sales) {
        AEDT_Supp = NewFilterEdit(QStringLiteral("AEDT_Supp"),
                                  statement ? QStringLiteral("编码/名称/缩写")
                                            : QStringLiteral("供应商编号/拼音缩写"));
        // The label made by AddField is kept as a property of the box, so that ApplyInvoiceKind
        // can hide the label together with its box.
        if (statement)
            AEDT_Supp->setProperty("labelWidget", QVariant::fromValue<QObject*>(AddField(
                                                      QStringLiteral("供应商"), AEDT_Supp)));
        else
            bar->addWidget(AEDT_Supp);
        BindFilterEdit(AEDT_Supp);
        // Typing by hand makes the stored id stale, so it drops to 0. The signal is textEdited,
        // not textChanged, so a name set from code with setText does not wipe the id.
        connect(AEDT_Supp, &QLineEdit::textEdited, this,
                [this] { AEDT_Supp->setProperty("Tag", 0); });
    }
    if (v != Variant::Purchase) {
        AEDT_Cust = NewFilterEdit(QStringLiteral("AEDT_Cust"), QStringLiteral("客户编号/拼音缩写"));
        if (statement)
            AEDT_Cust->setProperty("labelWidget", QVariant::fromValue<QObject*>(
                                                      AddField(QStringLiteral("客户"), AEDT_Cust)));
        else
            bar->addWidget(AEDT_Cust);
        BindFilterEdit(AEDT_Cust);
        connect(AEDT_Cust, &QLineEdit::textEdited, this,
                [this] { AEDT_Cust->setProperty("Tag", 0); });
    }
    if (!statement) {
        AMB_Supp = core::NamedToolButton("AMB_Supp", QStringLiteral("…"), p);
        AMB_Supp->setToolTip(QStringLiteral("选择供应商"));
        bar->addWidget(AMB_Supp);
        // The purchase list picks among suppliers, the sales list among customers.
        connect(AMB_Supp, &QToolButton::clicked, this, [this] {
            QString name, code, id;
            // A cancelled dialog leaves both the name and the id as they were.
            if (!masterdata::SelectCustDlg(this, name, code, id, Sales() ? 1 : 2))
                return;
            PartnerBox()->setText(name);
            PartnerBox()->setProperty("Tag", id.toLongLong());
        });
    }
    // Makes a button with a menu of choices. QueryObject sends the button's Tag as the index of
    // the choice, and QueryInvoiceList uses its text as a caption.
    auto kindButton = [&](const char* name, const QStringList& captions) {
        QToolButton* b = NewToolButton(name, QString());
        BindKindMenu(b, captions);
        bar->addWidget(b);
        return b;
    };
    ATB_RQ = kindButton("ATB_RQ", {QStringLiteral("发票日期"), QStringLiteral("单据日期")});
    ADT_S = NewDateEdit("ADT_S");
    bar->addWidget(ADT_S);
    ADT_E = NewDateEdit("ADT_E");
    AddField(QStringLiteral("至"), ADT_E);
    core::ShowDateEditCheckBox(ADT_E, false);
    ATB_1 = core::NamedToolButton("ATB_1", QStringLiteral("本日"), p);
    BindDatePresets(ATB_1, ADT_S, ADT_E);
    bar->addWidget(ATB_1);
    ATB_DJ = kindButton("ATB_DJ", {QStringLiteral("发票号"), QStringLiteral("单据号")});
    AEDT_Code = new QLineEdit(p);
    AEDT_Code->setObjectName(QStringLiteral("AEDT_Code"));
    bar->addWidget(AEDT_Code);
    ATB_btn2 = core::NamedToolButton("ATB_btn2", QStringLiteral("查询"), p);
    bar->addWidget(ATB_btn2);
    bar->addStretch();
    AEDT_Code->installEventFilter(this);

    ATB_2 = NewPrintButton("ATB_2", QStringLiteral("打印"), this);
    ButtonLayout()->addWidget(ATB_2);

    connect(ATB_btn2, &QToolButton::clicked, this, [this] { QueryInvoiceList(); });
    // Connected last, when both partner boxes exist: ApplyInvoiceKind dereferences them, and the
    // setCurrentIndex above would otherwise reach it too early.
    if (ACB_Frend)
        connect(ACB_Frend, &QComboBox::currentIndexChanged, this, [this] { ApplyInvoiceKind(); });
}

// In the statement the answer follows the combo box and can change while the window is open; in
// the other variants it is fixed.
bool InvoiceList::Sales() const {
    if (variant == Variant::Statement)
        return ACB_Frend->currentIndex() == 1;
    return variant == Variant::Sales;
}

// Not null in any variant: the purchase list gets here with Sales() false, the sales list with it
// true, and the statement owns both boxes.
QLineEdit* InvoiceList::PartnerBox() const {
    return Sales() ? AEDT_Cust : AEDT_Supp;
}

void InvoiceList::BuildListColumns() {
    using A = core::ColAlign;
    using C = core::ColumnText;
    std::vector<C> defs = {{"A", "序", 30, A::Center, false}};
    if (variant != Variant::Statement)
        defs.push_back({"B", "操作", 60, A::Center, false});
    // The first text of each entry is the field key that FillInvoiceList writes by, so it has to
    // match the reply's member names. For the purchase list only the heading of 开票金额 changes, not
    // its key.
    const std::vector<C> rest = {
        {"单据日期", "单据日期", 80, A::Center, false},
        {"单据编号", "单据编号", 120, A::Center, false},
        {"单据类型", "单据类型", 80, A::Center, false},
        {"往来单位", "往来单位", 300, A::Left, false},
        {"单据金额", "单据金额", 80, A::Right, false},
        {"开票金额", variant == Variant::Purchase ? "收票金额" : "开票金额", 80, A::Right, false},
        {"发票日期", "发票日期", 80, A::Center, false},
        {"发票金额", "发票金额", 80, A::Right, false},
        {"发票号", "发票号", 100, A::Left, false},
        {"发票抬头", "发票抬头", 150, A::Left, false},
        {"登记日期", "登记日期", 80, A::Center, false},
        {"IN_ID", "IN_ID", 100, A::Center, true},
    };
    defs.insert(defs.end(), rest.begin(), rest.end());
    dataCol_H = Json::object();
    dataCol_H["ColH"] = core::ColumnDefs(defs);
    GridHeadCpt_N(0);
}

void InvoiceList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    ACHK_FY->setChecked(false);
    ACHK_FY->setVisible(false);
    APNL_Bttm->setVisible(false);
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    // With the end date unticked, the first query covers the start day alone.
    core::SetDateEditChecked(ADT_E, false);
    // The constructor chose the combo entry before its signal was connected, so the customer box
    // has to be hidden here once.
    if (variant == Variant::Statement)
        ApplyInvoiceKind();
    BuildListColumns();
}

// Closing is not refused here: the base class runs for the purchase and sales lists, but its
// result is not used.
bool InvoiceList::AClose() {
    if (variant != Variant::Statement)
        TFFBaseGrid::AClose();
    return true;
}

// The id arrives as text; text that is not a number becomes 0, which counts as no partner.
void InvoiceList::TipSuppReturn(const QString& sVal) {
    if (AEDT_Supp)
        AEDT_Supp->setProperty("Tag", sVal.toLongLong());
}

void InvoiceList::TipCustReturn(const QString& sVal) {
    if (AEDT_Cust)
        AEDT_Cust->setProperty("Tag", sVal.toLongLong());
}

// Shows the partner box that fits the chosen kind and empties the other. The emptied text matters
// because QueryInvoiceList records both boxes of the statement.
void InvoiceList::ApplyInvoiceKind() {
    if (!ACB_Frend)
        return;
    const bool sales = Sales();
    QLineEdit* shown = sales ? AEDT_Cust : AEDT_Supp;
    QLineEdit* hidden = sales ? AEDT_Supp : AEDT_Cust;
    for (QLineEdit* e : {shown, hidden}) {
        e->setVisible(e == shown);
        if (auto* l = qobject_cast<QWidget*>(e->property("labelWidget").value<QObject*>()))
            l->setVisible(e == shown);
    }
    hidden->clear();
    // clear() does not emit textEdited, so the id has to be reset by hand.
    hidden->setProperty("Tag", 0);
}

Json InvoiceList::QueryObject() const {
    QLineEdit* box = PartnerBox();
    // An empty box means no partner even if an old id is still in Tag. Text typed without choosing
    // a partner also gives 0, as typing resets the Tag.
    const qint64 partner = box->text().trimmed().isEmpty() ? 0 : box->property("Tag").toLongLong();
    Json q = Json::object();
    // The statement sends CustID and tblType as numbers, the two lists send them as strings.
    if (variant == Variant::Statement)
        q["CustID"] = partner;
    else
        q["CustID"] = core::IntToTextBlank(int(partner)).toStdString();
    q["sDate"] = DateText(ADT_S->date()).toStdString();
    // With the end date unticked, eDate repeats sDate, so the range is one day.
    q["eDate"] =
        DateText(core::DateEditChecked(ADT_E) ? ADT_E->date() : ADT_S->date()).toStdString();
    q["DateIdx"] = ATB_RQ->property("Tag").toInt();
    q["codeIdx"] = ATB_DJ->property("Tag").toInt();
    q["code"] = core::DropSpecialChars(AEDT_Code->text()).toStdString();
    if (variant == Variant::Statement)
        q["tblType"] = Sales() ? 10034 : 10035;
    else
        q["tblType"] = variant == Variant::Sales ? "10034" : "10035";
    return q;
}

bool InvoiceList::QueryInvoiceList() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildListColumns();
    const Json q = QueryObject();
    std::string answer;
    // A failed call returns before anything is changed, so the grid and qQryWhere still describe
    // the previous query.
    if (!core::GetInvoiceDataList(wire::DumpCompact(q), answer))
        return false;
    qQryWhere = Json::object();
    std::vector<core::TJOSNRec> left;
    if (variant == Variant::Statement) {
        left = {core::MakeJsonRec(QStringLiteral("收开类别"), ACB_Frend->currentText()),
                core::MakeJsonRec(QStringLiteral("供应商"), AEDT_Supp->text()),
                core::MakeJsonRec(QStringLiteral("客户"), AEDT_Cust->text())};
    } else {
        left = {core::MakeJsonRec(Sales() ? QStringLiteral("客户") : QStringLiteral("供应商"),
                                  PartnerBox()->text())};
    }
    left.push_back(core::MakeJsonRec(ATB_DJ->text(), AEDT_Code->text()));
    qQryWhere["上左"] = core::JsonRecsToObj(left);
    // The dates are taken from the query object, not from the widgets, so the recorded end date is
    // the one really sent, even when the end box is unticked.
    qQryWhere["上右"] = core::JsonRecsToObj(
        {core::MakeJsonRec(ATB_RQ->text(), QString::fromStdString(q["sDate"])),
         core::MakeJsonRec(QStringLiteral("至"), QString::fromStdString(q["eDate"]))});
    return FillInvoiceList(QString::fromStdString(answer));
}

// Replaces the grid's rows with the reply. A reply that is not a JSON array returns false before
// the grid is touched; an empty array clears the list and counts as success.
bool InvoiceList::FillInvoiceList(const QString& reply) {
    Json rows;
    if (!core::ParseJsonArray(reply, rows) || !rows.is_array())
        return false;
    ASG_Tp->BeginUpdate();
    ResetDataRows(int(rows.size()), false);
    const int first = ASG_Tp->FirstDataRow();
    int row = first;
    for (const Json& e : rows) {
        // Numbers start at 1 whatever the header height: with the first data row at 2, row 4 gets
        // 4 - 2 + 1 = 3.
        SetCells(QStringLiteral("A"), row, QString::number(row - first + 1));
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it) {
                const QString field = QString::fromStdString(it.key());
                // A and B belong to the row number and the buttons, so reply members with these
                // names must not overwrite them.
                if (field != QLatin1String("A") && field != QLatin1String("B"))
                    SetCells(field, row,
                             core::GridPlainText(core::FormatCellText(core::JsonText(it.value()))));
            }
        if (variant != Variant::Statement)
            SetCells(
                QStringLiteral("B"), row,
                SetPAlg(GetHtmlBtn(core::htEdit) + QStringLiteral(" ") + GetHtmlBtn(core::htDel),
                        core::JsonMemberText(e, QStringLiteral("IN_UserID"))));
        // Comes after the cells are filled, since the height depends on their content.
        ASG_Tp->FitRowHeight(row);
        ++row;
    }
    ASG_Tp->EndUpdate();
    SetGridPageAll(1, 1);
    setStateTxt(QStringLiteral("发票"));
    return true;
}

void InvoiceList::edtOneRow(int aRow) {
    if (variant == Variant::Statement)
        return;
    ASG_Tp->SetCurrentRow(aRow);
    const QString id = GetCells(QStringLiteral("IN_ID"), aRow);
    if (id.isEmpty())
        return;
    // For id 57 the argument is {ID:57,type:"edt"}. The statement has already returned, so Sales()
    // here depends on the variant alone.
    core::SessionHost().OpenMenuItem(Sales() ? core::mtSellInvoice : core::mtOdresInvoice,
                                     QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
}

void InvoiceList::delOneRow(int aRow) {
    if (variant == Variant::Statement)
        return;
    ASG_Tp->SetCurrentRow(aRow);
    const QString id = GetCells(QStringLiteral("IN_ID"), aRow);
    // The id is tested first, so a row without a record does not raise the question.
    if (id.isEmpty() || !core::ShowAskMess(this, QStringLiteral("确认要删除该发票记录吗？")))
        return;
    std::string answer;
    // The service deletes first; if it fails, the rows stay in the grid.
    if (!core::DelInvoiceData(id.toStdString(), answer))
        return;
    // Removal goes by the IN_ID value, not by aRow.
    delGridRows(GetFildColIdx(QStringLiteral("IN_ID")), id);
    setStateTxt(QStringLiteral("发票"));
}

bool InvoiceList::eventFilter(QObject* obj, QEvent* ev) {
    // Enter in the number box runs the query: on release in the sales list, on press elsewhere.
    const QEvent::Type wanted = variant == Variant::Sales ? QEvent::KeyRelease : QEvent::KeyPress;
    if (obj == AEDT_Code && (ev->type() == QEvent::KeyPress || ev->type() == QEvent::KeyRelease)) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            // Both the press and the release of Enter are swallowed, but only the wanted one
            // queries, so a single keystroke does not run the query twice.
            if (ev->type() == wanted)
                QueryInvoiceList();
            return true;
        }
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace finance
