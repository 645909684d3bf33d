/*
 * Builds the shared list screen (title bar, filter row, grid, status line and pager) and the two
 * frames that stand on it, a plain list with filters, row actions and printing, and a tree list. A
 * frame is set up by ACreate, which restores the saved paging, and ended by AClose, which saves
 * it. Queried rows are collected in a DataRowsBuilder, handed to the grid by ShowDataRows, then
 * split into pages by SetGridPageAll, which also refreshes the "no data" notice. The code keeps
 * one data row in the grid even when the list is empty, and treats the last grid row as the total
 * row, so most row arithmetic here depends on both.
 */
#include "UBaseGrid.h"

#include "GridPictures.h"

#include "GridLayoutSettings.h"
#include "ListHooks.h"
#include "TFMain.h"

#include <core/dialogs/TFProgress.h>
#include <core/dialogs/UBrowserData.h>
#include <core/gateway/UServiceOps.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/UControlFun.h>
#include <core/util/UPublicFun.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace workspace {

namespace {

// Calls back whenever the watched widget changes size (layouts resize the grid after the frame).
class ResizeWatcher : public QObject {
public:
    // The callback runs inside event delivery, so whatever it captures must live as long as this
    // watcher; the parent given here decides that lifetime.
    ResizeWatcher(QObject* parent, std::function<void()> onResize)
        : QObject(parent), onResize_(std::move(onResize)) {}

protected:
    // Qt sends the resize event after the new geometry is set, so the callback already reads the
    // new width and height. The event is then passed on and not swallowed, as the grid needs it
    // for its own layout.
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Resize)
            onResize_();
        return QObject::eventFilter(obj, ev);
    }

private:
    std::function<void()> onResize_;
};

// Kept as text because the entries are compared with the box's text. Other sizes may be inserted
// before them at run time, so a position in the box does not match a position in this list.
const QStringList kPageSizes = {"10", "20", "30", "50", "80"};

// Empty text is refused here explicitly, so callers may convert straight after the test. A passing
// text can still be too long for an int, in which case toInt gives 0.
bool Digits(const QString& s) {
    return core::IsDigitsText(s) && !s.isEmpty();
}

// One format shared by SetColSum, SetColSumS and SetSumCell, so that totals look alike whichever
// of them wrote the cell.
QString SumText(double v) {
    return core::FloatToTextMax(2, v);
}

// Returns null when the main window is not a TFMain, so callers have to test the result.
QToolBox* NavBar() {
    auto* main = qobject_cast<TFMain*>(core::SessionHost().MainWindow());
    return main ? main->ANB_Left : nullptr;
}

// Empty parts are dropped before trimming: "3,,5" gives "3" and "5", and "3, 5" gives the same
// two.
QStringList SplitComma(const QString& s) {
    QStringList out;
    for (const QString& p : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << p.trimmed();
    return out;
}

} // namespace

void RegisterRowActionPictures() {
    RegisterActionPictures();
}

// ---------------- shared list core ----------------

