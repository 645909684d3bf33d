/*
 * Lets the user build a list of serial numbers for one document line, together with a unit price,
 * and hands both back as text. The caller's comma list is spread over the grid, one serial per
 * row, with row 1 mirroring the base serial's edit. Generating replaces the whole table, and OK
 * checks the rows before the dialog closes. The grid cells hold the list, so counting and reading
 * walk them afresh.
 */
#include "TFIMEI.h"

#include "SerialRun.h"
#include "core/dialogs/DialogGuard.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>

namespace masterdata {

namespace {

constexpr int cNo = 0, cLink = 1, cNumber = 2;

} // namespace

TFIMEI::TFIMEI(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFIMEI"));
    setWindowTitle(QStringLiteral("序列号"));
    AHL_2->setText(QStringLiteral("序列号批量生成"));
    AHL_Hint->setText(QStringLiteral("连续多条序列号可以设置自动填充"));
    resize(560, 560);

    auto* form = new QGridLayout;
    AEDT_Price = new QLineEdit(QStringLiteral("0"), APNL_2);
    AEDT_Price->setObjectName(QStringLiteral("AEDT_Price"));
    // StandardNotation refuses exponents such as 1e5, and the C locale fixes the dot as decimal
    // sign whatever the system locale is. Negative prices are accepted.
    auto* pv = new QDoubleValidator(-1e12, 1e12, 2, AEDT_Price);
    pv->setNotation(QDoubleValidator::StandardNotation);
    pv->setLocale(QLocale::c());
    AEDT_Price->setValidator(pv);
    AEDT_ZKJ = new QLineEdit(APNL_2);
    AEDT_ZKJ->setObjectName(QStringLiteral("AEDT_ZKJ"));
    ASE_S = new QSpinBox(APNL_2);
    ASE_S->setObjectName(QStringLiteral("ASE_S"));
    ASE_S->setRange(1, 9999);
    ASE_E = new QSpinBox(APNL_2);
    ASE_E->setObjectName(QStringLiteral("ASE_E"));
    ASE_E->setRange(1, 9999);
    ASE_Inc = new QSpinBox(APNL_2);
    ASE_Inc->setObjectName(QStringLiteral("ASE_Inc"));
    ASE_Inc->setRange(1, 50);
    ATB_btn3 = new QPushButton(QStringLiteral("批量生成"), APNL_2);
    ATB_btn3->setObjectName(QStringLiteral("ATB_btn3"));
    ATB_btn3->setAutoDefault(false);
    form->addWidget(core::BuddyLabel(QStringLiteral("单价"), AEDT_Price, APNL_2), 0, 0);
    form->addWidget(AEDT_Price, 0, 1, 1, 3);
    form->addWidget(core::BuddyLabel(QStringLiteral("序列号"), AEDT_ZKJ, APNL_2), 1, 0);
    form->addWidget(AEDT_ZKJ, 1, 1, 1, 3);
    form->addWidget(core::BuddyLabel(QStringLiteral("自"), ASE_S, APNL_2), 2, 0);
    form->addWidget(ASE_S, 2, 1);
    form->addWidget(core::BuddyLabel(QStringLiteral("至"), ASE_E, APNL_2), 2, 2);
    form->addWidget(ASE_E, 2, 3);
    form->addWidget(core::BuddyLabel(QStringLiteral("位递增  生成数量"), ASE_Inc, APNL_2), 3, 0);
    form->addWidget(ASE_Inc, 3, 1);
    form->addWidget(ATB_btn3, 3, 3);
    ContentLayout()->addLayout(form);

    ASG_M = new platform::QuilloGrid(APNL_2);
    ASG_M->setObjectName(QStringLiteral("ASG_M"));
    ASG_M->SetColCount(3);
    ASG_M->SetRowCount(2);
    ASG_M->SetCell(cLink, 0, QStringLiteral("操作"));
    ASG_M->SetCell(cNumber, 0, QStringLiteral("序列号"));
    ASG_M->SetColWidth(cNo, 40);
    ASG_M->SetColWidth(cLink, 50);
    ASG_M->SetColWidth(cNumber, 360);
    ASG_M->SetColAlignment(cNo, Qt::AlignCenter);
    ASG_M->SetColAlignment(cLink, Qt::AlignCenter);
    ASG_M->View()->horizontalHeader()->setStretchLastSection(true);
    ContentLayout()->addWidget(ASG_M, 1);

    // textChanged also fires for setText, so SetIMEI and the upper-casing below refresh row 1
    // through the same slot.
    connect(AEDT_ZKJ, &QLineEdit::textChanged, this, &TFIMEI::BaseChanged);
    // textEdited comes only from the user, so the setText inside does not call this again. It does
    // move the cursor to the end, hence the saved position.
    connect(AEDT_ZKJ, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = AEDT_ZKJ->cursorPosition();
            AEDT_ZKJ->setText(up);
            AEDT_ZKJ->setCursorPosition(pos);
        }
    });
    connect(ATB_btn3, &QPushButton::clicked, this, &TFIMEI::Generate);
    // Row 1 carries -- instead of the delete link, so it offers no deletion. Row numbers are
    // stored text and must be rewritten after a removal.
    connect(ASG_M, &platform::QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) {
                if (href != QLatin1String("del") || !ASG_M->IsDataRow(row))
                    return;
                if (!core::ShowAskMess(this, QStringLiteral("确认要删除此行吗？")))
                    return;
                ASG_M->RemoveRows(row, 1);
                NumberRows();
            });
    for (QWidget* w : {static_cast<QWidget*>(AEDT_Price), static_cast<QWidget*>(AEDT_ZKJ),
                       static_cast<QWidget*>(ASE_S), static_cast<QWidget*>(ASE_E),
                       static_cast<QWidget*>(ASE_Inc)})
        w->installEventFilter(this);
}

