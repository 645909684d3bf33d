/*
 * Edits one business partner with contact rows and an optional opening balance, as a new, an
 * existing or a copied record. The entry functions check rights and call RunEditor, which sets CID
 * and isCopy before showing the form, because FormShow decides by them what to load. FillData puts
 * a record into the widgets and BuildBody turns the widgets back into JSON, so both must agree on
 * keys and index meanings. btn1Click checks and saves; an edited record then closes the form,
 * while a new one empties it for the next entry.
 */
#include "TFCustEdit.h"

#include "LinkedRows.h"
#include "TFBasicin.h"
#include "TFCirclesGroup.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UDataServer.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>

namespace masterdata {

namespace {

// The positions serve as codes: 0 is supplier, 1 is customer, 2 is both. IdentityRule, FillData,
// BuildBody and RunEditor work with these numbers, so reordering the items would save partners
// under the wrong identity.
const QStringList& Identities() {
    static const QStringList items{QStringLiteral("供应商"), QStringLiteral("客户"),
                                   QStringLiteral("供应商及客户")};
    return items;
}

QLineEdit* Edit(const char* name, int maxLen, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLen);
    return e;
}

// The validator is a child of the field and is freed with it. It blocks typing that cannot lead to
// a match; an empty field passes, since each pattern used here also matches nothing.
void OnlyMatching(QLineEdit* e, const char* pattern) {
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), e));
}

QToolButton* SideButton(const char* name, const QString& hint, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("…"));
    b->setToolTip(hint);
    return b;
}

// Trims last, because dropping a character at either end can expose a blank that stood inside the
// text before.
QString Clean(const QString& s) {
    return core::DropSpecialChars(s).trimmed();
}

} // namespace

// The callers in this form read their lists again only when this returns true.
bool EditBasicIn(QWidget* owner, const QString& keyName) {
    return ShowBasicinDlg(owner, keyName);
}