TFFListCore::TFFListCore(QWidget* parent, const QString& gridPanelName, const QString& checkName,
                         const QString& checkCaption)
    : TFFBase(parent) {
    workspace::RegisterActionPictures();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    APNL_tip13 = new QWidget(this);
    APNL_tip13->setObjectName(QStringLiteral("APNL_tip13"));
    APNL_tip13->setFixedHeight(41);
    auto* title = new QHBoxLayout(APNL_tip13);
    ATB_Left = new QToolButton(APNL_tip13);
    ATB_Left->setObjectName(QStringLiteral("ATB_Left"));
    ATB_Left->setText(QStringLiteral("◀"));
    connect(ATB_Left, &QToolButton::clicked, this, &TFFListCore::SetLeftMenu);
    CAL_4 = new QLabel(QStringLiteral("商品信息"), APNL_tip13);
    CAL_4->setObjectName(QStringLiteral("CAL_4"));
    QFont f = CAL_4->font();
    f.setPointSize(f.pointSize() + 3);
    f.setBold(true);
    CAL_4->setFont(f);
    lbl1 = new QLabel(QStringLiteral("......"), APNL_tip13);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    APNL_tip14 = new QWidget(APNL_tip13);
    APNL_tip14->setObjectName(QStringLiteral("APNL_tip14"));
    AGB_btn14 = new QPushButton(QStringLiteral("刷新列表"), APNL_tip14);
    AGB_btn14->setObjectName(QStringLiteral("AGB_btn14"));
    // Laid out, so that the panel has the button's size when a screen shows it.
    auto* tipLay = new QHBoxLayout(APNL_tip14);
    tipLay->setContentsMargins(0, 0, 0, 0);
    tipLay->addWidget(AGB_btn14);
    APNL_tip14->hide();
    APNL_1 = new QWidget(APNL_tip13);
    APNL_1->setObjectName(QStringLiteral("APNL_1"));
    buttonLay_ = new QHBoxLayout(APNL_1);
    buttonLay_->setContentsMargins(0, 0, 0, 0);
    APNL_2 = new QWidget(APNL_tip13);
    APNL_2->setObjectName(QStringLiteral("APNL_2"));
    new QHBoxLayout(APNL_2);
    APNL_2->layout()->setContentsMargins(0, 0, 0, 0);
    title->addWidget(ATB_Left);
    title->addWidget(CAL_4);
    title->addWidget(lbl1);
    title->addStretch();
    title->addWidget(APNL_tip14);
    title->addWidget(APNL_1);
    title->addWidget(APNL_2);
    root->addWidget(APNL_tip13);

    // The filter fields made by NewDateEdit, NewToolButton and NewFilterEdit take this panel as
    // their parent, so it must exist before a derived frame adds any of them.
    APNL_4 = new QWidget(this);
    APNL_4->setObjectName(QStringLiteral("APNL_4"));
    filterLay_ = new QHBoxLayout(APNL_4);
    filterLay_->setContentsMargins(6, 2, 6, 2);
    root->addWidget(APNL_4);

    APNL_5 = new QWidget(this);
    // The object names come from the derived frame: the plain list passes APNL_5 and ACHK_1, the
    // tree list APNL_R and ACHK_Chk. The member pointers are the same in both, so code should use
    // those and not look the widgets up by a fixed name.
    APNL_5->setObjectName(gridPanelName);
    auto* gridLay = new QVBoxLayout(APNL_5);
    gridLay->setContentsMargins(0, 0, 0, 0);
    gridLay->setSpacing(0);
    auto* capBar = new QHBoxLayout;
    APNL_5Cpt = new QLabel(QStringLiteral("标题"), APNL_5);
    APNL_5Cpt->setObjectName(gridPanelName + QStringLiteral("Cpt"));
    // Rich text makes links in the caption clickable; they arrive at GridCaptionAnchorClick.
    APNL_5Cpt->setTextFormat(Qt::RichText);
    connect(APNL_5Cpt, &QLabel::linkActivated, this,
            [this](const QString& href) { GridCaptionAnchorClick(href); });
    ACHK_1 = new QCheckBox(checkCaption, APNL_5);
    ACHK_1->setObjectName(checkName);
    ACHK_1->hide();
    ACHK_FY = new QCheckBox(QStringLiteral("分页"), APNL_5);
    ACHK_FY->setObjectName(QStringLiteral("ACHK_FY"));
    capBar->addWidget(APNL_5Cpt, 1);
    capBar->addWidget(ACHK_1);
    capBar->addSpacing(4);
    capBar->addWidget(ACHK_FY);
    capBar->addSpacing(4);
    gridLay->addLayout(capBar);
    ASG_Tp = new QuilloGrid(APNL_5);
    ASG_Tp->setObjectName(QStringLiteral("ASG_Tp"));
    ASG_Tp->SetColCount(11);
    ASG_Tp->SetFixedRows(1);
    ASG_Tp->SetFloatingFooterVisible(true);
    ASG_Tp->SetRowCount(3);
    ASG_Tp->SetDefaultRowHeight(25);
    ASG_Tp->SetColWidth(0, 20);
    gridLay->addWidget(ASG_Tp, 1);
    // The notice is a child of the grid but in no layout, so nothing but PlaceGridOverlays
    // positions it.
    img_K = new QLabel(ASG_Tp);
    img_K->setObjectName(QStringLiteral("img_K"));
    img_K->setText(QStringLiteral("暂无数据"));
    img_K->setAlignment(Qt::AlignCenter);
    img_K->setStyleSheet(QStringLiteral("color:#A0A0A0; font-size:18px;"));
    img_K->resize(200, 80);
    img_K->hide();
    // The watcher is a child of img_K, so it lives no longer than the label it moves.
    ASG_Tp->installEventFilter(new ResizeWatcher(img_K, [this] { PlaceGridOverlays(); }));
    root->addWidget(APNL_5, 1);

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("APNL_6"));
    auto* statusLay = new QHBoxLayout(status);
    statusLay->setContentsMargins(0, 0, 0, 0);
    auto* statusText = new QLabel(status);
    // No member points to this label. setStateTxt finds it by this object name, and with another
    // name the status line would stay blank without any error.
    statusText->setObjectName(QStringLiteral("AHL_1"));
    statusText->setTextFormat(Qt::RichText);
    statusLay->addWidget(statusText, 1);
    root->addWidget(status);

    APNL_Bttm = new QWidget(this);
    APNL_Bttm->setObjectName(QStringLiteral("APNL_Bttm"));
    APNL_Bttm->setFixedHeight(44);
    auto* pager = new QHBoxLayout(APNL_Bttm);
    AHL_PageSize = new QLabel(APNL_Bttm);
    AHL_PageSize->setObjectName(QStringLiteral("AHL_PageSize"));
    AHL_PageL = new QLabel(APNL_Bttm);
    AHL_PageL->setObjectName(QStringLiteral("AHL_PageL"));
    AHL_PageL->setTextFormat(Qt::RichText);
    ACB_RowNum = new QComboBox(APNL_Bttm);
    ACB_RowNum->setObjectName(QStringLiteral("ACB_RowNum"));
    ACB_RowNum->setEditable(true);
    // A typed size is taken as typed: no completion of "5" into "50".
    ACB_RowNum->setCompleter(nullptr);
    ACB_RowNum->addItems(kPageSizes);
    // addItems has selected the first entry; clearing it leaves the box empty, which
    // SetGridPageAll reads as "no size chosen yet".
    ACB_RowNum->setCurrentIndex(-1);
    ACB_RowNum->setFixedWidth(60);
    AHL_PageR = new QLabel(APNL_Bttm);
    AHL_PageR->setObjectName(QStringLiteral("AHL_PageR"));
    AHL_PageR->setTextFormat(Qt::RichText);
    connect(AHL_PageR, &QLabel::linkActivated, this, &TFFListCore::AHL_PageRAnchorClick);
    pager->addWidget(AHL_PageSize);
    pager->addWidget(ACB_RowNum);
    pager->addWidget(AHL_PageL);
    pager->addStretch();
    pager->addWidget(AHL_PageR);
    root->addWidget(APNL_Bttm);
    APNL_Bttm->hide();

    // textActivated answers the user only, so SetGridPageAll may correct the box without starting
    // this handler again. toggled on the check box also fires when code sets it, which is why
    // ReadPageINI blocks it.
    connect(ACB_RowNum, &QComboBox::textActivated, this, [this] { ACB_RowNumChange(); });
    connect(ACHK_FY, &QCheckBox::toggled, this, [this] { ACHK_FYStateChanged(); });
}

void TFFListCore::ACreate(const QString&) {
    LeftMenuImgIdx = 0;
    ReadPageINI();
}

// The column widths and paging choice are written at close, while the grid and the pager still
// exist, and ReadPageINI reads the paging part back at the next ACreate.
bool TFFListCore::AClose() {
    WriteColW();
    return true;
}

// Sets the arrow from the bar's actual state: left while the bar is visible, right while it is
// hidden. Without a bar the arrow stays left.
void TFFListCore::AShow() {
    QToolBox* nav = NavBar();
    const bool visible = !nav || nav->isVisible();
    ATB_Left->setText(visible ? QStringLiteral("◀") : QStringLiteral("▶"));
}

// AShow runs after the switch so that the arrow follows the new state.
void TFFListCore::SetLeftMenu() {
    if (QToolBox* nav = NavBar())
        nav->setVisible(!nav->isVisible());
    AShow();
}

// Gives at least 1, so the page split never gets a zero or negative size: " 20 " gives 20, while
// "", "abc", "0" and "-5" all give 1.
int TFFListCore::PageSize() const {
    bool ok = false;
    const int n = ACB_RowNum->currentText().trimmed().toInt(&ok);
    return ok && n >= 1 ? n : 1;
}

void TFFListCore::RefillPager() {
    // The page line reads "每页显示 [size box] 行，共…": the words before the box go left of it,
    // the rest (with its coloured figures) right of it; the indent tag has no meaning here.
    QString line = GetPageNumStr();
    line.remove(QRegularExpression(QStringLiteral("<IND[^>]*>")));
    // The marker itself stays with the right part, so the box is followed by its unit. When the
    // marker is missing, the whole line goes right and the left label is emptied, so no words of
    // an earlier page line remain beside the box.
    const int gap = line.indexOf(QStringLiteral("行，"));
    AHL_PageSize->setText(gap < 0 ? QString() : line.left(gap).trimmed());
    AHL_PageL->setText(gap < 0 ? line : line.mid(gap));
    AHL_PageR->setText(QuilloGrid::ToRichText(GetPageStrList()));
}

