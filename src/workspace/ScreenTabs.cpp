/*
 * Runs the main tab strip: opens one page per menu type, tells its frame when it is shown,
 * entered, hidden or closed, and picks the next page after a close. A page is found by its
 * caption, its Tag property gives the menu type, and that indexes MainTabFrm for the frame.
 * shownPage_ remembers the page last announced, and quiet_ mutes ATab_MainChange while tabs are
 * added or removed. The home page stays at index 0 and has no frame.
 */
#include "ScreenTabs.h"

#include <core/dialogs/RedrawGuard.h>
#include <core/util/MessageSink.h>
#include <core/util/Rights.h>
#include <core/util/SessionHost.h>
#include <platform/Pictures.h>

#include <QEvent>
#include <QMenu>
#include <QTabBar>
#include <QVBoxLayout>

namespace workspace {

namespace {

// A local static is built on first use, so SetFrameFactory works even during static
// initialisation. While the factory is empty, OpenMenuItem reports the item as not available.
FrameFactory& Factory() {
    static FrameFactory factory;
    return factory;
}

// Indexed by menu type, so the order must follow core::TMenuType; a missing last entry would be a
// null pointer that InitMainTabs turns into a std::string. Captions also serve to find open pages,
// so they must differ from each other and from the home caption.
const char* const kCaptions[core::MenuTypeCount] = {
    "商品管理",
    "新增商品",
    "供应商管理",
    "人脉圈子",
    "进货订单",
    "进货历史订单",
    "进货入库",
    "进货入库查询",
    "销售订单",
    "销售历史订单",
    "销售出库",
    "销售出库查询",
    "以销转进订单",
    "智能补货",
    "进货订单跟踪表",
    "进货明细表",
    "进货汇总表(商品)",
    "进货汇总表(供应商)",
    "进货付款一览表",
    "销售订单跟踪表",
    "销售明细表",
    "销售汇总表(商品)",
    "销售汇总表(客户)",
    "销售汇总表(销售)",
    "销售收款一览表",
    "销售排行表",
    "库存调拨",
    "库存盘点",
    "盘点历史查询",
    "库存成本调整",
    "库存成本调整查询",
    "组装单",
    "拆卸单",
    "组装单查询",
    "拆卸单查询",
    "财务往来收支单",
    "财务往来收支查询",
    "财务往来核销单",
    "财务其它收支单",
    "财务核销单查询",
    "财务其它收支单查询",
    "财务资金转账单",
    "财务资金转账查询",
    "库存余额表",
    "收发明细表",
    "收发汇总表",
    "保质期出入明细",
    "保质期结余",
    "序列号出入明细",
    "序列号结余",
    "现金银行报表",
    "采购销售费用",
    "应付账款明细",
    "应收账款明细",
    "往来对账单",
    "其它收支明细",
    "销售利润表",
    "销售排行(利润)",
    "进货价格分析",
    "销售价格分析",
    "进货收票",
    "销售开票",
    "进货收票历史查询",
    "销售开票历史查询",
    "进货下订单",
    "进货下订单历史查询",
    "销售下订单",
    "销售下订单历史查询",
    "往来事务处理",
    "往来事务处理查询",
    "发货单",
    "发货单历史查询",
    "电子对账单",
    "电子对账单历史查询",
    "营销推广",
    "营销推广历史查询",
    "Quillo淘金",
    "Quillo历史查询",
    "商品对应关系",
    "售后服务",
    "售后服务查询",
    "圈子人脉信誉",
    "Quillo量",
    "售后服务评估",
    "促销统计",
    "库存调拨历史查询",
    "发票对账单",
    "新手指南",
    "其它入库",
    "其它出库",
    "其它入库查询",
    "其它出库查询",
    "用户设置",
    "库存初始化",
    "消息通知",
};

const QString kHome = QStringLiteral("主页");

// Redrawing stays off while a tab and its frame are built (core::RedrawGuard), and comes back
// on whatever happens, or earlier when a message or the wait mask must show.
using core::RedrawGuard;

} // namespace

void SetFrameFactory(FrameFactory factory) {
    Factory() = std::move(factory);
}

QString MainTabCaption(int mt) {
    return core::IsMenuType(mt) ? QString::fromUtf8(kCaptions[mt]) : QString();
}

ScreenTabs::ScreenTabs(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("ATab_Main"));
    setTabsClosable(true);
    setMovable(false);
    setDocumentMode(true);
    AOPG_Main = new QWidget(this);
    AOPG_Main->setObjectName(QStringLiteral("AOPG_Main"));
    new QVBoxLayout(AOPG_Main);
    AOPG_Main->layout()->setContentsMargins(0, 0, 0, 0);
    // The home page is added before currentChanged is connected, so no show or hide handling runs
    // for it here.
    addTab(AOPG_Main, kHome);
    tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);

    APM_Close = new QMenu(this);
    APM_Close->setObjectName(QStringLiteral("APM_Close"));
    APM_Close->addAction(QStringLiteral("关闭其它标签"), this, &ScreenTabs::hhh1Click)
        ->setObjectName(QStringLiteral("hhh1"));
    APM_Close->addAction(QStringLiteral("关闭右侧所有标签"), this, &ScreenTabs::N9Click)
        ->setObjectName(QStringLiteral("N9"));
    APM_Close->addAction(QStringLiteral("关闭左侧所有标签"), this, &ScreenTabs::N10Click)
        ->setObjectName(QStringLiteral("N10"));
    APM_Close->addSeparator();
    APM_Close->addAction(QStringLiteral("关闭全部标签"), this, &ScreenTabs::N8Click)
        ->setObjectName(QStringLiteral("N8"));
    tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { APM_Close->popup(tabBar()->mapToGlobal(pos)); });
    connect(this, &QTabWidget::tabCloseRequested, this, [this](int i) { ClosePage(i); });
    connect(this, &QTabWidget::currentChanged, this, &ScreenTabs::ATab_MainChange);
    shownPage_ = AOPG_Main;
}