TFCustEdit::TFCustEdit(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFCustEdit"));
    setWindowTitle(QStringLiteral("人脉编辑"));
    AHL_2->setText(QStringLiteral("新增人脉"));
    ALB_Title = AHL_2;
    AHL_Hint->setTextFormat(Qt::RichText);
    AHL_Hint->setText(QStringLiteral("注意：请<FONT color=\"#FF0000\">慎重选择余额</FONT>"
                                     "设置，此项将直接改变该供应商/客户的所有帐目金额!!!!!!!!"));
    resize(720, 640);

    auto* g = new QGridLayout;
    auto label = [this](const QString& t, QWidget* buddy) {
        auto* l = new QLabel(t, APNL_2);
        l->setBuddy(buddy);
        return l;
    };
    AEDT_BH = Edit("AEDT_BH", 10, APNL_2);
    OnlyMatching(AEDT_BH, "[A-Za-z0-9]*");
    AEDT_MC = Edit("AEDT_MC", 20, APNL_2);
    AEDT_Py = Edit("AEDT_Py", 20, APNL_2);
    ACB_Type = new QComboBox(APNL_2);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    ATB_Type = SideButton("ATB_Type", QStringLiteral("人脉类别"), APNL_2);
    ACB_Crl = new QComboBox(APNL_2);
    ACB_Crl->setObjectName(QStringLiteral("ACB_Crl"));
    ATB_Crl = SideButton("ATB_Crl", QStringLiteral("圈子设置"), APNL_2);
    ACB_Fl = new QComboBox(APNL_2);
    ACB_Fl->setObjectName(QStringLiteral("ACB_Fl"));
    ACB_Fl->addItems(Identities());
    // Wide enough for its longest item: the price type beside it takes only the room left.
    ACB_Fl->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ACB_Fl->setMinimumWidth(ACB_Fl->sizeHint().width());
    ACB_PType = new QComboBox(APNL_2);
    ACB_PType->setObjectName(QStringLiteral("ACB_PType"));
    ACB_PType->addItems({QStringLiteral("零售价"), QStringLiteral("批发价"),
                         QStringLiteral("VIP会员价"), QStringLiteral("网价")});
    ACB_PType->setPlaceholderText(QStringLiteral("默认售价"));
    AEDT_DWNM = Edit("AEDT_DWNM", 50, APNL_2);
    AEDT_CnttTelA = Edit("AEDT_CnttTelA", 11, APNL_2);
    OnlyMatching(AEDT_CnttTelA, "[A-Za-z0-9]*");
    AEDT_Address = Edit("AEDT_Address", 50, APNL_2);
    AEDT_Wx = Edit("AEDT_Wx", 11, APNL_2);
    OnlyMatching(AEDT_Wx, "[A-Za-z0-9]*");
    AEDT_OpBnk = Edit("AEDT_OpBnk", 50, APNL_2);
    AEDT_AccNum = Edit("AEDT_AccNum", 20, APNL_2);
    OnlyMatching(AEDT_AccNum, "[A-Za-z0-9]*");
    AEDT_Dutynum = Edit("AEDT_Dutynum", 20, APNL_2);
    OnlyMatching(AEDT_Dutynum, "[A-Za-z0-9]*");
    AEDT_Taxrate = Edit("AEDT_Taxrate", 20, APNL_2);
    // A rate with decimals ("13.5").
    OnlyMatching(AEDT_Taxrate, "[0-9]{0,12}(\\.[0-9]{0,4})?");
    AEDT_Taxrate->setText(QStringLiteral("0"));
    AEDT_Zh = Edit("AEDT_Zh", 11, APNL_2);
    AEDT_Zh->setToolTip(QStringLiteral("注册Quillo系统所用的手机号码"));
    AEDT_Zh->setPlaceholderText(QStringLiteral("注册Quillo系统的手机号"));
    ACB_QC = new QComboBox(APNL_2);
    ACB_QC->setObjectName(QStringLiteral("ACB_QC"));
    ACB_QC->addItems({QStringLiteral("不更改"), QStringLiteral("应收"), QStringLiteral("应付")});
    ADT_YE = new QDateEdit(APNL_2);
    ADT_YE->setObjectName(QStringLiteral("ADT_YE"));
    ADT_YE->setCalendarPopup(true);
    ADT_YE->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ADT_YE->setDate(QDate::currentDate());
    ALB_YE = label(QStringLiteral("余额日期"), ADT_YE);
    // Amounts keep their sign: a negative opening balance is an advance.
    AEDT_Pre = Edit("AEDT_Pre", 20, APNL_2);
    // For example, -500.25 can be typed, but the third decimal of 12.345 is refused.
    OnlyMatching(AEDT_Pre, "-?[0-9]{0,14}(\\.[0-9]{0,2})?");
    AEDT_Pre->setText(QStringLiteral("0"));
    ALB_Pre = label(QStringLiteral("期初余额"), AEDT_Pre);
    AEDT_Pay = Edit("AEDT_Pay", 20, APNL_2);
    OnlyMatching(AEDT_Pay, "-?[0-9]{0,14}(\\.[0-9]{0,2})?");
    AEDT_Pay->setText(QStringLiteral("0"));
    ALB_Pay = label(QStringLiteral("期初预付"), AEDT_Pay);

    int r = 0;
    g->addWidget(label(QStringLiteral("编号"), AEDT_BH), r, 0);
    g->addWidget(AEDT_BH, r, 1);
    g->addWidget(label(QStringLiteral("姓名"), AEDT_MC), r, 2);
    g->addWidget(AEDT_MC, r, 3);
    ++r;
    g->addWidget(label(QStringLiteral("拼音缩写"), AEDT_Py), r, 0);
    g->addWidget(AEDT_Py, r, 1);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(ACB_Fl);
    idRow->addWidget(ACB_PType, 1);
    idRow->addStretch();
    g->addWidget(label(QStringLiteral("身份分类"), ACB_Fl), r, 2);
    g->addLayout(idRow, r, 3);
    ++r;
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(ACB_Type, 1);
    typeRow->addWidget(ATB_Type);
    g->addWidget(label(QStringLiteral("类别"), ACB_Type), r, 0);
    g->addLayout(typeRow, r, 1);
    auto* crlRow = new QHBoxLayout;
    crlRow->addWidget(ACB_Crl, 1);
    crlRow->addWidget(ATB_Crl);
    g->addWidget(label(QStringLiteral("圈子"), ACB_Crl), r, 2);
    g->addLayout(crlRow, r, 3);
    ++r;
    g->addWidget(label(QStringLiteral("单位名称"), AEDT_DWNM), r, 0);
    g->addWidget(AEDT_DWNM, r, 1);
    g->addWidget(label(QStringLiteral("手机"), AEDT_CnttTelA), r, 2);
    g->addWidget(AEDT_CnttTelA, r, 3);
    ++r;
    g->addWidget(label(QStringLiteral("地址"), AEDT_Address), r, 0);
    g->addWidget(AEDT_Address, r, 1);
    g->addWidget(label(QStringLiteral("微信"), AEDT_Wx), r, 2);
    g->addWidget(AEDT_Wx, r, 3);
    ++r;
    g->addWidget(label(QStringLiteral("开户行"), AEDT_OpBnk), r, 0);
    g->addWidget(AEDT_OpBnk, r, 1);
    g->addWidget(label(QStringLiteral("银行账号"), AEDT_AccNum), r, 2);
    g->addWidget(AEDT_AccNum, r, 3);
    ++r;
    g->addWidget(label(QStringLiteral("税号"), AEDT_Dutynum), r, 0);
    g->addWidget(AEDT_Dutynum, r, 1);
    g->addWidget(label(QStringLiteral("税率"), AEDT_Taxrate), r, 2);
    g->addWidget(AEDT_Taxrate, r, 3);
    ++r;
    g->addWidget(label(QStringLiteral("账户手机"), AEDT_Zh), r, 0);
    g->addWidget(AEDT_Zh, r, 1);
    g->addWidget(label(QStringLiteral("余额方向"), ACB_QC), r, 2);
    g->addWidget(ACB_QC, r, 3);
    ++r;
    g->addWidget(ALB_YE, r, 0);
    g->addWidget(ADT_YE, r, 1);
    ++r;
    g->addWidget(ALB_Pre, r, 0);
    g->addWidget(AEDT_Pre, r, 1);
    g->addWidget(ALB_Pay, r, 2);
    g->addWidget(AEDT_Pay, r, 3);
    ContentLayout()->addLayout(g);

    RegisterEditRowPictures();
    ASG_1 = new platform::QuilloGrid(APNL_2);
    ASG_1->setObjectName(QStringLiteral("ASG_1"));
    ContentLayout()->addWidget(ASG_1, 1);
    ATB_LXFS = SideButton("ATB_LXFS", QStringLiteral("联系方式"), APNL_2);
    ContentLayout()->addWidget(ATB_LXFS, 0, Qt::AlignRight);
    // The choices start empty and ReadLists fills them in. A view does not take ownership of its
    // delegate, so the dialog is made the parent.
    methods_ = new ComboColumnDelegate({}, this);
    ASG_1->View()->setItemDelegateForColumn(cMethod, methods_);
    // Only the method, number and note of a data row can be typed into; the heading row and the
    // other columns are written by code alone.
    ASG_1->SetEditableTest([this](int col, int row) {
        return ASG_1->IsDataRow(row) && (col == cMethod || col == cNumber || col == cNote);
    });
    ASG_1->SetAnchorHint([](int, int, const QString& href) {
        return href == QLatin1String("add")   ? QStringLiteral("表末尾新增一行")
               : href == QLatin1String("del") ? QStringLiteral("删除本行")
                                              : QString();
    });
    connect(ASG_1, &platform::QuilloGrid::anchorClicked, this, &TFCustEdit::ASG_1AnchorClick);
    // The list and the four balance widgets below send their keys through eventFilter, which moves
    // the focus on Enter.
    ASG_1->View()->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{ACB_QC, ADT_YE, AEDT_Pre, AEDT_Pay})
        w->installEventFilter(this);
    ResetContacts();

    connect(ACB_Fl, &QComboBox::currentIndexChanged, this, [this] { IdentityRule(); });
    connect(ACB_QC, &QComboBox::currentIndexChanged, this, [this] { DirectionRule(); });
    // textEdited fires for typing but not for setText, so a code filled in by RequestNewCode or
    // FillData does not count as the user's own.
    connect(AEDT_BH, &QLineEdit::textEdited, this, [this] { codeTyped_ = true; });
    connect(AEDT_Py, &QLineEdit::textEdited, this, [this] { pyTyped_ = true; });
    // textChanged fires for setText as well, so the short code follows the name however it was
    // set, until the user types a short code. The cut to 20 matches the field's own limit.
    connect(AEDT_MC, &QLineEdit::textChanged, this, [this](const QString& name) {
        if (!pyTyped_)
            AEDT_Py->setText(core::PyCodeOf(name).left(20));
    });
    connect(ATB_Type, &QToolButton::clicked, this, [this] {
        if (EditBasicIn(this, QStringLiteral("人脉类别")))
            ReadLists();
    });
    connect(ATB_Crl, &QToolButton::clicked, this, [this] {
        if (ShowCirclesGroupDlg(this))
            ReadLists();
    });
    connect(ATB_LXFS, &QToolButton::clicked, this, [this] {
        if (EditBasicIn(this, QStringLiteral("联系方式")))
            ReadLists();
    });
    ACB_Fl->setCurrentIndex(0);
    // Index 0 is already current once the items are added, so no change signal arrives and both
    // rules have to be applied by hand.
    IdentityRule();
    DirectionRule();
}