// Call this after the rows have changed. The notice is refreshed even when paging is off, and a
// frame with pageAlwaysOffersFit_ also gets the fitting size into the box then, although no page
// is split.
void TFFListCore::SetGridPageAll(int aPageIdx, int aRow) {
    CheckDataK();
    const bool paging = ACHK_FY->isChecked();
    if (!paging && !pageAlwaysOffersFit_)
        return;
    // The rows that fit are offered first; a grid too small to fit any offers nothing.
    const int fit = GetGridSizeToRowNum(ASG_Tp);
    // The search keeps a size from being listed twice. With 17 rows fitting and 17 not yet listed,
    // the box offers 17, 10, 20 and so on, and an empty box then takes 17.
    if (fit >= 1 && ACB_RowNum->findText(QString::number(fit)) < 0)
        ACB_RowNum->insertItem(0, QString::number(fit));
    if (ACB_RowNum->currentText().trimmed().isEmpty())
        ACB_RowNum->setCurrentIndex(0);
    if (!paging)
        return;
    // A typed page size that is not a positive number is corrected to what is used.
    const int n = PageSize();
    if (ACB_RowNum->currentText().trimmed() != QString::number(n))
        ACB_RowNum->setEditText(QString::number(n));
    // The split has to be done before a page of it can be shown, and the pager texts are fetched
    // last so that they describe the new page and not the one before.
    GetGridPageNum(ASG_Tp, n);
    SetGridPage(ASG_Tp, aPageIdx, aRow);
    RefillPager();
}

// A new size starts again at page 1, because an old page number would stand for different rows
// under the new split.
void TFFListCore::ACB_RowNumChange() {
    core::ShowProgressCentered();
    SetGridPageAll(1, 1);
    RefillPager();
    core::HideProgress();
}

void TFFListCore::AHL_PageRAnchorClick(const QString& anchor) {
    core::ShowProgressCentered();
    // Lets the progress window paint before the page turn blocks the event loop. Clicks and keys
    // are held back, so a second click on a page link cannot enter this method while it is still
    // running.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    SetPageIdxClick(ASG_Tp, anchor);
    RefillPager();
    core::HideProgress();
}

// Switching paging on splits from page 1. Switching it off must unhide the rows, or those outside
// the current page would stay out of sight with no pager left to reach them.
void TFFListCore::ACHK_FYStateChanged() {
    const bool on = ACHK_FY->isChecked();
    APNL_Bttm->setVisible(on);
    if (on) {
        SetGridPageAll(1, 1);
    } else {
        ASG_Tp->BeginUpdate();
        ASG_Tp->UnhideAllRows();
        ASG_Tp->EndUpdate();
    }
}

void TFFListCore::ReadPageINI() {
    const QString cls = ClassName();
    const bool isPage = GridLayoutSettings::ReadBool(GridLayoutSettings::IsPageKey(cls));
    {
        // Without the blocker the change would run ACHK_FYStateChanged and page the grid in the
        // middle of ACreate. Because that handler is skipped, the pager's visibility is set by
        // hand below.
        const QSignalBlocker block(ACHK_FY);
        ACHK_FY->setChecked(isPage);
    }
    APNL_Bttm->setVisible(isPage);
    const QString rows = GridLayoutSettings::ReadText(GridLayoutSettings::PageRowNumKey(cls));
    // A stored size is checked because WriteColW saves the box's text as it stands, even empty or
    // mistyped. Text that is no positive number, or is too long for an int and so converts to 0,
    // leaves the box alone, and SetGridPageAll chooses a size later.
    if (Digits(rows) && rows.toInt() >= 1) {
        const int i = ACB_RowNum->findText(rows);
        if (i >= 0) {
            ACB_RowNum->setCurrentIndex(i);
        } else {
            // A size of the user's own is offered first and used.
            ACB_RowNum->insertItem(0, rows);
            ACB_RowNum->setCurrentIndex(0);
        }
    }
}

// The text of the size box is stored unchecked; ReadPageINI does the checking when it loads it.
void TFFListCore::WriteColW() {
    // Every grid under the one key ClearGridB reads back (class + grid + tag + "ColW").
    WriteColW_NB();
    const QString cls = ClassName();
    GridLayoutSettings::Write(GridLayoutSettings::PageRowNumKey(cls), ACB_RowNum->currentText());
    GridLayoutSettings::Write(GridLayoutSettings::IsPageKey(cls), ACHK_FY->isChecked());
}

// Looking at the first data row is enough, because an emptied list keeps one blank data row there.
// One cell with text in that row hides the notice, and a grid without any data row counts as
// empty.
void TFFListCore::CheckDataK() {
    bool empty = true;
    const int row = ASG_Tp->FirstDataRow();
    if (ASG_Tp->IsDataRow(row))
        for (int c = 0; c < ASG_Tp->ColCount() && empty; ++c)
            empty = ASG_Tp->Cell(c, row).isEmpty();
    img_K->setVisible(empty);
    PlaceGridOverlays();
}

// Centres the notice: in a grid of 800 by 400 the label of 200 by 80 goes to 300, 160. It is
// raised because the grid's own child widgets could otherwise cover it.
void TFFListCore::PlaceGridOverlays() {
    img_K->move((ASG_Tp->width() - img_K->width()) / 2, (ASG_Tp->height() - img_K->height()) / 2);
    img_K->raise();
}

void TFFListCore::resizeEvent(QResizeEvent* e) {
    TFFBase::resizeEvent(e);
    PlaceGridOverlays();
}

// ---------------- list frame ----------------

TFFBaseGrid::TFFBaseGrid(QWidget* parent)
    : TFFListCore(parent, QStringLiteral("APNL_5"), QStringLiteral("ACHK_1"),
                  QStringLiteral(" 显示作废")) {
    connect(ASG_Tp, &QuilloGrid::anchorClicked, this, &TFFBaseGrid::AnchorClicked);
    ASG_Tp->SetAnchorHint([](int, int, const QString& href) { return AnchorHintText(href); });
    // The view numbers its rows from below the heads, so the head rows are added before the row is
    // mapped to the grid's own numbering. With two head rows, view row 0 becomes row 2 before that
    // mapping.
    connect(ASG_Tp->View(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        DblClickCell(ASG_Tp->RealRowOfVisible(ASG_Tp->FixedRows() + i.row()), i.column());
    });
}

TFFBaseGrid::~TFFBaseGrid() = default;

