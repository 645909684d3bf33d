/*
 * Runs the partner management page: a filter bar, a grid of partners and the actions on its rows.
 * ACreate defines the columns and then loads the filter boxes. A search packs the filter into
 * JSON, asks the service, stores the filter texts for the printed head and passes the answer to
 * FillGrid. Row actions find their partner through the CU_ID column. New, edit, copy and import
 * repeat the search after success, whereas delete and state changes adjust the grid in place and
 * synchronise the cached table.
 */
#include "TFFCircles.h"

#include "TFCirclesGroup.h"
#include "TFCustEdit.h"
#include "core/cache/UCacheSync.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "import/TFCustInputStep.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"
#include "wire/PartnerIdentity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace masterdata {

namespace {

QToolButton* Button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}

QString Centre(const QString& html) {
    return QStringLiteral("<P align=\"center\">") + html + QStringLiteral("</P>");
}

} // namespace

TFFCircles::TFFCircles(QWidget* parent) : TFFBaseGrid(parent) {
    setObjectName(QStringLiteral("TFFCircles"));
    CAL_4->setText(QStringLiteral("人脉圈管理"));
    APNL_5Cpt->setText(QStringLiteral("圈子成员列表"));
    ACHK_1->setText(QStringLiteral(" 显示停用"));
    QHBoxLayout* bar = FilterLayout();
    AEDT_All = new QLineEdit(APNL_4);
    AEDT_All->setObjectName(QStringLiteral("AEDT_All"));
    AEDT_All->setPlaceholderText(QStringLiteral("编号/联系人/公司名/电话"));
    ACB_CustOrSupp = new QComboBox(APNL_4);
    ACB_CustOrSupp->setObjectName(QStringLiteral("ACB_CustOrSupp"));
    ACB_CustOrSupp->addItems(
        {QStringLiteral("全部"), QStringLiteral("客户类"), QStringLiteral("供应商类")});
    // Nothing is selected at first, so ListBoxIdentity receives -1 until the user chooses an
    // entry.
    ACB_CustOrSupp->setCurrentIndex(-1);
    ACB_Type = new QComboBox(APNL_4);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    ACB_Type->setMinimumWidth(100);
    ACB_Crl = new QComboBox(APNL_4);
    ACB_Crl->setObjectName(QStringLiteral("ACB_Crl"));
    ACB_Crl->setMinimumWidth(100);
    ATB_Find = Button("ATB_Find", QStringLiteral("查询"), APNL_4);
    ATB_New2 = Button("ATB_New2", QStringLiteral("新增人脉"), APNL_4);
    auto label = [this](const QString& t, QWidget* buddy) {
        auto* l = new QLabel(t, APNL_4);
        l->setBuddy(buddy);
        return l;
    };
    bar->addWidget(label(QStringLiteral("人脉"), AEDT_All));
    bar->addWidget(AEDT_All);
    bar->addWidget(label(QStringLiteral("分类"), ACB_CustOrSupp));
    bar->addWidget(ACB_CustOrSupp);
    bar->addWidget(label(QStringLiteral("类别"), ACB_Type));
    bar->addWidget(ACB_Type);
    bar->addWidget(label(QStringLiteral("圈子"), ACB_Crl));
    bar->addWidget(ACB_Crl);
    bar->addWidget(ACHK_1);
    bar->addWidget(ATB_Find);
    bar->addWidget(ATB_New2);
    bar->addStretch();

    QHBoxLayout* tools = ButtonLayout();
    ATB_New = Button("ATB_New", QStringLiteral("新增人脉"), this);
    ATB_Imp = Button("ATB_Imp", QStringLiteral("批量导入"), this);
    ATB_Crl = Button("ATB_Crl", QStringLiteral("圈子设置"), this);
    ATB_Type = Button("ATB_Type", QStringLiteral("类别设置"), this);
    ATB_Print = Button("ATB_Print", QStringLiteral("打印"), this);
    auto* printMenu = new QMenu(ATB_Print);
    printMenu->addAction(QStringLiteral("打印预览"), this, [this] { PrintViewClick(); });
    ATB_Print->setMenu(printMenu);
    // In this mode a click on the button itself prints, and only its arrow opens the menu with the
    // preview.
    ATB_Print->setPopupMode(QToolButton::MenuButtonPopup);
    for (QToolButton* b : {ATB_New, ATB_Imp, ATB_Crl, ATB_Type, ATB_Print})
        tools->addWidget(b);

    connect(ATB_Find, &QToolButton::clicked, this, &TFFCircles::ATB_FindClick);
    connect(ATB_New, &QToolButton::clicked, this, &TFFCircles::ATB_NewClick);
    connect(ATB_New2, &QToolButton::clicked, this, &TFFCircles::ATB_NewClick);
    connect(ATB_Imp, &QToolButton::clicked, this, &TFFCircles::ATB_ImpClick);
    connect(ATB_Print, &QToolButton::clicked, this, [this] { PrintClick(); });
    connect(ATB_Crl, &QToolButton::clicked, this, [this] {
        // ReadCombos rebuilds both boxes and with them drops the chosen category, so it runs only
        // when the dialog reports a change.
        if (ShowCirclesGroupDlg(this))
            ReadCombos();
    });
    connect(ATB_Type, &QToolButton::clicked, this, [this] {
        if (EditBasicIn(this, QStringLiteral("人脉类别")))
            ReadCombos();
    });
    BindFilterEdit(AEDT_All);
    connect(AEDT_All, &QLineEdit::returnPressed, this, &TFFCircles::ATB_FindClick);
    BindInput(ACB_Type);
}