// Brings the list back to its headings and one blank row. The loop reads heads and widths for
// every column up to cCount, so a new column needs an entry in both.
void TFCustEdit::ResetContacts() {
    ASG_1->BeginUpdate();
    ASG_1->SetColCount(cCount);
    ASG_1->SetFixedRows(1);
    ASG_1->SetRowCount(2);
    ASG_1->ClearAll();
    const QStringList heads{QStringLiteral("序"),       QStringLiteral("操作"),
                            QStringLiteral("联系方式"), QStringLiteral("号码"),
                            QStringLiteral("备注"),     QString()};
    const int widths[] = {30, 50, 120, 160, 200, 30};
    for (int c = 0; c < cCount; ++c) {
        ASG_1->SetCell(c, 0, heads[c]);
        ASG_1->SetColWidth(c, widths[c]);
    }
    ASG_1->SetColAlignment(cNo, Qt::AlignHCenter);
    ASG_1->EndUpdate();
}

// Runs when the form is shown and again after a side dialog has changed something. It therefore
// notes the chosen category and circle before refilling and selects them again afterwards; a
// category that has gone from the list ends up as no choice. If the answer is not an object, the
// old entries stay.
void TFCustEdit::ReadLists() {
    const core::Json lists = core::GetCustTypeList();
    if (lists.is_object()) {
        const QString type = ACB_Type->currentText();
        const QString circle = core::ComboSelValue(ACB_Crl);
        ACB_Type->clear();
        const QString types = core::JsonMemberText(lists, QStringLiteral("Type"));
        if (!types.isEmpty())
            ACB_Type->addItems(types.split(QLatin1Char(',')));
        ACB_Type->setCurrentIndex(ACB_Type->findText(type));
        core::ComboClearItems(ACB_Crl);
        if (lists.contains("Group") && lists["Group"].is_array())
            for (const core::Json& c : lists["Group"])
                core::ComboAddItem(ACB_Crl, core::JsonMemberText(c, QStringLiteral("CG_ID")),
                                   core::JsonMemberText(c, QStringLiteral("CG_Name")));
        if (circle.isEmpty())
            ACB_Crl->setCurrentIndex(-1);
        else
            core::ComboSelectValue(ACB_Crl, circle);
    }
    // The contact methods come from a call of their own, so they are loaded even when the lists
    // above could not be read.
    std::string methods;
    if (core::GetBasicInContact(methods))
        methods_->SetItems(
            QString::fromStdString(methods).split(QLatin1Char(','), Qt::SkipEmptyParts));
}

