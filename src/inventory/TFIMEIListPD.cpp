/*
 * Lets the user count one line's serial numbers in two grids, book serials that can be marked lost
 * and a list of found ones. FormShow loads the book serials and then lays the earlier result in
 * qData over them. From then on the grids hold the state: a loss is a mark in a hidden column, a
 * gain is any filled serial cell of the second grid. Found serials arrive by typing, by generating
 * a run or from the earlier result. This code writes to qData only in CollectCounts, which
 * AcceptCounts calls.
 */
#include "TFIMEIListPD.h"

#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "masterdata/SerialRun.h"
#include "masterdata/TFIMEI.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace inventory {

namespace {

// Both grids share this column layout. Only the book grid uses cMark, where "1" means lost and
// empty means present.
constexpr int cNo = 0, cLink = 1, cSerial = 2, cMark = 3;

// The one argument fills both places of %1, so the href doubles as the image name. The click
// handlers and the hint compare the same word, so a new action needs an image of that name as
// well.
QString Anchor(const char* href) {
    return QStringLiteral("<P align=\"center\"><A href=\"%1\"><IMG src=\"%1\"></A></P>")
        .arg(QLatin1String(href));
}

// Two rows are the heading and one blank data row. BaseChanged writes to row 1 without checking,
// so that row has to exist from the start.
platform::QuilloGrid* SerialGrid(const char* name, QWidget* parent) {
    auto* g = new platform::QuilloGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetColCount(4);
    g->SetRowCount(2);
    g->SetCell(cLink, 0, QStringLiteral("操作"));
    g->SetCell(cSerial, 0, QStringLiteral("序列号"));
    g->SetColWidth(cNo, 40);
    g->SetColWidth(cLink, 50);
    g->SetColWidth(cSerial, 260);
    g->SetColHidden(cMark, true);
    g->SetColAlignment(cNo, Qt::AlignCenter);
    g->SetColAlignment(cLink, Qt::AlignCenter);
    g->SetColAlignment(cSerial, Qt::AlignLeft | Qt::AlignVCenter);
    g->SetAnchorHint([](int, int, const QString& href) {
        return href == QLatin1String("del") ? QStringLiteral("盘亏（删除）该序列号")
                                            : QStringLiteral("恢复该序列号");
    });
    return g;
}

} // namespace