ScreenTabs::~ScreenTabs() = default;

void ScreenTabs::InitMainTabs() {
    Json tabs = Json::array();
    for (int mt = 0; mt < core::MenuTypeCount; ++mt) {
        const std::string cp = kCaptions[mt];
        tabs.push_back({{"btn_cp", cp}, {"tab_cp", cp}, {"tabIndex", -1}, {"objIdx", -1}});
    }
    jMainTabs = {{"Tabs", tabs}};
    MainTabFrm.assign(core::MenuTypeCount, nullptr);
}

TFFBase* ScreenTabs::FrameOf(int mt) const {
    // Accepts the -1 that TagOf gives and the empty vector before InitMainTabs, returning null, so
    // callers need only a null test.
    return mt >= 0 && mt < int(MainTabFrm.size()) ? MainTabFrm[mt].data() : nullptr;
}

void ScreenTabs::OpenMenuItem(int mt, const QString& prJsonTxt) {
    if (!core::CheckMenuRight(mt))
        return;
    if (MainTabFrm.empty())
        InitMainTabs();
    RedrawGuard guard(this);
    Json& entry = jMainTabs["Tabs"][mt];
    const QString caption = QString::fromStdString(entry["tab_cp"].get<std::string>());
    // 0 stands for both the home page and no match, so anything up to 0 means the page must be
    // built.
    if (GetTabPageIndex(caption) <= 0) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("tab_%1").arg(mt));
        page->setProperty("Tag", mt);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        // CreateMenuFrame: the frame of the menu type, owned by its page and filling it.
        TFFBase* frame = Factory() ? Factory()(page, core::TMenuType(mt)) : nullptr;
        if (!frame) {
            delete page;
            core::ShowInfoMess(window(),
                               QStringLiteral("“%1”功能暂未开放，敬请期待！").arg(caption));
            return;
        }
        frame->setParent(page);
        layout->addWidget(frame);
        // The frame is registered and ACreate runs before setCurrentIndex, because the resulting
        // ATab_MainChange looks the frame up and calls AShow and AEnter on it.
        MainTabFrm[mt] = frame;
        frame->qIsNowShow = false;
        page->installEventFilter(this);
        quiet_ = true;
        const int index = addTab(page, platform::NamedIcon(QStringLiteral("tab")), caption);
        quiet_ = false;
        frame->ACreate(prJsonTxt);
        entry["objIdx"] = mt;
        entry["tabIndex"] = index;
        setCurrentIndex(index);
    } else {
        if (TFFBase* frame = FrameOf(mt)) {
            frame->AReadData(prJsonTxt);
            frame->qIsNowShow = false;
        }
        // setCurrentIndex emits currentChanged only when the index really changes, so the old
        // index is kept to tell whether ATab_MainChange has already called AEnter.
        const int before = currentIndex();
        ActivateTabByCaption(caption);
        if (currentWidget())
            currentWidget()->setFocus();
        // The page was active already: the focus comes back to it, so it is entered again.
        if (currentIndex() == before && currentWidget() && currentWidget() != AOPG_Main)
            ATabEnter(currentWidget());
    }
}