// A price type is offered only when the partner is a customer, index 1 or 2; for a supplier alone
// or no choice it is hidden. Showing it also clears it, so code that wants a certain price type
// must set it after this method, as FillData and RunEditor do.
void TFCustEdit::IdentityRule() {
    const int i = ACB_Fl->currentIndex();
    if (i <= 0) {
        ACB_PType->hide();
        ACB_Fl->setFixedWidth(168);
    } else {
        ACB_Fl->setFixedWidth(85);
        ACB_PType->show();
        ACB_PType->setCurrentIndex(-1);
    }
}

// Index 0 leaves the balance alone, 1 is receivable and 2 is payable. Only 1 and 2 show the date
// and the amounts. The same two amount fields serve both directions, so just their captions
// change: receivable with advance received, or payable with advance paid.
void TFCustEdit::DirectionRule() {
    const int i = ACB_QC->currentIndex();
    const bool shown = i == 1 || i == 2;
    for (QWidget* w :
         std::initializer_list<QWidget*>{ALB_YE, ADT_YE, ALB_Pre, AEDT_Pre, ALB_Pay, AEDT_Pay})
        w->setVisible(shown);
    if (i == 1) {
        ALB_Pre->setText(QStringLiteral("应收余额:"));
        ALB_Pay->setText(QStringLiteral("预收余额:"));
    } else if (i == 2) {
        ALB_Pre->setText(QStringLiteral("应付余额:"));
        ALB_Pay->setText(QStringLiteral("预付余额:"));
    }
}

