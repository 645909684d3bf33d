/*
 * Shows other income and expense lines in the shared report frame, with an added box for the kind
 * of document. The kind decides what the category box offers: ACreate fetches the income and
 * expense lists once, and ACB_BillChange fills the box from the matching one. The order of the
 * kind items matters, because their index is sent with the query and also picks the list.
 */
#include "UOtherBP.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/UColumnDef.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace finance {

using workspace::ReportDescription;
using V = workspace::ReportValue;

ReportDescription OtherBPReport() {
    ReportDescription d;
    d.title = QStringLiteral("其它收支明细");
    d.qryType = QStringLiteral("OtherBP");
    d.commodityBox = false;
    d.tagBox = d.depotBox = false;
    d.endDate = true;
    d.returnKey.clear();
    d.startCaption = QStringLiteral("单据日期");
    d.staffCaption = QStringLiteral("经手人");
    d.typeCaption = QStringLiteral("项目");
    // Own means the frame does not load this list; ACB_BillChange fills it.
    d.typeList = workspace::ReportList::Own;
    d.enterQueries = {QStringLiteral("ACB_Type")};
    // iType is the index of the kind box: 0 for both kinds, 1 for income, 2 for expense. The
    // category goes out as text, as its items are plain names without an id.
    d.queryKeys = {{"UserID", V::StaffId},
                   {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},
                   {"iType", V::ModeIndex},
                   {"itme", V::CategoryText}};
    d.columns = workspace::ReportColumns(QStringLiteral(
        "单据日期 80 C;单据编号 120 L;票据类型 100 L;项目 100 L;摘要 120 L;收入 90 R;"
        "支出 90 R;往来单位 200 L;备注 120 L;FID 0 L"));
    d.footerWord = QStringLiteral("其他收支");
    d.printLeft = {{QStringLiteral("经手人"), V::StaffText},
                   {QStringLiteral("单据"), V::ModeText},
                   {QStringLiteral("项目"), V::CategoryText}};
    d.printRight = {{QStringLiteral("日期"), V::StartDate}, {QStringLiteral("至"), V::OpenEndDate}};
    d.saveLayoutOnClose = true;
    return d;
}

TFFOtherBP::TFFOtherBP(QWidget* parent) : TFFReport(parent, OtherBPReport()) {
    ACB_Bill = new QComboBox(APNL_4);
    ACB_Bill->setObjectName(QStringLiteral("ACB_Bill"));
    ACB_Bill->addItems(
        {QStringLiteral("所有收支单"), QStringLiteral("其他收入单"), QStringLiteral("其他支出单")});
    // The kind box is the frame's mode box: its index is the query's iType.
    ACB_Qry = ACB_Bill;
    QHBoxLayout* bar = FilterLayout();
    const int at = bar->indexOf(ACB_Type) - 1; // before the label of 项目
    auto* label = new QLabel(QStringLiteral("单据"), APNL_4);
    label->setBuddy(ACB_Bill);
    // Both go in at the same index, the box first. With at = 5 the box lands on 5, then the label
    // takes 5 and pushes the box to 6, so the label stands on the left.
    bar->insertWidget(at, ACB_Bill);
    bar->insertWidget(at, label);
    ACB_Bill->installEventFilter(this);
    // Connected after the items are added, because filling an empty combo box already changes its
    // index and would call the handler too early.
    connect(ACB_Bill, &QComboBox::currentIndexChanged, this, [this] { ACB_BillChange(); });
}

void TFFOtherBP::ACreate(const QString& sJson) {
    TFFReport::ACreate(sJson);
    std::string income, expense;
    // A failed call leaves the list as it was, which on first opening is empty; the screen still
    // opens.
    if (core::GetBasicInIncomeType(income))
        qBalanceType = QString::fromStdString(income);
    if (core::GetBasicInExpenseType(expense))
        qPaymentsType = QString::fromStdString(expense);
    // Opening the screen does not change the index, so the category box is brought in line by
    // hand, after the lists are there.
    ACB_BillChange();
}

void TFFOtherBP::ACB_BillChange() {
    const int kind = ACB_Bill->currentIndex();
    ACB_Type->clear();
    if (kind == 1 || kind == 2) {
        QStringList items;
        core::SplitText(kind == 1 ? qBalanceType : qPaymentsType, QLatin1Char(','), items);
        ACB_Type->addItems(items);
        ACB_Type->setEnabled(true);
    } else {
        // For all kinds, and for no selection, the box is empty and off, so no category narrows
        // the query.
        ACB_Type->setEnabled(false);
    }
    // Adding items to an empty box selects the first one. Clearing the selection keeps a category
    // from filtering before the user picks it.
    ACB_Type->setCurrentIndex(-1);
}

bool TFFOtherBP::eventFilter(QObject* obj, QEvent* ev) {
    // Enter in 单据 moves on to 项目.
    if (obj == ACB_Bill && ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            // A disabled box cannot take the focus, so Enter goes on to the query button when no
            // category can be chosen.
            if (ACB_Type->isEnabled())
                ACB_Type->setFocus();
            else
                ATB_btn2->setFocus();
            // The key is used up here, so the base filter does not act on it as well.
            return true;
        }
    }
    return TFFReport::eventFilter(obj, ev);
}

} // namespace finance