int ScreenTabs::TagOf(int pageIndex) const {
    QWidget* page = widget(pageIndex);
    if (!page || page == AOPG_Main)
        return -1;
    bool ok = false;
    const int tag = page->property("Tag").toInt(&ok);
    return ok ? tag : -1;
}

int ScreenTabs::GetTabFrameIdx(const QString& caption) const {
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == caption)
            return TagOf(i);
    return -1;
}

int ScreenTabs::GetTabPageIndex(const QString& caption) const {
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == caption)
            return i;
    return 0;
}

void ScreenTabs::ActivateTabByCaption(const QString& caption) {
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == caption) {
            setCurrentIndex(i);
            return;
        }
}

// Showing and hiding both record the caption, so going from A to B adds A, then B. Only the last
// ten entries are kept.
void ScreenTabs::PushTabHistory(const QString& caption) {
    qOldTabCaption.append(caption);
    while (qOldTabCaption.size() > 10)
        qOldTabCaption.removeFirst();
}

QString ScreenTabs::LastTabHistory() const {
    return qOldTabCaption.isEmpty() ? kHome : qOldTabCaption.last();
}

void ScreenTabs::DropTabHistory(const QString& caption) {
    for (int i = qOldTabCaption.size() - 1; i >= 0; --i)
        if (qOldTabCaption[i] == caption)
            qOldTabCaption.removeAt(i);
}

void ScreenTabs::ATabShow(QWidget* page) {
    const QString caption = tabText(indexOf(page));
    PushTabHistory(caption);
    if (TFFBase* f = FrameOf(GetTabFrameIdx(caption)))
        f->AShow();
}

void ScreenTabs::ATabHide(QWidget* page) {
    const QString caption = tabText(indexOf(page));
    PushTabHistory(caption);
    if (TFFBase* f = FrameOf(GetTabFrameIdx(caption)))
        f->AHide();
}

void ScreenTabs::ATabEnter(QWidget* page) {
    if (TFFBase* f = FrameOf(GetTabFrameIdx(tabText(indexOf(page)))))
        f->AEnter();
}

void ScreenTabs::ATab_MainChange(int index) {
    if (quiet_)
        return;
    QWidget* now = widget(index);
    // The page being left is told first, and only while it is still a tab, since ATabHide finds
    // its frame through the tab text.
    if (shownPage_ && shownPage_ != now && shownPage_ != AOPG_Main && indexOf(shownPage_) >= 0)
        ATabHide(shownPage_);
    shownPage_ = now;
    if (now && now != AOPG_Main)
        ATabShow(now);
    if (now) {
        now->setFocus();
        if (now != AOPG_Main)
            ATabEnter(now);
    }
}