void TFCustEdit::FillData(const core::Json& rec) {
    auto t = [&](const char* key) { return core::JsonMemberText(rec, QString::fromLatin1(key)); };
    AEDT_BH->setText(t("CU_Code"));
    AEDT_MC->setText(t("CU_Name"));
    // Must come after the name: setting the name has just computed a short code, and the stored
    // one has to replace it.
    AEDT_Py->setText(t("CU_Py"));
    AEDT_DWNM->setText(t("CU_Cntt"));
    AEDT_CnttTelA->setText(t("CU_CnttTelA"));
    AEDT_Address->setText(t("CU_Address"));
    AEDT_Wx->setText(t("CU_WX"));
    AEDT_OpBnk->setText(t("CU_OpBnk"));
    AEDT_AccNum->setText(t("CU_AccNum"));
    AEDT_Dutynum->setText(t("CU_Dutynum"));
    AEDT_Taxrate->setText(t("CU_Taxrate"));
    AEDT_Zh->setText(t("CU_Account"));
    AEDT_Pay->setText(t("CU_qcPay"));
    AEDT_Pre->setText(t("CU_qcPre"));
    ACB_Type->setCurrentIndex(ACB_Type->findText(t("CU_Type")));
    core::ComboSelectValue(ACB_Crl, t("CU_Group"));
    // A circle that is not in the list has to show as no choice; otherwise whichever circle was
    // still selected would be saved as this partner's.
    if (core::ComboSelValue(ACB_Crl) != t("CU_Group"))
        ACB_Crl->setCurrentIndex(-1);
    const bool cust = t("CU_IsCust") == QLatin1String("1");
    const bool supp = t("CU_IsSupp") == QLatin1String("1");
    // Both flags give 2, customer alone 1, supplier alone 0 and neither flag -1. BuildBody maps
    // the index back the same way.
    ACB_Fl->setCurrentIndex(cust && supp ? 2 : cust ? 1 : supp ? 0 : -1);
    // Called directly because no signal comes when the index does not change. It may clear the
    // price type, so the stored price type is set after it.
    IdentityRule();
    ACB_PType->setCurrentIndex(ACB_PType->findText(t("CU_PriceType")));
    const int qc = t("CU_qcSF").toInt();
    // A direction outside 0 to 2 shows as no choice, which BuildBody sends as 0.
    ACB_QC->setCurrentIndex(qc >= 0 && qc <= 2 ? qc : -1);
    DirectionRule();
    const QDate d = QDate::fromString(t("CU_Checkout"), QStringLiteral("yyyy-MM-dd"));
    // Without this fallback an unreadable date would leave the field at its earlier value, which
    // is today in a fresh form.
    ADT_YE->setDate(d.isValid() ? d : QDate(1900, 1, 1));
    ResetContacts();
    core::Json contacts;
    if (core::ParseJsonArray(t("CU_Contacts"), contacts))
        for (const core::Json& c : contacts) {
            const int row = AddLinkedRow(ASG_1, cLink);
            ASG_1->SetCell(cMethod, row, core::JsonMemberText(c, QStringLiteral("CU_LXFS")));
            ASG_1->SetCell(cNumber, row, core::JsonMemberText(c, QStringLiteral("CU_HM")));
            ASG_1->SetCell(cNote, row, core::JsonMemberText(c, QStringLiteral("CU_BZ")));
        }
    // A spare row for typing; BuildBody leaves it out as long as it is not filled in.
    AddLinkedRow(ASG_1, cLink);
}

// Asks the service for a code without blocking the form. The flag is cleared first, so only typing
// that happens while the reply is on its way keeps the code from being filled in.
void TFCustEdit::RequestNewCode() {
    codeTyped_ = false;
    QPointer<TFCustEdit> self(this);
    core::CallServiceAsync(
        "Cust_model/getcustnewbh", std::string(),
        [self](const std::string& reply, bool) {
            // The reply can arrive after the form has been closed and deleted; the guarded pointer
            // is null then.
            if (!self)
                return;
            std::string val;
            if (!core::ParseReply(self, reply, val, false))
                return;
            // A number typed meanwhile is the user's choice.
            if (!self->codeTyped_)
                self->AEDT_BH->setText(QString::fromStdString(val));
        },
        this);
}