TFIMEIListPD::TFIMEIListPD(QWidget* parent) : TFCountListPD(parent) {
    setObjectName(QStringLiteral("TFIMEIListPD"));
    setWindowTitle(QStringLiteral("序列号盘点"));
    AHL_2->setText(QStringLiteral("序列号盘点"));
    resize(760, 560);
    auto* row = new QHBoxLayout;
    APNL_5 = new QGroupBox(QStringLiteral("序列号盘亏"), APNL_2);
    APNL_5->setObjectName(QStringLiteral("APNL_5"));
    APNL_5->setStyleSheet(QStringLiteral("QGroupBox { color: red; }"));
    auto* lossLay = new QVBoxLayout(APNL_5);
    ASG_Tp = SerialGrid("ASG_Tp", APNL_5);
    lossLay->addWidget(ASG_Tp);
    APNL_4 = new QGroupBox(QStringLiteral("序列号盘盈"), APNL_2);
    APNL_4->setObjectName(QStringLiteral("APNL_4"));
    APNL_4->setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));
    auto* gainLay = new QVBoxLayout(APNL_4);
    auto* form = new QGridLayout;
    AEDT_Price = new QLineEdit(QStringLiteral("0"), APNL_4);
    AEDT_Price->setObjectName(QStringLiteral("AEDT_Price"));
    // The C locale makes the decimal separator a point whatever the system uses, and standard
    // notation refuses input such as 1e5. Up to four decimals are accepted.
    auto* pv = new QDoubleValidator(0, 1e9, 4, AEDT_Price);
    pv->setNotation(QDoubleValidator::StandardNotation);
    pv->setLocale(QLocale::c());
    AEDT_Price->setValidator(pv);
    AEDT_ZKJ = new QLineEdit(APNL_4);
    AEDT_ZKJ->setObjectName(QStringLiteral("AEDT_ZKJ"));
    ASE_S = new QSpinBox(APNL_4);
    ASE_S->setObjectName(QStringLiteral("ASE_S"));
    ASE_S->setRange(1, 9999);
    ASE_E = new QSpinBox(APNL_4);
    ASE_E->setObjectName(QStringLiteral("ASE_E"));
    ASE_E->setRange(1, 9999);
    ASE_Inc = new QSpinBox(APNL_4);
    ASE_Inc->setObjectName(QStringLiteral("ASE_Inc"));
    ASE_Inc->setRange(1, 50);
    ATB_btn3 = new QPushButton(QStringLiteral("批量生成"), APNL_4);
    ATB_btn3->setObjectName(QStringLiteral("ATB_btn3"));
    ATB_btn3->setAutoDefault(false);
    auto label = [&](const QString& t, QWidget* buddy) {
        auto* l = new QLabel(t, APNL_4);
        l->setBuddy(buddy);
        return l;
    };
    form->addWidget(label(QStringLiteral("商品单价"), AEDT_Price), 0, 0);
    form->addWidget(AEDT_Price, 0, 1, 1, 3);
    form->addWidget(label(QStringLiteral("序列号"), AEDT_ZKJ), 1, 0);
    form->addWidget(AEDT_ZKJ, 1, 1, 1, 3);
    form->addWidget(label(QStringLiteral("自"), ASE_S), 2, 0);
    form->addWidget(ASE_S, 2, 1);
    form->addWidget(label(QStringLiteral("至"), ASE_E), 2, 2);
    form->addWidget(ASE_E, 2, 3);
    form->addWidget(label(QStringLiteral("位递增   生成数量"), ASE_Inc), 3, 0);
    form->addWidget(ASE_Inc, 3, 1);
    form->addWidget(ATB_btn3, 3, 3);
    gainLay->addLayout(form);
    ASG_M = SerialGrid("ASG_M", APNL_4);
    gainLay->addWidget(ASG_M, 1);
    row->addWidget(APNL_5, 1);
    row->addWidget(APNL_4, 1);
    ContentLayout()->addLayout(row, 1);

    connect(AEDT_ZKJ, &QLineEdit::textChanged, this, &TFIMEIListPD::BaseChanged);
    connect(ATB_btn3, &QPushButton::clicked, this, [this] { Generate(); });
    // "del" marks the serial lost; any other href, in practice the "hf" that SetLost puts there,
    // takes the mark back.
    connect(ASG_Tp, &platform::QuilloGrid::anchorClicked, this,
            [this](int r, int, const QString& href) { SetLost(r, href == QLatin1String("del")); });
    connect(ASG_M, &platform::QuilloGrid::anchorClicked, this,
            [this](int r, int, const QString& href) {
                if (href != QLatin1String("del") || !ASG_M->IsDataRow(r))
                    return;
                if (!core::ShowAskMess(this, QStringLiteral("确认要删除此行吗？")))
                    return;
                // The last remaining data row is emptied instead of removed, because BaseChanged
                // needs a row 1 to write to. GetIMEI skips the empty serial, so a blanked row does
                // not count as a gain.
                if (ASG_M->LastDataRow() > ASG_M->FirstDataRow()) {
                    ASG_M->RemoveRows(r, 1);
                } else {
                    for (int c = 0; c < ASG_M->ColCount(); ++c)
                        ASG_M->SetCell(c, r, QString());
                }
                NumberRows(ASG_M);
            });
    for (QWidget* w : {static_cast<QWidget*>(AEDT_Price), static_cast<QWidget*>(AEDT_ZKJ),
                       static_cast<QWidget*>(ASE_S), static_cast<QWidget*>(ASE_E),
                       static_cast<QWidget*>(ASE_Inc)})
        w->installEventFilter(this);
}

void TFIMEIListPD::FormShow() {
    TFBase::FormShow();
    const QString cid = core::JsonMemberText(qData, QStringLiteral("CID"));
    const QString did = core::JsonMemberText(qData, QStringLiteral("DID"));
    // Without both ids there is nothing to ask the service for, and the dialog goes on with the
    // counts from qData alone. A refused call ends the same way.
    if (!cid.isEmpty() && !did.isEmpty()) {
        const nlohmann::ordered_json q = {
            {"CID", cid.toStdString()}, {"DID", did.toStdString()}, {"isIMEI", "1"}};
        std::string answer;
        if (core::GetIMEICommdtList(wire::DumpCompact(q), answer))
            LoadBookSerials(QString::fromStdString(answer));
    }
    // This must follow the loading: losses are restored by finding their serials among the book
    // rows, and freshly loaded rows start with an empty mark.
    RestoreCounts();
    AEDT_Price->setFocus();
}

