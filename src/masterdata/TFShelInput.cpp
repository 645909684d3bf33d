/*
 * Asks for the production date, quantity and price of a commodity and works out its batch number.
 * InputShelDlg copies the caller's values into the dialog, shows it, and copies them back through
 * its references. FormShow puts them on the form, and btn1Click takes them off again after its
 * checks. qXLH follows the date: a change of date computes it anew.
 */
#include "TFShelInput.h"

#include "SerialRun.h"
#include "core/dialogs/DialogGuard.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"

#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace masterdata {

namespace {

// Negative numbers pass here; for the quantity, btn1Click asks for a value above zero.
QLineEdit* NumberEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    auto* v = new QDoubleValidator(-1e12, 1e12, 2, e);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale::c());
    e->setValidator(v);
    return e;
}

} // namespace

TFShelInput::TFShelInput(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFShelInput"));
    setWindowTitle(QStringLiteral("保质期"));
    AHL_2->setText(QStringLiteral("请录入商品的保质期信息"));
    AHL_Hint->setText(QStringLiteral("生产日期是必填项哦"));
    resize(420, 300);

    auto* form = new QFormLayout;
    ADT_Yd = new QDateEdit(APNL_2);
    ADT_Yd->setObjectName(QStringLiteral("ADT_Yd"));
    ADT_Yd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ADT_Yd->setCalendarPopup(true);
    AEDT_ZKJ = NumberEdit(APNL_2, "AEDT_ZKJ");
    AEDT_DJ = NumberEdit(APNL_2, "AEDT_DJ");
    form->addRow(QStringLiteral("生产日期"), ADT_Yd);
    form->addRow(QStringLiteral("数量"), AEDT_ZKJ);
    form->addRow(QStringLiteral("单价"), AEDT_DJ);
    ContentLayout()->addLayout(form);
    ContentLayout()->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(ADT_Yd), static_cast<QWidget*>(AEDT_ZKJ),
                       static_cast<QWidget*>(AEDT_DJ)})
        if (auto* l = qobject_cast<QLabel*>(form->labelForField(w)))
            l->setBuddy(w);

    // A new date replaces a stored batch number too, so the two stay together.
    connect(ADT_Yd, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        qXLH = SystemBatchNo(core::DateToText(d), qCmmdtID);
        ShowBatchNo();
    });
    connect(AEDT_ZKJ, &QLineEdit::returnPressed, this, [this] { AEDT_DJ->setFocus(); });
    connect(AEDT_DJ, &QLineEdit::returnPressed, this, [this] { btn1->click(); });
}

void TFShelInput::ShowBatchNo() {
    AHL_1->setStyleSheet(QString());
    AHL_1->setText(QStringLiteral("系统批号：<FONT color=\"#0000FF\">") + qXLH +
                   QStringLiteral("</FONT>"));
    AHL_1->setVisible(true);
}

void TFShelInput::FormShow() {
    TFBase::FormShow();
    tmr1->stop();
    // A blank date means today, and so does text that gives no valid date.
    const QDate d = qDate.isEmpty() ? QDate::currentDate() : core::TextToDate(qDate);
    {
        // Showing the stored date keeps the stored batch number.
        const QSignalBlocker block(ADT_Yd);
        ADT_Yd->setDate(d.isValid() ? d : QDate::currentDate());
    }
    AEDT_ZKJ->setText(qSl);
    AEDT_DJ->setText(qDj);
    // With the signal blocked above, a missing number has to be computed here.
    if (qXLH.isEmpty())
        qXLH = SystemBatchNo(core::DateToText(ADT_Yd->date()), qCmmdtID);
    ShowBatchNo();
    ADT_Yd->setFocus();
}

void TFShelInput::btn1Click() {
    TFBase::btn1Click();
    // An empty quantity or one not above zero would book a batch of nothing.
    const QString qty = AEDT_ZKJ->text().trimmed();
    if (qty.isEmpty() || core::TextToDouble(qty) <= 0) {
        core::CheckEditInput(this, AEDT_ZKJ, AEDT_ZKJ->text().trimmed());
        return;
    }
    // Today is what FormShow fills in when no date came along, so a date left untouched is
    // confirmed once more.
    if (ADT_Yd->date() == QDate::currentDate() &&
        !core::ShowAskMess(this, QStringLiteral("您确认生产日期是今天吗？")))
        return;
    // Written only after both checks, so a refused OK leaves these values as they were.
    qDate = ADT_Yd->date().toString(QStringLiteral("yyyy-MM-dd"));
    qSl = AEDT_ZKJ->text();
    qDj = AEDT_DJ->text();
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFShelInput::btn2Click() {
    TFBase::btn2Click();
    isEdit = false;
    SetModalResult(core::mrClose);
}

// batchNo may come in empty, and FormShow then computes one; a given number is kept until the date
// is changed.
bool InputShelDlg(QWidget* owner, const QString& commodityId, QString& date, QString& quantity,
                  QString& price, QString& batchNo) {
    core::DialogGuard<TFShelInput> guard;
    if (guard.refused())
        return false;
    // Owned by the application, as the line's own frame may go away meanwhile.
    QPointer<TFShelInput> dlg = new TFShelInput(nullptr);
    dlg->qCmmdtID = commodityId;
    dlg->qDate = date;
    dlg->qSl = quantity;
    dlg->qDj = price;
    dlg->qXLH = batchNo;
    const bool ok = core::ShowDialog(owner, dlg);
    // If the dialog was destroyed while it ran, the caller's variables stay unchanged.
    if (!dlg)
        return false;
    date = dlg->qDate;
    quantity = dlg->qSl;
    price = dlg->qDj;
    batchNo = dlg->qXLH;
    delete dlg.data();
    return ok;
}

} // namespace masterdata