void TFCustEdit::FormShow() {
    TFBase::FormShow();
    // The lists come first, because FillData looks up the stored category and circle in them and
    // would find neither in empty combos.
    ReadLists();
    // A CID of 0 stands for a new partner. A copy is loaded just as an edit is and is turned into
    // a new partner further down.
    const bool editing = CID != QLatin1String("0") && !isCopy;
    if (editing || isCopy) {
        std::string answer;
        core::Json rec;
        // The record counts as loaded only if the call worked, the text parsed and the result is
        // an object. For an edit, btn1Click refuses to save without that.
        if (core::ReadCustData(CID.toStdString(), answer) &&
            core::ParseJsonText(QString::fromStdString(answer), rec) && rec.is_object()) {
            pyTyped_ = false;
            FillData(rec);
            loaded_ = true;
        }
    }
    if (editing) {
        ALB_Title->setText(QStringLiteral("编辑修改人脉"));
        SetFocusTo(AEDT_MC);
        return;
    }
    ALB_Title->setText(QStringLiteral("新增人脉"));
    // The copy keeps the loaded details but needs its own code and name. Setting CID to 0 makes
    // the save create a record; with the old ID it would overwrite the source.
    if (isCopy) {
        AEDT_BH->clear();
        AEDT_MC->clear();
        CID = QStringLiteral("0");
    }
    // When FillData has run, the list already has its linked rows. An empty link cell in the first
    // row means it has not, so a row to type in is added here.
    if (ASG_1->Cell(cLink, ASG_1->FirstDataRow()).isEmpty())
        AddLinkedRow(ASG_1, cLink);
    RequestNewCode();
    SetFocusTo(AEDT_BH);
}

// Gathers the form into the body of the save call, with the partner's fields under data and the
// contact rows under lxfs. It changes no widget, so a failed save can simply be tried again.
core::Json TFCustEdit::BuildBody() const {
    core::Json lxfs = core::Json::array();
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r) {
        const QString method = ASG_1->Cell(cMethod, r).trimmed();
        const QString number = Clean(ASG_1->Cell(cNumber, r));
        // A contact needs both a method and a number. A row with only one of them is left out
        // without a message, and so is the spare row.
        if (method.isEmpty() || number.isEmpty())
            continue;
        lxfs.push_back({{"CU_LXFS", method.toStdString()},
                        {"CU_HM", number.toStdString()},
                        {"CU_BZ", Clean(ASG_1->Cell(cNote, r)).toStdString()}});
    }
    const int id = ACB_Fl->currentIndex();
    // No choice, index -1, is sent as 0, the same as leaving the balance alone.
    const int qc = std::max(0, ACB_QC->currentIndex());
    auto s = [](const QString& v) { return Clean(v).toStdString(); };
    core::Json d = core::Json::object();
    d["CU_ID"] = CID.trimmed().isEmpty() ? std::string("0") : CID.trimmed().toStdString();
    d["CU_Code"] = s(AEDT_BH->text());
    d["CU_Name"] = s(AEDT_MC->text());
    d["CU_Py"] = s(AEDT_Py->text());
    d["CU_Type"] = s(ACB_Type->currentText());
    d["CU_Group"] = core::ComboSelValue(ACB_Crl).toStdString();
    d["CU_IsCust"] = id == 1 || id == 2 ? "1" : "0";
    d["CU_IsSupp"] = id == 0 || id == 2 ? "1" : "0";
    // isHidden looks at this widget's own state, while isVisible would also be false whenever the
    // form itself is not on screen. A supplier alone has the combo hidden and so sends an empty
    // price type.
    d["CU_PriceType"] = ACB_PType->isHidden() ? std::string() : s(ACB_PType->currentText());
    d["CU_Cntt"] = s(AEDT_DWNM->text());
    d["CU_CnttTelA"] = s(AEDT_CnttTelA->text());
    d["CU_Address"] = s(AEDT_Address->text());
    d["CU_WX"] = s(AEDT_Wx->text());
    d["CU_OpBnk"] = s(AEDT_OpBnk->text());
    d["CU_AccNum"] = s(AEDT_AccNum->text());
    d["CU_Dutynum"] = s(AEDT_Dutynum->text());
    // Numbers are not cleaned like texts: the validators admit only numbers, and a minus sign
    // or a decimal point must stay.
    d["CU_Taxrate"] = AEDT_Taxrate->text().trimmed().toStdString();
    d["CU_Account"] = s(AEDT_Zh->text());
    d["CU_qcSF"] = qc;
    // With direction 0 the date and both amounts are left out, so values still standing in the
    // hidden fields do not reach the service.
    if (qc != 0) {
        d["CU_Checkout"] = ADT_YE->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        d["CU_qcPay"] = AEDT_Pay->text().trimmed().toStdString();
        d["CU_qcPre"] = AEDT_Pre->text().trimmed().toStdString();
    }
    return core::Json{{"data", d}, {"lxfs", lxfs}};
}