// Resets the state of an earlier use. Zero in the three column and code fields means "not set" and
// keeps DblClickCell from opening anything, so a derived frame must fill them after this call. The
// empty qQryWhere likewise blocks printing until a query has set it.
void TFFBaseGrid::ACreate(const QString& sJson) {
    qIDCol = qAReCode = qReCodeCol = 0;
    delete qTipBox;
    qTipBox = nullptr;
    qQryWhere = Json::object();
    TFFListCore::ACreate(sJson);
}

bool TFFBaseGrid::AClose() {
    TFFListCore::AClose();
    delete qTipBox;
    // Cleared after the delete, because a later ACreate deletes the pointer again.
    qTipBox = nullptr;
    return true;
}

// Wraps an action link for its cell, or returns empty text when the user may not edit the record,
// so that the link is simply absent. The id "-1" skips the permission check.
QString TFFBaseGrid::SetPAlg(const QString& htmlStr, const QString& aUserID) {
    if (aUserID == QLatin1String("-1") || checkUserEditIt(aUserID))
        return QStringLiteral("<P align=\"center\">") + htmlStr + QStringLiteral("</P>");
    return {};
}

QString TFFBaseGrid::GetHtmlBtn(core::THtmlBtn btnType) {
    return btnType == core::htNoDel ? QString() : core::HtmlBtnLink(btnType);
}

// Red and green are matched by name; whatever other colour is passed comes out blue.
QString TFFBaseGrid::SetFontColor(const QString& htmlStr, THTMLColor color) {
    const char* c = color == tcRed ? "#FF0000" : color == tcGreen ? "#00BB00" : "#0000FF";
    return QStringLiteral("<FONT color=\"%1\">").arg(QLatin1String(c)) + htmlStr +
           QStringLiteral("</FONT>");
}

// The names must match the hrefs in the cell links. "lock" and "ulck" only show a state, while
// "clock" and "culck" are their clickable forms, which AnchorClicked acts on. An unknown href
// gives an empty hint.
QString TFFBaseGrid::AnchorHintText(const QString& href) {
    if (href == QLatin1String("lock"))
        return QStringLiteral("当前是作废记录");
    if (href == QLatin1String("ulck"))
        return QStringLiteral("当前是有效记录");
    if (href == QLatin1String("clock"))
        return QStringLiteral("当前是作废记录,点击图标可以启用本记录");
    if (href == QLatin1String("culck"))
        return QStringLiteral("当前是有效记录，点击图标可作废本记录");
    if (href == QLatin1String("cp"))
        return QStringLiteral("复制当前行至新的记录");
    if (href == QLatin1String("edt"))
        return QStringLiteral("编辑修改当前行");
    if (href == QLatin1String("del"))
        return QStringLiteral("删除当前这一行");
    if (href == QLatin1String("cz"))
        // Each reset draws a new password on the service; the hint names none.
        return QStringLiteral("重置用户密码（随机生成新密码）");
    if (href == QLatin1String("lk"))
        return QStringLiteral("改变用户状态");
    if (href == QLatin1String("clockuser"))
        return QStringLiteral("用户被锁定");
    return {};
}

// Handles the row actions common to the lists. Every other href, including "cz" and "lk" from the
// hint table, goes to AnchorOther, so a derived frame adds its own actions there.
void TFFBaseGrid::AnchorClicked(int row, int col, const QString& href) {
    if (href == QLatin1String("edt"))
        edtOneRow(row);
    else if (href == QLatin1String("cp"))
        cpOneRow(row);
    else if (href == QLatin1String("del"))
        delOneRow(row);
    else if (href == QLatin1String("clock"))
        clockRow(row);
    else if (href == QLatin1String("culck"))
        culckRow(row);
    else
        AnchorOther(row, col, href);
}

// headRow is the index of the last head row, not a count. For headRow 1 the grid gets 2 fixed rows
// and 4 rows in all: two heads, one blank data row and the total row.
void TFFBaseGrid::GridHeadCpt_N(int headRow) {
    ASG_Tp->SetFixedRows(headRow + 1);
    ASG_Tp->SetRowCount(headRow + 3);
    ClearGrid();
}

// Expects two head rows, with the column captions already in row 1, so it comes after
// GridHeadCpt_N(1). With no groups it changes nothing, which leaves a grid with a single head row
// intact.
void TFFBaseGrid::MergeHeadGroups(const std::vector<HeadGroup>& groups) {
    if (groups.empty())
        return;
    std::vector<bool> grouped(ASG_Tp->ColCount(), false);
    for (const HeadGroup& g : groups) {
        // A missing field gives a negative index, so one test of each end skips groups whose
        // columns are absent or in reverse order. A group from column 3 to 5 puts its title in
        // column 3 and merges 3 cells across.
        const int a = GetFildColIdx(g.firstField), b = GetFildColIdx(g.lastField);
        if (a < 0 || b < a)
            continue;
        for (int c = a; c <= b; ++c)
            grouped[c] = true;
        ASG_Tp->SetCell(a, 0, g.title);
        ASG_Tp->MergeCells(a, 0, b - a + 1, 1);
    }
    for (int c = 0; c < ASG_Tp->ColCount(); ++c) {
        if (grouped[c])
            continue;
        // A merged cell shows the text of its top cell, so the caption is copied up from row 1
        // before the two head rows are joined.
        ASG_Tp->SetCell(c, 0, ASG_Tp->Cell(c, 1));
        ASG_Tp->MergeCells(c, 0, 1, 2);
    }
}

// dataCol_H must be filled before this call, since both the columns and the alignment test below
// are taken from it.
void TFFBaseGrid::ClearGrid() {
    ClearGridB(ASG_Tp, dataCol_H, dataCol_H_Idx, 2);
    // A column without its own alignment is centred when it is the action column.
    if (ASG_Tp->ColCount() > 1 && GetColAlgStr(1).isEmpty())
        ASG_Tp->SetColAlignment(1, Qt::AlignHCenter);
    CheckDataK();
}

// Leaves exactly one blank data row for 0 or 1 requested rows and otherwise the number asked for:
// with 5 rows and the first data row at 1, rows 1 to 5 are blank. The first row is cleared and not
// removed, so the grid never loses its data area. Rows are unhidden first, so that hiding from an
// earlier page does not carry over to the new list.
void TFFBaseGrid::ResetDataRows(int rows, bool splitCells) {
    ASG_Tp->UnhideAllRows();
    if (splitCells)
        ASG_Tp->SplitAllCells();
    const int first = ASG_Tp->FirstDataRow();
    if (ASG_Tp->LastDataRow() > first)
        ASG_Tp->RemoveRows(first + 1, ASG_Tp->LastDataRow() - first);
    for (int c = 0; c < ASG_Tp->ColCount(); ++c)
        ASG_Tp->SetCell(c, first, QString());
    if (rows > 0)
        ASG_Tp->InsertRows(first + 1, rows - 1);
}