// allow is changed only where a frame exists, and its AClose decides. For a page without a frame
// the caller's value stands, so ClosePage removes it.
void ScreenTabs::ATab_MainClosePage(int pageIndex, bool& allow) {
    if (pageIndex <= 0)
        return;
    const QString caption = tabText(pageIndex);
    const int tag = TagOf(pageIndex);
    if (tag == -1)
        return;
    if (TFFBase* f = FrameOf(tag)) {
        allow = f->AClose();
        if (allow) {
            DropTabHistory(caption);
            // The slot is emptied before the delete so that FrameOf cannot return a frame being
            // destroyed.
            MainTabFrm[tag] = nullptr;
            delete f;
        }
    }
}

// Runs after the closed caption has left the history, so the last entry is a page visited earlier.
// With history A, A, B, closing B returns to A; with no usable entry the left neighbour is taken.
void ScreenTabs::ATab_MainClosedPage(int pageIndex) {
    const int last = GetTabPageIndex(LastTabHistory());
    if (last > 0 && last < count())
        setCurrentIndex(last);
    else if (pageIndex - 1 >= 0)
        setCurrentIndex(pageIndex - 1);
}

bool ScreenTabs::ClosePage(int pageIndex) {
    if (pageIndex <= 0 || pageIndex >= count())
        return false;
    bool allow = true;
    ATab_MainClosePage(pageIndex, allow);
    if (!allow)
        return false;
    QWidget* page = widget(pageIndex);
    const bool wasCurrent = currentIndex() == pageIndex;
    // Removing the current tab makes Qt choose a new one; quiet_ keeps that page from being shown
    // and recorded before the history has chosen.
    quiet_ = true;
    removeTab(pageIndex);
    quiet_ = false;
    if (shownPage_ == page)
        shownPage_ = nullptr;
    page->deleteLater();
    // The history chooses the page that is active now (the pager's own choice is undone).
    ATab_MainClosedPage(pageIndex);
    // If Qt's choice was already the right page, setCurrentIndex emitted nothing and shownPage_ is
    // still null, so the change is run by hand.
    if (wasCurrent && !shownPage_)
        ATab_MainChange(currentIndex());
    return true;
}

bool ScreenTabs::FreeIfAgreed(int pageIndex) {
    const int tag = TagOf(pageIndex);
    TFFBase* f = FrameOf(tag);
    if (!f || !f->AClose())
        return false;
    QWidget* page = widget(pageIndex);
    MainTabFrm[tag] = nullptr;
    delete f;
    quiet_ = true;
    removeTab(pageIndex);
    quiet_ = false;
    if (shownPage_ == page)
        shownPage_ = nullptr;
    page->deleteLater();
    return true;
}

// Walks down because removing a tab shifts only the higher indexes, which keeps those still to
// visit valid, and skip too until it is passed. A page that declines stays and the walk goes on.
// With five tabs and index 2 current, hhh1Click closes 4, 3 and 1.
void ScreenTabs::CloseRange(int from, int to, int skip) {
    for (int i = from; i >= to && i >= 1; --i)
        if (i != skip)
            FreeIfAgreed(i);
    // Null here means the shown page was closed, so the page Qt made current is announced now.
    if (!shownPage_)
        ATab_MainChange(currentIndex());
}

void ScreenTabs::hhh1Click() {
    CloseRange(count() - 1, 1, currentIndex());
}
void ScreenTabs::N9Click() {
    CloseRange(count() - 1, currentIndex() + 1, -1);
}
void ScreenTabs::N10Click() {
    CloseRange(currentIndex() - 1, 1, -1);
}
void ScreenTabs::N8Click() {
    CloseRange(count() - 1, 1, -1);
}

// Forgets the frames without calling AClose or deleting them; the vector keeps its size, so
// OpenMenuItem does not run InitMainTabs again.
void ScreenTabs::ClearFrames() {
    for (auto& f : MainTabFrm)
        f = nullptr;
}

bool ScreenTabs::eventFilter(QObject* obj, QEvent* ev) {
    return QTabWidget::eventFilter(obj, ev);
}

} // namespace workspace