// Describes the columns in dataCol_H. Each field name serves both as the column's key and as the
// key in the service's records, which lets FillGrid copy values by name. A and B are not taken
// from the record: FillGrid fills them with the running number and the links.
void TFFCircles::BuildLayout() {
    dataCol_H = core::Json::object();
    core::Json cols = core::Json::array();
    struct C {
        const char* field;
        const char* title;
        int width;
        const char* align;
    };
    static const C defs[] = {
        {"A", "序", 30, "center"},
        {"B", "操作", 60, "center"},
        {"CU_isDisable", "状态", 40, "center"},
        {"CU_Code", "编号", 80, "center"},
        {"CU_Name", "名称", 120, "left"},
        {"CU_Py", "缩写", 60, "left"},
        {"CG_Name", "圈子", 90, "left"},
        {"CU_Type", "类别", 90, "left"},
        {"CU_IsSupp", "供应商", 40, "center"},
        {"CU_IsCust", "客户", 40, "center"},
        {"CU_IsUser", "同事", 40, "center"},
        {"CU_Cntt", "单位名称", 150, "left"},
        {"CU_CnttTelA", "手机", 80, "left"},
        {"CU_OpBnk", "开户行", 120, "left"},
        {"CU_Checkout", "余额日期", 90, "center"},
        {"CU_qcSF", "余额方向", 80, "center"},
    };
    // Counts the positions: the sixteen columns of the table get 0 to 15, and CU_ID follows with
    // 16.
    int i = 0;
    for (const C& c : defs)
        core::AddColumnDef(&cols, QString::fromUtf8(c.field), QString::fromUtf8(c.title),
                           QString::fromLatin1(c.align), i++, c.width);
    // Holds the partner's key. Edit, copy, delete and state changes read it from here, so the
    // column has to stay even though it tells the user nothing.
    core::AddColumnDef(&cols, QStringLiteral("CU_ID"), QStringLiteral("CU_ID"),
                       QStringLiteral("center"), i, 100, true);
    dataCol_H["ColH"] = cols;
    GridHeadCpt_N(0);
}

void TFFCircles::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    // Columns and boxes are set up after the base class has done its part and before the first
    // search.
    BuildLayout();
    ReadCombos();
}

bool TFFCircles::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

// Loads the category and circle boxes from one service answer. If that is not an object both boxes
// stay empty, and the query then goes out without a category.
void TFFCircles::ReadCombos() {
    const core::Json lists = core::GetCustTypeList();
    ACB_Type->clear();
    core::ComboClearItems(ACB_Crl);
    if (!lists.is_object())
        return;
    // This entry must stay first: QueryObject takes position 0 as no filter.
    QStringList types{QStringLiteral("全部")};
    const QString typeText = core::JsonMemberText(lists, QStringLiteral("Type"));
    // Splitting an empty text would give one empty item, hence the test. "A,B" leads to three
    // entries: the one for all, A and B.
    if (!typeText.isEmpty())
        types += typeText.split(QLatin1Char(','));
    ACB_Type->addItems(types);
    // Carries an empty value, so choosing it sends no circle ID.
    core::ComboAddItem(ACB_Crl, QString(), QStringLiteral("全部"));
    if (lists.contains("Group") && lists["Group"].is_array())
        for (const core::Json& g : lists["Group"])
            core::ComboAddItem(ACB_Crl, core::JsonMemberText(g, QStringLiteral("CG_ID")),
                               core::JsonMemberText(g, QStringLiteral("CG_Name")));
}