// Holds the row being filled in row_ and the finished rows in rows_. Both are made at least one
// column wide, so an empty grid does not lead to zero-width rows.
DataRowsBuilder::DataRowsBuilder(int cols, std::function<int(const QString&)> colOf)
    : colOf_(std::move(colOf)), row_(size_t(std::max(1, cols))),
      rows_(std::make_shared<platform::GridRows>(std::max(1, cols))) {}

// Starting a row stores the one before it, so the caller needs no closing call between rows. The
// cells are then cleared, and a field not set in the new row comes out empty instead of repeating
// the value above.
void DataRowsBuilder::NewRow() {
    if (open_)
        for (QString& t : row_)
            rows_->Add(QStringView(t));
    for (QString& t : row_)
        t.clear();
    open_ = true;
}

// Each name is looked up once and remembered, also when the column does not exist, which keeps
// long fills cheap. The column layout must therefore not change while rows are being built.
int DataRowsBuilder::Col(const QString& field) const {
    auto it = cols_.constFind(field);
    if (it == cols_.cend())
        it = cols_.insert(field, colOf_(field));
    return *it;
}

// Text set before the first NewRow, or for a column the grid lacks, is dropped silently. Callers
// can thus set every field they have, whatever columns the user's layout shows.
void DataRowsBuilder::Set(int col, const QString& text) {
    if (open_ && col >= 0 && col < int(row_.size()))
        row_[size_t(col)] = text;
}

void DataRowsBuilder::Set(const QString& field, const QString& text) {
    Set(Col(field), text);
}

// Reads back from the row still being filled; finished rows cannot be reached here.
QString DataRowsBuilder::Get(const QString& field) const {
    const int c = Col(field);
    return open_ && c >= 0 && c < int(row_.size()) ? row_[size_t(c)] : QString();
}

// Stores the last row, which no further NewRow would store. Calling it twice does not repeat that
// row, but the result shares its storage with the builder, so no rows should be added once the
// grid has it.
std::shared_ptr<const platform::GridRows> DataRowsBuilder::Finish() {
    if (open_)
        for (QString& t : row_)
            rows_->Add(QStringView(t));
    open_ = false;
    return rows_;
}

// The builder takes the column count now and keeps a pointer to this frame for name lookups, so
// use it up before the columns are rebuilt or the frame goes away.
DataRowsBuilder TFFBaseGrid::NewDataRows() const {
    return DataRowsBuilder(ASG_Tp->ColCount(),
                           [this](const QString& f) { return GetFildColIdx(f); });
}

// With no rows the blank row left by ResetDataRows stays in place. The "no data" notice is not
// refreshed by this code; SetGridPageAll or CheckDataK has to follow.
void TFFBaseGrid::ShowDataRows(DataRowsBuilder& rows, bool splitCells) {
    const std::shared_ptr<const platform::GridRows> data = rows.Finish();
    // Rows, hints and marks of the rows shown before go first, as when filling cell by cell.
    ResetDataRows(0, splitCells);
    if (data->RowCount() > 0)
        ASG_Tp->SetDataRows(data);
}

int TFFBaseGrid::GetFildColIdx(const QString& fildNm) const {
    return GetColIdxB(ASG_Tp, fildNm);
}
QString TFFBaseGrid::GetCells(const QString& tName, int iRow) const {
    return GetCellsB(ASG_Tp, tName, iRow);
}
void TFFBaseGrid::SetCells(const QString& tName, int iRow, const QString& value) {
    SetCellsB(ASG_Tp, tName, iRow, value);
}
// A column missing from the current layout is ignored, here and in SetColHide, so screens need not
// test for it.
void TFFBaseGrid::SetColWidth(const QString& tName, int iWidth) {
    const int c = GetFildColIdx(tName);
    if (c >= 0)
        ASG_Tp->SetColWidth(c, iWidth);
}
void TFFBaseGrid::SetColHide(const QString& tName, bool isHide) {
    const int c = GetFildColIdx(tName);
    if (c >= 0)
        ASG_Tp->SetColHidden(c, isHide);
}

// The type tests come before get<int>, which would throw on a value that is not a number. The
// first entry with this ColIdx decides, and no layout or no match gives empty text.
QString TFFBaseGrid::GetColAlgStr(int aCol) const {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH") || !dataCol_H["ColH"].is_array())
        return {};
    for (const Json& e : dataCol_H["ColH"])
        if (e.is_object() && e.contains("ColIdx") && e["ColIdx"].is_number() &&
            e["ColIdx"].get<int>() == aCol)
            return core::JsonMemberText(e, QStringLiteral("align"));
    return {};
}

// A negative argument stands for its default: the first data row, the row above the total, and the
// last row. With one head row and 10 rows, rows 1 to 8 are added up and the result is written in
// row 9. Rows hidden by paging are counted too.
void TFFBaseGrid::SetColSum(const QString& tName, int fromRow, int toRow, int sumRow) {
    const int c = GetFildColIdx(tName);
    if (c < 0)
        return;
    if (fromRow < 0)
        fromRow = ASG_Tp->FirstDataRow();
    if (toRow < 0)
        toRow = ASG_Tp->RowCount() - 2;
    if (sumRow < 0)
        sumRow = ASG_Tp->RowCount() - 1;
    double sum = 0;
    for (int r = fromRow; r <= toRow; ++r)
        sum += core::TextToDouble(ASG_Tp->Cell(c, r));
    ASG_Tp->SetCell(c, sumRow, SumText(sum));
}

// For a total the caller has already added up while filling; no cells are read.
void TFFBaseGrid::SetSumCell(int col, double sum) {
    ASG_Tp->SetCell(col, ASG_Tp->RowCount() - 1, SumText(sum));
}

// Adds up only the rows whose key cell equals keyValue exactly. The result goes to the same total
// cell that SetColSum uses by default, so the later of two calls for a column wins.
void TFFBaseGrid::SetColSumS(const QString& tName, const QString& keyValue, const QString& keyCol) {
    const int c = GetFildColIdx(tName), k = GetFildColIdx(keyCol);
    if (c < 0 || k < 0)
        return;
    double sum = 0;
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        if (ASG_Tp->Cell(k, r) == keyValue)
            sum += core::TextToDouble(ASG_Tp->Cell(c, r));
    ASG_Tp->SetCell(c, ASG_Tp->RowCount() - 1, SumText(sum));
}