void TFIMEI::FormShow() {
    TFBase::FormShow();
    if (AEDT_Price->isEnabled())
        AEDT_Price->setFocus();
    else
        AEDT_ZKJ->setFocus();
}

bool TFIMEI::eventFilter(QObject* watched, QEvent* event) {
    if (core::EnterAlongChain(watched, event, {AEDT_Price, AEDT_ZKJ, ASE_S, ASE_E, ASE_Inc},
                              [this] { Generate(); }))
        return true;
    if (event->type() == QEvent::FocusIn) {
        if (watched == AEDT_ZKJ || watched == AEDT_Price) {
            core::CloseIme(this);
            auto* e = static_cast<QLineEdit*>(watched);
            // Queued, because a mouse press that brings the focus is handled after FocusIn and
            // would clear a selection made right here.
            QMetaObject::invokeMethod(e, &QLineEdit::selectAll, Qt::QueuedConnection);
        } else if (auto* s = qobject_cast<QSpinBox*>(watched)) {
            QMetaObject::invokeMethod(s, &QSpinBox::selectAll, Qt::QueuedConnection);
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == AEDT_ZKJ || watched == AEDT_Price)
            core::RestoreIme();
    }
    return TFBase::eventFilter(watched, event);
}

// Keeps row 1 equal to the base serial and lets DetectSerialRun propose the digit range. s and e
// go in with the current spin values and are passed by reference; setValue clamps them to 1 to
// 9999. Rows from 2 on keep their old serials until Generate runs.
void TFIMEI::BaseChanged(const QString& text) {
    ASG_M->SetCell(cLink, 1, QStringLiteral("--"));
    ASG_M->SetCell(cNumber, 1, text);
    int s = ASE_S->value(), e = ASE_E->value();
    DetectSerialRun(text, s, e);
    ASE_E->setValue(e);
    ASE_S->setValue(s);
    NumberRows();
}

void TFIMEI::NumberRows() {
    for (int r = ASG_M->FirstDataRow(); r <= ASG_M->LastDataRow(); ++r)
        ASG_M->SetCell(cNo, r, QString::number(r));
}

int TFIMEI::NumberCount() const {
    int n = 0;
    for (int r = ASG_M->FirstDataRow(); r <= ASG_M->LastDataRow(); ++r)
        if (!ASG_M->Cell(cNumber, r).trimmed().isEmpty())
            ++n;
    return n;
}

// On failure the user has been told and the table is unchanged. On success the rows still lack
// their numbers, and the count leaves out the heading: 6 rows are 5 serials.
void TFIMEI::Generate() {
    if (!GenerateSerialRows(this, ASG_M, AEDT_ZKJ->text(), ASE_S->value(), ASE_E->value(),
                            ASE_Inc->value(), cLink, cNumber))
        return;
    NumberRows();
    SetTipText(GeneratedSerialsTip(ASG_M->RowCount() - 1), true);
    btn1->setFocus();
}

// An empty list leaves the blank row made by the constructor. Setting the base fires BaseChanged,
// which writes row 1, so the rows are made first. A1,A2,A3 gives 4 grid rows, with A1 in row 1 and
// delete links in rows 2 and 3.
void TFIMEI::SetIMEI(const QString& list) {
    if (list.isEmpty())
        return;
    QStringList items;
    core::SplitText(list, QLatin1Char(','), items);
    if (items.isEmpty())
        return;
    ASG_M->SetRowCount(int(items.size()) + 1);
    AEDT_ZKJ->setText(items.first());
    for (int i = 0; i < items.size(); ++i) {
        ASG_M->SetCell(cLink, i + 1, i == 0 ? QStringLiteral("--") : SerialDelLink());
        ASG_M->SetCell(cNumber, i + 1, items[i]);
    }
    NumberRows();
}