void TFCustEdit::btn1Click() {
    TFBase::btn1Click();
    // Ends an edit still open in a contact cell, since BuildBody reads the grid's cells and not
    // the editor.
    ASG_1->CloseEditor();
    // These checks return true when the input is refused, so the first one that fails ends the
    // save.
    if (core::CheckEditInput(this, AEDT_MC) || core::CheckEditInput(this, AEDT_BH) ||
        core::CheckComboInput(this, ACB_Fl))
        return;
    // An edit whose record could not be read would write blanks over the stored partner.
    if (CID.trimmed() != QLatin1String("0") && !CID.trimmed().isEmpty() && !loaded_) {
        core::ShowInfoMess(this, QStringLiteral("没有找到该人脉，可能已被删除！"));
        return;
    }
    const int qc = ACB_QC->currentIndex();
    // Only directions 1 and 2 send opening amounts, so only they need the user's consent;
    // answering no returns to the form with everything still in place.
    if ((qc == 1 || qc == 2) &&
        !core::ShowAskMess(this, QStringLiteral("您设置了期初金额，这将改变该") +
                                     ACB_Fl->currentText() +
                                     QStringLiteral("的所有账目金额，您确定要更改吗？")))
        return;
    const QString caption = SaveBtn(btn1);
    std::string answer;
    const bool ok = core::SaveCust(wire::DumpCompact(BuildBody()), answer);
    // The button is restored before the result is looked at, so it is usable again after a failed
    // save too.
    HfSaveBtn(btn1, caption);
    if (!ok)
        return;
    isEdit = true;
    SetTipText(QStringLiteral("保存成功，请继续"), true);
    // An empty CID and 0 both mean a new partner. Any other ID was an edit and closes the form,
    // while a new partner leaves it open for the next one.
    const QString id = CID.trimmed().isEmpty() ? QStringLiteral("0") : CID.trimmed();
    if (id != QLatin1String("0")) {
        SetModalResult(core::mrOk);
        return;
    }
    ClearForNext();
}

// Prepares the form for another new partner. The identity is left as it was, so several partners
// of one kind can be entered in a row.
void TFCustEdit::ClearForNext() {
    for (QLineEdit* e :
         {AEDT_BH, AEDT_MC, AEDT_CnttTelA, AEDT_Wx, AEDT_Pay, AEDT_Pre, AEDT_Taxrate, AEDT_Dutynum,
          AEDT_OpBnk, AEDT_AccNum, AEDT_Address, AEDT_Py, AEDT_Zh, AEDT_DWNM})
        e->clear();
    ACB_Type->setCurrentIndex(-1);
    ACB_PType->setCurrentIndex(-1);
    // Lets the short code follow the next name again, even if the user typed one for the partner
    // just saved.
    pyTyped_ = false;
    ResetContacts();
    AddLinkedRow(ASG_1, cLink);
    CID = QStringLiteral("0");
    RequestNewCode();
    SetFocusTo(AEDT_MC);
}

// isEdit is set by a successful save and nothing in this code resets it. A run of several new
// partners is therefore synced once, on closing, and a form closed without a save syncs nothing.
void TFCustEdit::FormClose() {
    if (isEdit)
        core::SyncTables(QStringLiteral("1021"));
    TFBase::FormClose();
}

// Serves the links in the action column and also the minus key from eventFilter. The open editor
// is closed first, because the row under it may be about to go.
void TFCustEdit::ASG_1AnchorClick(int row, int, const QString& href) {
    ASG_1->CloseEditor();
    if (href == QLatin1String("add")) {
        AddLinkedRow(ASG_1, cLink);
    } else if (href == QLatin1String("del")) {
        // The question is asked only when a method is filled in; a row without one would not be
        // saved anyway and goes at once.
        if (!ASG_1->Cell(cMethod, row).isEmpty() &&
            !core::ShowAskMess(this, QStringLiteral("确认要删除此行吗？")))
            return;
        RemoveLinkedRow(ASG_1, row, cLink);
    }
}

void TFCustEdit::EditContact(int row, int col) {
    if (!ASG_1->IsDataRow(row))
        return;
    // The model does not count the heading: with one fixed row, grid row 1 is model row 0. Columns
    // are numbered alike in both.
    const QModelIndex i = ASG_1->View()->model()->index(row - ASG_1->FirstDataRow(), col);
    ASG_1->View()->setFocus();
    ASG_1->View()->setCurrentIndex(i);
    if (ASG_1->IsCellEditable(col, row))
        ASG_1->View()->edit(i);
}