// A non-empty mColList names the columns to merge and makes notmColList irrelevant. Otherwise all
// columns from 1 on are merged except those in notmColList, and column 0 stays out.
void TFFBaseGrid::mergeRowI(int keyCol, const QString& mColList, const QString& notmColList) {
    QList<int> cols;
    if (!mColList.trimmed().isEmpty()) {
        for (const QString& s : SplitComma(mColList))
            cols << s.toInt();
    } else {
        const QStringList skip = SplitComma(notmColList);
        for (int c = 1; c < ASG_Tp->ColCount(); ++c)
            if (!skip.contains(QString::number(c)))
                cols << c;
    }
    const int first = ASG_Tp->FirstDataRow(), last = ASG_Tp->LastDataRow();
    ASG_Tp->BeginUpdate();
    // Only neighbouring rows with equal keys form a block, so the list must be sorted by the key
    // first. Keys A, A, B, A merge the first two rows and leave the last A on its own.
    // Neighbouring blank keys count as equal as well.
    for (int r = first; r <= last;) {
        int end = r;
        while (end + 1 <= last && ASG_Tp->Cell(keyCol, end + 1) == ASG_Tp->Cell(keyCol, r))
            ++end;
        if (end > r)
            for (int c : cols)
                ASG_Tp->MergeCells(c, r, 1, end - r + 1);
        r = end + 1;
    }
    ASG_Tp->EndUpdate();
}

void TFFBaseGrid::mergeRowS(const QString& keyTxtCol, const QString& mColTxtList,
                            const QString& notmColTxtList) {
    const int key = GetFildColIdx(keyTxtCol);
    if (key < 0)
        return;
    // Unknown names are left out. If none of the names in mColTxtList exists, mergeRowI gets an
    // empty list and falls back to all columns except the skipped ones.
    auto toIdx = [this](const QString& names) {
        QStringList out;
        for (const QString& n : SplitComma(names))
            if (const int c = GetFildColIdx(n); c >= 0)
                out << QString::number(c);
        return out.join(QLatin1Char(','));
    };
    mergeRowI(key, toIdx(mColTxtList), toIdx(notmColTxtList));
}

// The last grid row is refused because it holds the totals. The only remaining data row is blanked
// instead of removed, and aColTxt can then be put in one of its cells, such as a link for a new
// entry. Column 0 and the last column do not accept that text.
void TFFBaseGrid::delGridRow(int aRow, int aCol, const QString& aColTxt) {
    if (aRow >= ASG_Tp->RowCount() - 1 || !ASG_Tp->IsDataRow(aRow))
        return;
    if (ASG_Tp->FirstDataRow() == ASG_Tp->LastDataRow()) {
        for (int c = 0; c < ASG_Tp->ColCount(); ++c)
            ASG_Tp->SetCell(c, aRow, QString());
        if (aCol > 0 && aCol < ASG_Tp->ColCount() - 1)
            ASG_Tp->SetCell(aCol, aRow, aColTxt);
    } else {
        ASG_Tp->RemoveRows(aRow, 1);
    }
    CheckDataK();
}

void TFFBaseGrid::delGridRows(int keyCol, const QString& keyValue, int aCol,
                              const QString& aColTxt) {
    // Runs from the bottom up, because removing a row shifts the rows below it; those still to be
    // tested keep their numbers.
    for (int r = ASG_Tp->LastDataRow(); r >= ASG_Tp->FirstDataRow(); --r)
        if (ASG_Tp->Cell(keyCol, r) == keyValue)
            delGridRow(r, aCol, aColTxt);
}

void TFFBaseGrid::setStateTxt(const QString& cpt) {
    const int first = ASG_Tp->FirstDataRow(), last = ASG_Tp->LastDataRow();
    // An empty cell in column 2 of the first row marks the blank row of an empty list, which must
    // count as 0 and not 1. Otherwise data rows 1 to 25 give 25, including rows hidden by paging.
    const int n = ASG_Tp->Cell(2, first).isEmpty() ? 0 : last - first + 1;
    int checked = 0;
    for (int r = first; r <= last; ++r)
        if (ASG_Tp->HasCheckBox(1, r) && ASG_Tp->CheckBoxState(1, r))
            ++checked;
    QString s = QStringLiteral("<P align=\"center\">找到<FONT color=\"#0000FF\">") +
                QString::number(n) + QStringLiteral("</FONT>个") + cpt + QStringLiteral("</P>");
    if (checked > 0)
        s += QStringLiteral("<P align=\"center\">其中选择了<FONT color=\"#0000FF\">") +
             QString::number(checked) + QStringLiteral("</FONT>个") + cpt + QStringLiteral("</P>");
    if (auto* status = findChild<QLabel*>(QStringLiteral("AHL_1")))
        status->setText(QuilloGrid::ToRichText(s));
    // Keeps the text as composed, before ToRichText converts it for the label.
    setProperty("stateText", s);
}

QString TFFBaseGrid::ReadColW() const {
    return ReadColW_B(ASG_Tp);
}

// Widths are matched to columns by position. "20,100,abc" gives 20, 100 and the fallback 40, and a
// stored 0 also becomes 40, so a column cannot vanish through a bad entry. Surplus entries are
// ignored and columns beyond the list keep their width.
void TFFBaseGrid::SetIniColW() {
    const QStringList items = ReadColW().split(QLatin1Char(','));
    for (int c = 0; c < items.size() && c < ASG_Tp->ColCount(); ++c) {
        const QString s = items[c].trimmed();
        ASG_Tp->SetColWidth(c, Digits(s) && s.toInt() > 0 ? s.toInt() : 40);
    }
}

// ---- filters ----

QStringList TFFBaseGrid::DatePresetCaptions() {
    // The position of a caption is the tag that DatePresetRange switches on, so the order here and
    // the cases there must change together.
    return {"本日", "昨日", "前日", "三天内", "一周内", "一月内", "三月内", "半年内"};
}

// Both ends of a range are included. On the 15th, tag 3 starts on the 13th and tag 4 on the 9th,
// which makes three and seven days. endSet false means an open end, used for today and for unknown
// tags.
void TFFBaseGrid::DatePresetRange(int tag, const QDate& today, QDate& start, bool& endSet,
                                  QDate& end) {
    end = today;
    endSet = true;
    // Month ranges count from the first of the month, so the current month is one of them: in May,
    // tag 6 starts on 1 March and tag 7 on 1 December of the year before. Starting from day 1 also
    // avoids the shortening addMonths applies when a month lacks the day.
    const QDate month(today.year(), today.month(), 1);
    switch (tag) {
    case 0:
        start = today;
        endSet = false;
        break;
    // One past day only: the end is that day too, so today's rows stay out.
    case 1:
        start = end = today.addDays(-1);
        break;
    case 2:
        start = end = today.addDays(-2);
        break;
    case 3:
        start = today.addDays(-2);
        break;
    case 4:
        start = today.addDays(-6);
        break;
    case 5:
        start = month;
        break;
    case 6:
        start = month.addMonths(-2);
        break;
    case 7:
        start = month.addMonths(-5);
        break;
    default:
        start = today;
        endSet = false;
        break;
    }
}