void TFIMEIListPD::LoadBookSerials(const QString& answer) {
    // LoadBookRows walks the answer and calls this for a row and its element. When it returns
    // false, numbering is skipped.
    if (!LoadBookRows(ASG_Tp, answer, [this](int r, const nlohmann::ordered_json& e) {
            ASG_Tp->SetCell(cLink, r, Anchor("del"));
            ASG_Tp->SetCell(cSerial, r, core::JsonMemberText(e, QStringLiteral("IIS_IMEI")));
            ASG_Tp->SetCell(cMark, r, QString());
        }))
        return;
    NumberRows(ASG_Tp);
}

void TFIMEIListPD::SetLost(int row, bool lost) {
    // The blank row of an empty grid cannot be marked, so CollectCounts never picks up an empty
    // serial as a loss.
    if (!ASG_Tp->IsDataRow(row) || ASG_Tp->Cell(cSerial, row).isEmpty())
        return;
    // Mark, link and colour change together. The link offers the opposite of the present state, so
    // a lost row shows "hf"; CollectCounts looks at the mark alone.
    ASG_Tp->SetCell(cMark, row, lost ? QStringLiteral("1") : QString());
    ASG_Tp->SetCell(cLink, row, Anchor(lost ? "hf" : "del"));
    ASG_Tp->SetRowColor(row, QColor(), lost ? QColor(Qt::red) : QColor());
}

void TFIMEIListPD::RestoreCounts() {
    AEDT_Price->setText(core::JsonMemberText(qData, QStringLiteral("Price")));
    if (AEDT_Price->text().isEmpty())
        AEDT_Price->setText(QStringLiteral("0"));
    SetIMEI(core::JsonMemberText(qData, QStringLiteral("ADDVle")));
    const QStringList lost = CommaEntries(core::JsonMemberText(qData, QStringLiteral("RDCVle")));
    // Marks are restored by serial, not by row position, so the order of the service's answer may
    // differ from last time.
    const QSet<QString> lostSet(lost.begin(), lost.end());
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        if (lostSet.contains(ASG_Tp->Cell(cSerial, r)))
            SetLost(r, true);
}

void TFIMEIListPD::SetIMEI(const QString& list) {
    const QStringList items = CommaEntries(list);
    // An empty list leaves the gain grid and the base field as they are; it does not clear them.
    if (items.isEmpty())
        return;
    {
        // Without the blocker, setText would run BaseChanged, which puts its own text into row 1
        // and resets the run's start and end from the restored serial.
        const QSignalBlocker b(AEDT_ZKJ);
        AEDT_ZKJ->setText(items.first());
    }
    // One row more than there are serials, for the heading: three serials need four rows and fill
    // rows 1 to 3.
    ASG_M->SetRowCount(int(items.size()) + 1);
    for (int i = 0; i < items.size(); ++i) {
        ASG_M->SetCell(cLink, i + 1, Anchor("del"));
        ASG_M->SetCell(cSerial, i + 1, items[i]);
    }
    NumberRows(ASG_M);
}

// Collects the found serials in grid order, trimmed, without blanks or repeats. Cells "A1 ", "",
// "A1" and "A2" give "A1,A2", so a serial entered twice counts as one gain.
QString TFIMEIListPD::GetIMEI() const {
    QStringList out;
    for (int r = ASG_M->FirstDataRow(); r <= ASG_M->LastDataRow(); ++r) {
        const QString n = ASG_M->Cell(cSerial, r).trimmed();
        if (!n.isEmpty() && !out.contains(n))
            out << n;
    }
    return out.join(QLatin1Char(','));
}

void TFIMEIListPD::BaseChanged(const QString& text) {
    // Typed text appears at once as the first found serial, so a single serial needs no
    // generating. The "--" replaces the delete link, as this row follows the input field.
    ASG_M->SetCell(cLink, 1, QStringLiteral("--"));
    ASG_M->SetCell(cSerial, 1, text);
    // The current range goes into DetectSerialRun along with the text, and the result goes back to
    // the spin boxes. The lower limit of 1 matches their own range.
    int s = ASE_S->value(), e = ASE_E->value();
    masterdata::DetectSerialRun(text, s, e);
    ASE_E->setValue(std::max(1, e));
    ASE_S->setValue(std::max(1, s));
    NumberRows(ASG_M);
}