// Packs the filter bar into the object the service expects. The flag and the texts all go as
// strings, with an empty string where the user set no limit.
core::Json TFFCircles::QueryObject() const {
    core::Json q = core::Json::object();
    q["findTxt"] = core::DropSpecialChars(AEDT_All->text()).toStdString();
    q["isEnd"] = ACHK_1->isChecked() ? "1" : "0";
    // Position 0 is the entry for all and -1 an empty box; both send an empty category instead of
    // the displayed text.
    q["sType"] =
        ACB_Type->currentIndex() <= 0 ? std::string() : ACB_Type->currentText().toStdString();
    q["sCrcls"] = core::ComboSelValue(ACB_Crl).toStdString();
    q["sCustOrSupp"] = wire::ListBoxIdentity(ACB_CustOrSupp->currentIndex());
    return q;
}

void TFFCircles::ATB_FindClick() {
    // FillGrid places values by column key, so the columns have to exist before an answer is
    // shown.
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildLayout();
    std::string answer;
    // A failed call returns before qQryWhere is touched, so the printed head still belongs to the
    // rows on screen.
    if (!core::GetCustTtlData(wire::DumpCompact(QueryObject()), answer))
        return;
    // The list frame prints what the last query stored: its head block goes with it.
    qQryWhere = core::Json::object();
    qQryWhere["上左"] = core::JsonRecsToObj(
        {core::MakeJsonRec(QStringLiteral("人脉"), AEDT_All->text()),
         core::MakeJsonRec(QStringLiteral("类别"), ACB_Type->currentText()),
         core::MakeJsonRec(QStringLiteral("圈子"), ACB_Crl->currentText()),
         core::MakeJsonRec(QStringLiteral("分类"), ACB_CustOrSupp->currentText())});
    FillGrid(QString::fromStdString(answer));
}

QString TFFCircles::StateLink(bool voided, const QString& owner) {
    // The state links change the row: they follow the owner rule like the other links.
    return SetPAlg(GetHtmlBtn(voided ? core::htCLock : core::htCUlck), owner);
}

void TFFCircles::FillGrid(const QString& answer) {
    core::Json rows;
    // Leaves before BeginUpdate, so an unreadable answer keeps the old rows and no update is left
    // open.
    if (!core::ParseJsonArray(answer, rows))
        return;
    ASG_Tp->BeginUpdate();
    workspace::DataRowsBuilder grid = NewDataRows();
    // The links are the same for each row and built once. What differs is the owner, which SetPAlg
    // gets per row.
    const QString links =
        GetHtmlBtn(core::htCopy) + GetHtmlBtn(core::htEdit) + GetHtmlBtn(core::htDel);
    int n = 0;
    for (const core::Json& e : rows) {
        auto t = [&](const char* k) { return core::JsonMemberText(e, QString::fromLatin1(k)); };
        const QString owner = t("CU_UserID");
        grid.NewRow();
        grid.Set(QStringLiteral("A"), QString::number(++n));
        grid.Set(QStringLiteral("B"), SetPAlg(links, owner));
        // The raw values go in first and the calls below replace those that need another display.
        // In the opposite order a plain "1" would overwrite the state link or the supplier mark.
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it)
                // Codes and phone numbers are texts: "0012" stays "0012".
                grid.Set(QString::fromStdString(it.key()), core::JsonText(it.value()));
        grid.Set(QStringLiteral("CU_Checkout"), core::FormatCellText(t("CU_Checkout")));
        grid.Set(QStringLiteral("CU_isDisable"),
                 StateLink(t("CU_isDisable") == QLatin1String("1"), owner));
        // Only "1" gets a mark. Any other value, or a missing one, leaves the cell blank, and the
        // same holds for the next two columns.
        grid.Set(QStringLiteral("CU_IsSupp"), t("CU_IsSupp") == QLatin1String("1")
                                                  ? Centre(core::HtmlBtnLink(core::htG))
                                                  : QString());
        grid.Set(QStringLiteral("CU_IsCust"), t("CU_IsCust") == QLatin1String("1")
                                                  ? Centre(core::HtmlBtnLink(core::htK))
                                                  : QString());
        grid.Set(QStringLiteral("CU_IsUser"), t("CU_IsUser") == QLatin1String("1")
                                                  ? Centre(core::HtmlBtnLink(core::htT))
                                                  : QString());
        const QString qc = t("CU_qcSF");
        // "1" shows receivable and "2" payable. Everything else, a missing value included, shows
        // none.
        grid.Set(QStringLiteral("CU_qcSF"), qc == QLatin1String("1")   ? QStringLiteral("应收")
                                            : qc == QLatin1String("2") ? QStringLiteral("应付")
                                                                       : QStringLiteral("无"));
        grid.Set(QStringLiteral("CU_ID"), t("CU_ID"));
    }
    ShowDataRows(grid, false);
    ASG_Tp->EndUpdate();
    // The whole answer is in the grid at once, so there is just one page.
    SetGridPageAll(1, 1);
    setStateTxt(QStringLiteral("生意圈子成员"));
}