// The date comes from this computer's clock in local time.
QDate TFFBaseGrid::AccountToday() {
    return QDate::currentDate();
}

void TFFBaseGrid::setDateBetween(int tag, QDateEdit* s, QDateEdit* e) {
    QDate start, end;
    bool endSet = false;
    DatePresetRange(tag, AccountToday(), start, endSet, end);
    if (s)
        s->setDate(start);
    if (e) {
        // With an open end only the check mark is changed; the box keeps its old date.
        core::SetDateEditChecked(e, endSet);
        if (endSet)
            e->setDate(end);
    }
}

void TFFBaseGrid::setDateBetween(QAction* mt, QDateEdit* s, QDateEdit* e) {
    if (mt)
        setDateBetween(mt->property("Tag").toInt(), s, e);
}

// The button carries the choice: its text shows it and its Tag property holds the number that code
// can read later.
void TFFBaseGrid::SelDateType(QAction* mt, QToolButton* tpBtn) {
    if (!mt || !tpBtn)
        return;
    tpBtn->setText(mt->text());
    tpBtn->setProperty("Tag", mt->property("Tag"));
}

// Nothing is chosen here, so the button's text and the dates stay as they are until the user picks
// an entry. The date boxes are kept as plain pointers and must live as long as the button's menu.
void TFFBaseGrid::BindDatePresets(QToolButton* tpBtn, QDateEdit* s, QDateEdit* e) {
    auto* menu = new QMenu(tpBtn);
    const QStringList captions = DatePresetCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        QAction* a = menu->addAction(captions[i]);
        a->setProperty("Tag", i);
        connect(a, &QAction::triggered, this, [this, a, tpBtn, s, e] {
            SelDateType(a, tpBtn);
            setDateBetween(a, s, e);
        });
    }
    tpBtn->setMenu(menu);
    tpBtn->setPopupMode(QToolButton::InstantPopup);
}

// Unlike the date presets, this starts with the first caption selected and Tag 0, so the button
// has a valid choice before the first click.
void TFFBaseGrid::BindKindMenu(QToolButton* btn, const QStringList& captions) {
    btn->setText(captions.value(0));
    btn->setProperty("Tag", 0);
    auto* menu = new QMenu(btn);
    for (int i = 0; i < captions.size(); ++i) {
        QAction* a = menu->addAction(captions[i]);
        a->setProperty("Tag", i);
        connect(a, &QAction::triggered, this, [this, a, btn] { SelDateType(a, btn); });
    }
    btn->setMenu(menu);
    btn->setPopupMode(QToolButton::InstantPopup);
}

QDateEdit* TFFBaseGrid::NewDateEdit(const char* name) {
    return core::NamedDateBox(name, APNL_4);
}

// Adds only the label, for cases where the caller places the field itself; AddField adds both. The
// order of the calls is the order on the screen.
QLabel* TFFBaseGrid::AddCaption(const QString& caption, QWidget* buddy) {
    QLabel* l = core::BuddyLabel(caption, buddy, APNL_4);
    FilterLayout()->addWidget(l);
    return l;
}

QLabel* TFFBaseGrid::AddField(const QString& caption, QWidget* field) {
    QLabel* l = AddCaption(caption, field);
    FilterLayout()->addWidget(field);
    return l;
}

QToolButton* TFFBaseGrid::NewToolButton(const char* name, const QString& text) {
    return core::NamedToolButton(name, text, APNL_4);
}

QLineEdit* TFFBaseGrid::NewFilterEdit(const QString& name, const QString& placeholder) {
    auto* e = new QLineEdit(APNL_4);
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    // Tag holds the id of a picked record, and 0 means that none is picked and the text is free
    // input.
    e->setProperty("Tag", 0);
    e->setMinimumWidth(160);
    return e;
}

QLineEdit* TFFBaseGrid::AddPickFilter(const QString& name, const QString& caption,
                                      const QString& placeholder) {
    QLineEdit* e = NewFilterEdit(name, placeholder);
    AddField(caption, e);
    BindFilterEdit(e);
    // Typing drops the picked id, as the text no longer has to belong to it. textEdited is needed
    // here because it ignores setText; textChanged would also wipe the id that a picker has just
    // stored.
    connect(e, &QLineEdit::textEdited, this, [e] { e->setProperty("Tag", 0); });
    return e;
}

// Clicking the button itself prints, while its arrow opens the menu with the preview.
QToolButton* TFFBaseGrid::NewPrintButton(const char* name, const QString& caption,
                                         QWidget* parent) {
    QToolButton* b = core::NamedToolButton(name, caption, parent);
    auto* menu = new QMenu(b);
    menu->setObjectName(QStringLiteral("APM_PL"));
    connect(menu->addAction(QStringLiteral("打印预览")), &QAction::triggered, this,
            &TFFBaseGrid::PrintViewClick);
    b->setMenu(menu);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    connect(b, &QToolButton::clicked, this, &TFFBaseGrid::PrintClick);
    return b;
}

void TFFBaseGrid::readDepot(QComboBox* depotCB, bool isK) {
    std::string result;
    // When the depots cannot be fetched, the box keeps the entries it had.
    if (!depotCB || !core::GetCmmdDepot(result))
        return;
    core::ComboLoadPairs(depotCB, QString::fromStdString(result), isK);
}

void TFFBaseGrid::selCust(QLineEdit* sender) {
    if (!sender)
        return;
    // The picker is a hook that may be unset, in which case the user gets a message. Cancelling
    // the dialog leaves both text and id untouched.
    if (!PartnerPicker()) {
        core::ShowInfoMess(this, QStringLiteral("往来单位选择暂不可用"));
        return;
    }
    QString id, name;
    if (!PartnerPicker()(this, 1, id, name))
        return;
    sender->setProperty("Tag", id.toInt());
    sender->setText(name);
    // Tells the frame about the choice through the same method the tip list uses, so a derived
    // frame handles both ways in one place.
    TipCustReturn(id);
}

void TFFBaseGrid::CmmdeSelClick(QLineEdit* sender) {
    if (!sender)
        return;
    if (!CommodityPicker()) {
        core::ShowInfoMess(this, QStringLiteral("商品选择暂不可用"));
        return;
    }
    QString id, name;
    if (!CommodityPicker()(this, id, name))
        return;
    sender->setProperty("Tag", id.toInt());
    sender->setText(name);
}

void TFFBaseGrid::BindFilterEdit(QLineEdit* edit) {
    if (!edit)
        return;
    // The property marks the edits that eventFilter handles; events of all other objects go
    // straight to the base class.
    edit->setProperty("quilloTipEdit", true);
    edit->installEventFilter(this);
}