void TFIMEIListPD::NumberRows(platform::QuilloGrid* grid) {
    // The row index itself is the number, which works because the heading takes row 0. Call this
    // after rows are added or removed, or the numbers no longer match.
    for (int r = grid->FirstDataRow(); r <= grid->LastDataRow(); ++r)
        grid->SetCell(cNo, r, QString::number(r));
}

bool TFIMEIListPD::Generate() {
    // The base text, start, end and step go to the shared generator, which writes into the two
    // columns named here. On false the method stops before the numbering, the tip and the change
    // of focus.
    if (!masterdata::GenerateSerialRows(this, ASG_M, AEDT_ZKJ->text(), ASE_S->value(),
                                        ASE_E->value(), ASE_Inc->value(), cLink, cSerial))
        return false;
    NumberRows(ASG_M);
    // The heading is not a serial, so 11 grid rows are reported as 10.
    SetTipText(masterdata::GeneratedSerialsTip(ASG_M->RowCount() - 1), true);
    btn1->setFocus();
    return true;
}

// Turns the state of both grids into the result. Gains A1 and A2 with loss B7 give ADDVle "A1,A2",
// ADDNUM 2, RDCVle "B7" and RDCNUM 1. RestoreCounts reads ADDVle, RDCVle and Price back, so their
// keys and the comma form must stay in step with it.
void TFIMEIListPD::CollectCounts() {
    const QStringList gain = CommaEntries(GetIMEI());
    QStringList loss;
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        if (ASG_Tp->Cell(cMark, r) == QLatin1String("1"))
            loss << ASG_Tp->Cell(cSerial, r);
    qData["ADDVle"] = gain.join(QLatin1Char(',')).toStdString();
    qData["ADDCpt"] = CountLines(gain, "#0080C0", "+").toStdString();
    qData["ADDNUM"] = gain.size();
    qData["RDCVle"] = loss.join(QLatin1Char(',')).toStdString();
    qData["RDCCpt"] = CountLines(loss, "#FF0000", "-").toStdString();
    qData["RDCNUM"] = loss.size();
    qData["Price"] = core::TextToDouble(AEDT_Price->text());
}

bool TFIMEIListPD::AcceptCounts() {
    // There is no check that something was counted. OK with no gain and no loss writes empty lists
    // and zero counts, which is how an earlier result is withdrawn.
    CollectCounts();
    return true;
}

bool TFIMEIListPD::eventFilter(QObject* watched, QEvent* event) {
    // Enter follows the order of this list, which puts the step before the start and end, and
    // Generate is the action given for the chain. A true result means the key is used up and must
    // not reach the field.
    if (core::EnterAlongChain(watched, event, {AEDT_Price, AEDT_ZKJ, ASE_Inc, ASE_S, ASE_E},
                              [this] { Generate(); }))
        return true;
    if (event->type() == QEvent::FocusIn) {
        if (auto* e = qobject_cast<QLineEdit*>(watched)) {
            core::CloseIme(this);
            // The filter sees the event before the field does, so selecting directly could be
            // undone by the field's own focus handling. The queued call runs once that is
            // finished. The same holds for the spin boxes below.
            QMetaObject::invokeMethod(e, &QLineEdit::selectAll, Qt::QueuedConnection);
        } else if (auto* s = qobject_cast<QSpinBox*>(watched)) {
            core::CloseIme(this);
            QMetaObject::invokeMethod(s, &QSpinBox::selectAll, Qt::QueuedConnection);
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Counterpart of CloseIme above: both branches test the same widget types, so each field
        // that closes the input method on entry restores it on leaving.
        if (qobject_cast<QLineEdit*>(watched) || qobject_cast<QSpinBox*>(watched))
            core::RestoreIme();
    }
    return TFBase::eventFilter(watched, event);
}

bool ShowIMEIListPD(QWidget* owner, nlohmann::ordered_json& data) {
    return ShowCountDialog<TFIMEIListPD>(owner, data);
}

} // namespace inventory