// Enter leads from the balance direction to the date, the two amounts and then the contact cells,
// ending at the save button. Returning true consumes the key, so neither the widget nor its
// parents act on it as well.
bool TFCustEdit::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(ev);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && obj == ACB_QC) {
            // With direction 0 the date is hidden and cannot take the focus, so Enter goes
            // straight to the first contact.
            if (ADT_YE->isVisible())
                ADT_YE->setFocus();
            else
                EditContact(ASG_1->FirstDataRow(), cMethod);
            return true;
        }
        if (enter && obj == ADT_YE) {
            AEDT_Pre->setFocus();
            return true;
        }
        if (enter && obj == AEDT_Pre) {
            AEDT_Pay->setFocus();
            return true;
        }
        if (enter && obj == AEDT_Pay) {
            EditContact(ASG_1->FirstDataRow(), cMethod);
            return true;
        }
        if (enter && obj == ASG_1->View()) {
            ASG_1->CloseEditor();
            const int row = ASG_1->CurrentRow();
            const int col = ASG_1->View()->currentIndex().column();
            // Goes from method to number to note, then to the next row. With data rows 1 to 3,
            // Enter on the note of row 2 opens the method of row 3, and on the note of row 3 it
            // moves to the button.
            if (col < cMethod)
                EditContact(row, cMethod);
            else if (col < cNote)
                EditContact(row, col + 1);
            else if (row >= ASG_1->LastDataRow())
                btn1->setFocus();
            else
                EditContact(row + 1, cMethod);
            return true;
        }
    }
    // Keys typed in an open cell editor go to that editor, so plus and minus act on rows only
    // while no cell is being edited. The equals sign counts as plus, since on many keyboards they
    // share a key.
    if (obj == ASG_1->View() && ev->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(ev);
        const int row = ASG_1->CurrentRow();
        if (ASG_1->IsDataRow(row) && ASG_1->View()->currentIndex().column() > 0) {
            if (k->text() == QLatin1String("+") || k->text() == QLatin1String("=")) {
                AddLinkedRow(ASG_1, cLink);
                return true;
            }
            if (k->text() == QLatin1String("-")) {
                ASG_1AnchorClick(row, cLink, QStringLiteral("del"));
                return true;
            }
        }
    }
    return TFBase::eventFilter(obj, ev);
}

namespace {

// Runs the form modally for all three entry functions. CID, isCopy and the presets have to be in
// place before ShowDialog, as FormShow works from them. If the guard refuses, no form is created
// and the result is false.
bool RunEditor(QWidget* owner, const QString& id, bool copy, int kind) {
    core::DialogGuard<TFCustEdit> guard;
    if (guard.refused())
        return false;
    QPointer<TFCustEdit> dlg = new TFCustEdit(owner);
    dlg->CID = id;
    dlg->isCopy = copy;
    // Presets the identity for a new partner. The price type is set last because IdentityRule
    // clears it. Edit and copy pass atNone, and FillData then takes the identity from the record.
    if (kind == core::atCust) {
        dlg->ACB_Fl->setCurrentIndex(1);
        dlg->IdentityRule();
        dlg->ACB_PType->setCurrentIndex(0);
    } else if (kind == core::atSupp) {
        dlg->ACB_Fl->setCurrentIndex(0);
        dlg->ACB_PType->setCurrentIndex(-1);
    }
    const bool ok = core::ShowDialog(owner, dlg);
    // If the owner was destroyed while the form was open, the pointer is null and the delete does
    // nothing.
    delete dlg.data();
    return ok;
}

} // namespace

bool NewCustDlg(QWidget* owner, int kind) {
    if (!core::HasAnyRight("10015", "J2"))
        return false;
    return RunEditor(owner, QStringLiteral("0"), false, kind);
}

// The ID is trimmed because FormShow compares CID with 0 exactly, and a blank ID opens nothing.
bool EditCustDlg(QWidget* owner, const QString& id) {
    if (!core::HasAnyRight("10015", "J3") || id.trimmed().isEmpty())
        return false;
    return RunEditor(owner, id.trimmed(), false, core::atNone);
}

// A copy is saved as a new record, so it asks for the same right as NewCustDlg and not for the one
// EditCustDlg needs.
bool CopyCustDlg(QWidget* owner, const QString& id) {
    if (!core::HasAnyRight("10015", "J2") || id.trimmed().isEmpty())
        return false;
    return RunEditor(owner, id.trimmed(), true, core::atNone);
}

} // namespace masterdata