bool TFFBaseGrid::eventFilter(QObject* obj, QEvent* ev) {
    auto* edit = qobject_cast<QLineEdit*>(obj);
    if (!edit || !edit->property("quilloTipEdit").toBool())
        return TFFBase::eventFilter(obj, ev);
    // Translates Qt keys into the Windows virtual-key numbers the tip box is driven with. Keys
    // outside this table give 0.
    auto code = [](int qtKey) {
        switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Tab:
            return 9;
        default:
            return 0;
        }
    };
    switch (ev->type()) {
    case QEvent::FocusIn:
        // The input method is closed while the filter has the focus and restored on FocusOut, so
        // the two calls belong together.
        core::CloseIme(window());
        break;
    case QEvent::FocusOut:
        core::RestoreIme();
        core::CloseTipBox(qTipBox);
        break;
    case QEvent::KeyPress: {
        const int k = code(static_cast<QKeyEvent*>(ev)->key());
        qIsKeyMoveMy = true;
        // Escape is consumed only while the tip list is open, so it closes the list and nothing
        // else. With no list showing, it goes on to its usual handling.
        if (static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Escape && qTipBox &&
            qTipBox->isVisible()) {
            core::CloseTipBox(qTipBox);
            return true;
        }
        // While the list is open, Enter and the arrow keys steer it and must not reach the edit,
        // where Enter would also move to the next field.
        if (qTipBox && qTipBox->isVisible() && (k == 13 || k == 38 || k == 40)) {
            core::TipBoxKey(qTipBox, k);
            return true;
        }
        if (k == 13)
            MoveNextKeyPressBase(edit, QChar(13));
        break;
    }
    // The lookup waits for the key release, because by then the edit's text includes the typed
    // character. Releases of Enter and the arrows arrive here too, even when their press was
    // consumed above, and carry the translated code.
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(ev);
        const int k = code(ke->key());
        const QString name = edit->objectName();
        const QString caption = CAL_4->text() + QLatin1Char(' ') + lbl1->text();
        core::TTipType type = core::ttCmmdt;
        core::TReturnTipFun fn = [this](const QString& id) { TipCmmdtReturn(id); };
        // The object name of the edit decides what is searched and which return method gets the
        // chosen id. An edit with another name searches commodities.
        if (name == QLatin1String("AEDT_Cust")) {
            type = core::ttCust;
            fn = [this](const QString& id) { TipCustReturn(id); };
        } else if (name == QLatin1String("AEDT_Supp")) {
            type = core::ttSupp;
            fn = [this](const QString& id) { TipSuppReturn(id); };
        } else if (name == QLatin1String("AEDT_All")) {
            type = core::ttAll;
            fn = [this](const QString& id) { TipCustAllReturn(id); };
        }
        core::ShowTipForEdit(qTipBox, this, edit, type, k ? k : ke->key(), caption, std::move(fn));
        break;
    }
    default:
        break;
    }
    return TFFBase::eventFilter(obj, ev);
}

// Opens the bill behind a row. It needs the id column and either a fixed bill code in qAReCode or
// a column holding the code of each row; 0 means not set.
void TFFBaseGrid::DblClickCell(int aRow, int aCol) {
    if (aRow < 0 || aCol < 0 || !qIDCol || (!qAReCode && !qReCodeCol))
        return;
    if (!ASG_Tp->IsDataRow(aRow))
        return;
    const QString id = ASG_Tp->Cell(qIDCol, aRow);
    // The code column takes precedence and overwrites qAReCode on each double click. A cell that
    // is not a number gives 0, and then nothing is opened.
    if (qReCodeCol) {
        const QString code = ASG_Tp->Cell(qReCodeCol, aRow);
        qAReCode = Digits(code) ? code.toInt() : 0;
    }
    if (qAReCode > 0 && !id.isEmpty())
        core::BrowseBillData(id, qAReCode);
}

void TFFBaseGrid::ShowHelp() {
    // The screen's title is the help topic, so changing the title also changes which help is asked
    // for.
    ReadHelp(CAL_4->text());
}

void TFFBaseGrid::PrintClick() {
    PrintList(false);
}

void TFFBaseGrid::PrintViewClick() {
    PrintList(true);
}

// Printing needs a query first, since qQryWhere stays empty until one has run. The print data is
// put together before the hook is called, because the hook receives it along with the grid and the
// column layout.
void TFFBaseGrid::PrintList(bool preview) {
    if (!qQryWhere.is_object() || qQryWhere.empty()) {
        core::ShowInfoMess(this, QStringLiteral("查询单据，有数据后才可以进行打印！"));
        return;
    }
    if (!PrintGridHook()) {
        core::ShowInfoMess(this, QStringLiteral("打印功能暂不可用"));
        return;
    }
    AddFileToPrint(CAL_4->text(), QString());
    for (const char* key : {"上左", "上右"})
        if (qQryWhere.contains(key))
            AddPrm(QString::fromUtf8(key), qQryWhere[key]);
    AddGridRowToPrint(ASG_Tp->FirstDataRow(), ASG_Tp->RowCount() - 1, -1);
    PrintGridHook()(this, ASG_Tp, dataCol_H, qPrmHFData, preview);
}

// ---------------- tree list frame ----------------

TFFBaseGridTree::TFFBaseGridTree(QWidget* parent)
    : TFFListCore(parent, QStringLiteral("APNL_R"), QStringLiteral("ACHK_Chk"),
                  QStringLiteral(" 显示禁用商品")) {
    // Makes SetGridPageAll put the fitting size in the box even while paging is off.
    pageAlwaysOffersFit_ = true;
    // The signal gives column before row and the handler takes row before column, so the two are
    // swapped here.
    connect(ASG_Tp, &QuilloGrid::cellClicked, this,
            [this](int col, int row) { ASG_TpClickCell(row, col); });
}

// Centres the link without any permission check; the user id is ignored, unlike in TFFBaseGrid.
QString TFFBaseGridTree::SetPAlg(const QString& htmlStr, const QString&) {
    return QStringLiteral("<P align=\"center\">") + htmlStr + QStringLiteral("</P>");
}

// Only the listed kinds give a link and all others come out empty, whereas TFFBaseGrid links every
// kind except htNoDel. A new kind therefore has to be added here before the tree list shows it.
QString TFFBaseGridTree::GetHtmlBtn(core::THtmlBtn btnType) {
    switch (btnType) {
    case core::htAdd:
    case core::htDel:
    case core::htEdit:
    case core::htCopy:
    case core::htLock:
    case core::htUlck:
        return core::HtmlBtnLink(btnType);
    default:
        return {};
    }
}

} // namespace workspace