void TFFCircles::ATB_NewClick() {
    // The repeated search uses the filter as it stands, so a new partner that does not match it
    // will not appear.
    if (NewCustDlg(this, core::atNone))
        ATB_FindClick();
}

void TFFCircles::ATB_ImpClick() {
    if (ShowCustInputStepDlg(this))
        ATB_FindClick();
}

void TFFCircles::edtOneRow(int aRow) {
    ASG_Tp->SetCurrentRow(aRow);
    // An edit can change any column, or make the partner drop out of the filter, so the list is
    // queried again instead of patching the row.
    if (EditCustDlg(this, GetCells(QStringLiteral("CU_ID"), aRow)))
        ATB_FindClick();
}

void TFFCircles::cpOneRow(int aRow) {
    ASG_Tp->SetCurrentRow(aRow);
    if (CopyCustDlg(this, GetCells(QStringLiteral("CU_ID"), aRow)))
        ATB_FindClick();
}

// Checks the right, asks the user and calls the service, in that order. The row leaves the grid
// only after the service has agreed, so a refusal at any step changes nothing.
void TFFCircles::delOneRow(int aRow) {
    ASG_Tp->SetCurrentRow(aRow);
    const QString id = GetCells(QStringLiteral("CU_ID"), aRow);
    // An empty ID means the row holds no partner, and no question is asked then.
    if (id.isEmpty() || !core::CheckAnyRight("10015", "J4"))
        return;
    if (!core::ShowAskMess(this, QStringLiteral("确认要删除") +
                                     SetFontColor(QStringLiteral("\"") +
                                                      GetCells(QStringLiteral("CU_Name"), aRow) +
                                                      QStringLiteral("\""),
                                                  workspace::tcRed) +
                                     QStringLiteral("吗？")))
        return;
    std::string answer;
    if (!core::SetCustState(id.toStdString(), "sc", answer))
        return;
    // The row is found by its ID in the CU_ID column and not by aRow.
    delGridRows(GetFildColIdx(QStringLiteral("CU_ID")), id);
    // The pickers and the type-ahead read the cached table.
    core::SyncTables(QStringLiteral("1021"));
    setStateTxt(QStringLiteral("生意圈子成员"));
}

// Voids or restores one partner. Voiding needs right J4, the same as deleting, while restoring
// needs J3. The service is called only after the user confirms.
void TFFCircles::ChangeState(int aRow, bool voiding) {
    ASG_Tp->SetCurrentRow(aRow);
    const QString id = GetCells(QStringLiteral("CU_ID"), aRow);
    if (id.isEmpty() || !core::CheckAnyRight("10015", voiding ? "J4" : "J3"))
        return;
    const QString what = voiding ? QStringLiteral("作废") : QStringLiteral("恢复");
    if (!core::ShowAskMess(this, QStringLiteral("确认要") + what +
                                     SetFontColor(QStringLiteral("\"") +
                                                      GetCells(QStringLiteral("CU_Name"), aRow) +
                                                      QStringLiteral("\""),
                                                  workspace::tcBlue) +
                                     QStringLiteral("吗？")))
        return;
    std::string answer;
    if (!core::SetCustState(id.toStdString(), voiding ? "jy" : "qy", answer))
        return;
    // Just this cell is redrawn, without a new search. A partner voided while voided ones are
    // filtered out therefore stays visible until the next search.
    SetCells(QStringLiteral("CU_isDisable"), aRow,
             Centre(GetHtmlBtn(voiding ? core::htCLock : core::htCUlck)));
    core::SyncTables(QStringLiteral("1021"));
}

// The link shows the present state and a click reverses it: htCLock stands on a voided partner, so
// this restores it.
void TFFCircles::clockRow(int aRow) {
    ChangeState(aRow, false);
}

// The counterpart: htCUlck stands on an active partner, so a click voids it.
void TFFCircles::culckRow(int aRow) {
    ChangeState(aRow, true);
}

} // namespace masterdata