// Serials are trimmed and blank rows dropped: rows A1, blank and A2 give A1,A2.
QString TFIMEI::GetIMEI() const {
    QStringList out;
    for (int r = ASG_M->FirstDataRow(); r <= ASG_M->LastDataRow(); ++r) {
        const QString n = ASG_M->Cell(cNumber, r).trimmed();
        if (!n.isEmpty())
            out << n;
    }
    return out.join(QLatin1Char(','));
}

void TFIMEI::btn1Click() {
    TFBase::btn1Click();
    if (core::CheckEditInput(this, AEDT_ZKJ))
        return;
    // A comma would split one serial number into two; a repeated one would book twice.
    QSet<QString> seen;
    for (int r = ASG_M->FirstDataRow(); r <= ASG_M->LastDataRow(); ++r) {
        const QString n = ASG_M->Cell(cNumber, r).trimmed();
        if (n.isEmpty())
            continue;
        if (n.contains(QLatin1Char(','))) {
            core::ShowInfoMess(this, QStringLiteral("序列号“") + n +
                                         QStringLiteral("”不能包含逗号，请修改！"));
            return;
        }
        // Compared in upper case, so ab1 and AB1 count as the same serial, while the table keeps
        // the text as it is.
        if (seen.contains(n.toUpper())) {
            core::ShowInfoMess(this,
                               QStringLiteral("序列号“") + n + QStringLiteral("”重复，请修改！"));
            return;
        }
        seen.insert(n.toUpper());
    }
    // Asks only when there are fewer serials than requested, as after generating 5 and deleting 2
    // (3 < 5); a longer list passes silently. SetIMEI leaves the count box at its minimum of 1, so
    // a loaded list raises no question.
    if (NumberCount() < ASE_Inc->value() &&
        !core::ShowAskMess(this, QStringLiteral("您要生成序列号的数量与表格中的数量不符，"
                                                "您是希望这样做吗？")))
        return;
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFIMEI::btn2Click() {
    TFBase::btn2Click();
    isEdit = false;
    SetModalResult(core::mrClose);
}

// The href must stay equal to the del tested in the anchorClicked handler, or the link does
// nothing.
QString SerialDelLink() {
    return QStringLiteral("<P align=\"center\"><A href=\"del\"><IMG src=\"del\"></A></P>");
}

QString GeneratedSerialsTip(int count) {
    return QStringLiteral("共生成<FONT color=\"#000000\" ><B>") + QString::number(count) +
           QStringLiteral("</B></FONT>条序列号");
}

bool GenerateSerialRows(QWidget* owner, platform::QuilloGrid* grid, const QString& base, int start,
                        int end, int count, int linkCol, int serialCol) {
    QStringList numbers;
    // The generator refuses a run outside the serial or with a non-digit in it.
    if (!GenerateSerials(base, start, end, count, numbers)) {
        core::ShowInfoMess(owner, QStringLiteral("您选择的递增区段必须全为数字！"));
        return false;
    }
    // Rows are touched only now, after the run was generated, so a refused run leaves the old list
    // in place. The number column is left to the caller.
    grid->BeginUpdate();
    grid->SetRowCount(int(numbers.size()) + 1);
    grid->SetCell(linkCol, 1, QStringLiteral("--"));
    for (int i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            grid->SetCell(linkCol, i + 1, SerialDelLink());
        grid->SetCell(serialCol, i + 1, numbers[i]);
    }
    grid->EndUpdate();
    return true;
}

bool InputIMEIDlg(QWidget* owner, QString& serialList, QString& price, bool priceEditable) {
    core::DialogGuard<TFIMEI> guard;
    if (guard.refused())
        return false;
    // A QPointer, because the dialog may be destroyed with its owner while ShowDialog runs; price
    // and serialList then keep their old values.
    QPointer<TFIMEI> dlg = new TFIMEI(owner);
    dlg->AEDT_Price->setEnabled(priceEditable);
    dlg->AEDT_Price->setText(price);
    dlg->SetIMEI(serialList);
    const bool ok = core::ShowDialog(owner, dlg);
    if (!dlg)
        return false;
    // Read before the delete and without regard to ok, so a caller that wants to drop a cancelled
    // edit must test the result before using the two texts.
    price = dlg->AEDT_Price->text();
    serialList = dlg->GetIMEI();
    delete dlg.data();
    return ok;
}

} // namespace masterdata
