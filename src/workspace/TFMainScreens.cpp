// TFMain: the window's bars, its screens, the user menu and the timers of the start sequence
// and of the unread-message badge.
#include "ScreenTabs.h"
#include "TFMain.h"

#include <core/cache/ParameterIni.h>
#include <core/gateway/ClientSettings.h>
#include <core/gateway/UDataServer.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/ProgramFolder.h>
#include <core/util/Rights.h>
#include <core/util/UPublicFun.h>
#include <core/util/UTimerTask.h>
#include <platform/Pictures.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>

namespace workspace {

using namespace core;

namespace {

// Gives the full path of parameter.ini in the program folder; the website link of the status bar
// reads its address from there.
QString IniPath() {
    return ProgramPath(QStringLiteral("parameter.ini"));
}

// Shown when a demo account picks 库存初始化 or 切换用户 in the user menu.
const QString kDemoRefusal = QStringLiteral("演示账号不能完成此操作！");

// One navigation item: a screen (mt >= 0) or a dialog (mt < 0, opened by caption); side is the
// history list of a document item.
struct NavItem {
    // The caption is more than the button text: it is the key looked up in NavDialogs and the tail
    // of the object names nav_ and navside_. Changing it here means changing it where the dialog
    // is registered too.
    const char* caption;
    // Menu type handed to OpenMenuItem. A negative value sends the click to NavDialogs instead.
    int mt = -1;
    const char* param = "";
    // Menu type of the history list behind the small "…" button; -1 means the item has no such
    // list.
    int side = -1;
    const char* sideParam = "";
    // Tooltip of the "…" button. For an item with noAction, a non-empty hint is also what makes
    // that button appear.
    const char* hint = "";
    bool separatorBefore = false;
    // The button is shown but gets no click handler at all, so not even the "not open yet" message
    // appears.
    bool noAction = false;
};

// One page of the navigation bar: title labels its tab, and heading is the bold line at the top of
// the page.
struct NavPanel {
    const char* title;
    const char* heading;
    std::vector<NavItem> items;
};

// Builds the whole navigation table afresh on each call; the order here is the order on screen.
// The texts are string literals, so the plain char pointers stay valid after the table is
// destroyed. The small lambdas fill just the fields each kind of item needs and leave the rest at
// their defaults.
std::vector<NavPanel> NavPanels() {
    constexpr int none = -1;
    auto screen = [](const char* c, int mt, bool sep = false) {
        NavItem i{c, mt};
        i.separatorBefore = sep;
        return i;
    };
    // A document with its history list. In 其它入库单, for example, the main button opens mtOtherStrgUp
    // with "{isSell:1}", while "…" opens mtOtherStrgUpList with "1".
    auto doc = [](const char* c, int mt, int side, const char* hint, const char* p = "",
                  const char* sp = "") {
        NavItem i{c, mt, p, side, sp, hint};
        return i;
    };
    auto dialog = [](const char* c, bool sep = false) {
        NavItem i{c, none};
        i.separatorBefore = sep;
        return i;
    };
    // An entry that does nothing when clicked. With side set it takes a hint, and so also shows a
    // "…" button that is likewise not connected.
    auto idle = [](const char* c, bool side = false) {
        NavItem i{c, none};
        i.noAction = true;
        if (side)
            i.hint = "历史查询";
        return i;
    };
    return {
        {"基本信息",
         "基础信息",
         {screen("新增商品", mtCmmdtEdit), screen("商品管理", mtCmmdtList), dialog("仓库设置"),
          dialog("商品类别"), dialog("计量单位"), dialog("商品属性"), dialog("最低库存设置"),
          screen("用户设置", mtUser, true)}},
        {"财务",
         "财务管理",
         {doc("往来收支单", mtFinance, mtFinanceList, "历史单据查询"),
          doc("往来核销单", mtWriteOff, mtWriteOffList, ""),
          doc("其它收支单", mtFinanceOther, mtFinanceOtherList, "历史收支单查询"),
          doc("资金转账单", mtTransferAccounts, mtTransferAccountsList, ""),
          screen("采购销售费用", mtFreList, true), screen("现金银行报表", mtCashBank),
          screen("应付账款明细", mtPayable), screen("应收账款明细", mtReceivable),
          screen("发票对账单", mtInvoice), screen("往来对账单", mtCustStatement),
          screen("其它收支明细", mtOtherBP), screen("销售利润表", mtSellProfit),
          screen("销售排行(利润)", mtSellRankingLR), idle("财务利润表"),
          screen("进货价格分析", mtPriceIn), screen("销售价格分析", mtPriceOut)}},
        {"库存",
         "库存管理",
         {doc("库存调拨", mtDepotTo, mtDepotToList, "历史查询"),
          doc("其它入库单", mtOtherStrgUp, mtOtherStrgUpList, "历史查询", "{isSell:1}", "1"),
          doc("其它出库单", mtOtherStrgWn, mtOtherStrgWnList, "历史查询", "{isSell:1}", "1"),
          doc("库存盘点", mtTakeStock, mtTakeStockList, "历史查询"),
          doc("成本调整", mtCostAdjustment, mtCostAdjustmentList, "历史查询"),
          doc("组装单", mtInstall, mtInstallList, "历史查询"),
          doc("拆卸单", mtDismantle, mtDismantleList, "历史查询"),
          doc("发货单", mtCirclesDeliver, mtCirclesDeliverList, "历史查询"),
          screen("库存余额表", mtDepotBalance, true), screen("收发明细表", mtReceiveAndDispatch),
          screen("收发汇总表", mtReceiveAndDispatchSum), screen("保质期出入明细", mtShel),
          screen("保质期结余", mtShelSurplus), screen("序列号出入明细", mtIMEIList),
          screen("序列号结余", mtIMEISurplus)}},
        {"销售",
         "销售管理",
         {doc("销售订单", mtSell, mtSellList, "销售历史订单查询"),
          doc("销售出库", mtStrgWn, mtStrgWnList, "销售出库历史单据查询"), idle("门店销售", true),
          doc("销售开票", mtSellInvoice, mtSellInvoiceList, "历史查询"),
          screen("销售订单跟踪表", mtSellTrack, true), screen("销售明细表", mtSellDetails),
          screen("销售汇总表(商品)", mtSellSumCmmdt), screen("销售汇总表(客户)", mtSellSumCust),
          screen("销售汇总表(销售)", mtSellSumCmmdtSell), screen("销售收款一览表", mtSellPayment),
          screen("销售排行表", mtSellRanking), idle("销售提成统计")}},
        {"进货",
         "进货管理",
         {doc("进货订单", mtOdre, mtOdreList, "进货历史订单查询"),
          doc("进货入库", mtStrgUp, mtStrgUpList, "进货入库历史单据查询"),
          doc("进货收票", mtOdresInvoice, mtOdresInvoiceList, "历史查询"),
          screen("以销转进订单", mtSellToOdres), screen("智能补货", mtAutoOdres),
          screen("进货订单跟踪表", mtOdresTrack, true), screen("进货明细表", mtOdreDetails),
          screen("进货汇总表(商品)", mtOdresSum), screen("进货汇总表(供应商)", mtOdresSumSupp),
          screen("进货付款一览表", mtOdresPayment), idle("返修率统计")}},
        {"生意圈",
         "生意圈",
         {dialog("新增客户/供应商"), screen("客户/供应商管理", mtCust),
          doc("进货下订单", mtOdresToCricles, mtOdresToCriclesList, "历史查询"),
          doc("销售下订单", mtSellToCricles, mtSellToCriclesList, "历史查询"),
          doc("往来事务处理", mtCirclesAffair, mtCirclesAffairList, "历史查询"),
          doc("发货单", mtCirclesDeliver, mtCirclesDeliverList, "历史查询"),
          doc("电子对账单", mtEReconciliation, mtEReconciliationList, "历史查询"),
          [&] {
              // The doc helper has no argument for the separator, so this item is built by a
              // lambda called on the spot that sets the flag afterwards.
              NavItem i = doc("营销推广", mtCirclesCmmdt, mtCirclesCmmdtList, "历史查询");
              i.separatorBefore = true;
              return i;
          }(),
          doc("Quillo淘金", mtCirclesGetCmmdt, mtCirclesGetCmmdtList, "历史查询"),
          screen("商品对应关系", mtCmmdtCongruent),
          doc("售后服务", mtCustService, mtCustServiceList, "历史查询"),
          screen("圈子人脉信誉", mtReputation, true), screen("淘金量", mtAmount),
          screen("售后服务评估", mtCustServiceAss), screen("促销统计", mtStrategy),
          dialog("人脉类别设置"), dialog("圈子设置")}},
    };
}

// A plain head-and-shoulders figure in a light circle.
QPixmap UserPicture() {
    QPixmap pm(30, 30);
    // A new QPixmap has undefined contents, so it is cleared first; otherwise the corners outside
    // the circle could show rubbish.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD6, 0xE4, 0xF5));
    p.drawEllipse(0, 0, 30, 30);
    p.setBrush(QColor(0x2B, 0x57, 0x9A));
    p.drawEllipse(10, 6, 10, 10);
    // Qt counts these angles in sixteenths of a degree, from three o'clock and counter-clockwise.
    // 180 * 16 = 2880 is therefore half a turn, which draws the upper half of the ellipse as
    // shoulders, from y = 17 down to y = 26.
    p.drawChord(5, 17, 20, 18, 0, 180 * 16);
    return pm;
}

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Builds the window from top to bottom. ANB_Left and ATB_User must exist before BuildNavigation
// and BuildUserMenu fill them, and StatusConnText and StatusConnImg must have been created before
// this runs. The timers are only set up here; FormShow starts them.
void TFMain::BuildLayout() {
    setWindowTitle(QStringLiteral("QuilloStock"));
    setMinimumSize(1000, 700);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainCentral"));
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Top bar.
    auto* top = new QWidget(central);
    // The style sheet below selects by this object name, so renaming it would lose the colours of
    // the bar.
    top->setObjectName(QStringLiteral("TopBar"));
    top->setFixedHeight(45);
    top->setAutoFillBackground(true);
    // The menu indicator is switched off because the buttons already carry ▼ as their text.
    top->setStyleSheet(QStringLiteral("#TopBar{background:#2B579A;} #TopBar QLabel{color:white;}"
                                      " #TopBar QToolButton{color:white;border:none;}"
                                      " #TopBar QToolButton::menu-indicator{image:none;width:0;}"));
    auto* th = new QHBoxLayout(top);
    th->setContentsMargins(8, 0, 8, 0);
    auto* logo = new QLabel(QStringLiteral("<b>QuilloStock</b>"), top);
    // The logo is not kept in a member; eventFilter finds it again by this name to open the user
    // menu.
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setFixedWidth(160);
    th->addWidget(logo);
    CAL_CuttName = new QLabel(top);
    CAL_CuttName->setObjectName(QStringLiteral("CAL_CuttName"));
    th->addWidget(CAL_CuttName);
    th->addStretch(1);
    advbdglwbtn1 = new QPushButton(QStringLiteral("欢迎使用"), top);
    advbdglwbtn1->setObjectName(QStringLiteral("advbdglwbtn1"));
    advbdglwbtn1->setFixedWidth(280);
    // Hidden until ShowSessionData decides from the session whether this user gets the button.
    advbdglwbtn1->hide();
    th->addWidget(advbdglwbtn1);
    auto* right = new QWidget(top);
    right->setObjectName(QStringLiteral("TopRight"));
    right->setFixedWidth(336);
    auto* rh = new QHBoxLayout(right);
    rh->setContentsMargins(0, 0, 0, 0);
    ATB_Mess = new QToolButton(right);
    ATB_Mess->setObjectName(QStringLiteral("ATB_Mess"));
    ATB_Mess->setText(QStringLiteral("消息"));
    rh->addWidget(ATB_Mess);
    SSI_Mess = new QLabel(QStringLiteral("0"), right);
    SSI_Mess->setObjectName(QStringLiteral("SSI_Mess"));
    SSI_Mess->setStyleSheet(QStringLiteral("background:#E81123;color:white;border-radius:7px;"
                                           "padding:0 4px;"));
    // The badge stays out of sight until SetUnreadCount receives a count of one or more.
    SSI_Mess->hide();
    rh->addWidget(SSI_Mess);
    ATB_Help = new QToolButton(right);
    ATB_Help->setObjectName(QStringLiteral("ATB_Help"));
    ATB_Help->setText(QStringLiteral("▼"));
    ATB_Help->setProperty("Tag", 3);
    rh->addWidget(ATB_Help);
    rh->addStretch(1);
    img_User = new QLabel(right);
    img_User->setObjectName(QStringLiteral("img_User"));
    img_User->setPixmap(UserPicture());
    rh->addWidget(img_User);
    auto* names = new QWidget(right);
    auto* nv = new QVBoxLayout(names);
    nv->setContentsMargins(0, 2, 0, 2);
    nv->setSpacing(0);
    CAL_UserName = new QLabel(names);
    CAL_UserName->setObjectName(QStringLiteral("CAL_UserName"));
    lbl_Group = new QLabel(names);
    lbl_Group->setObjectName(QStringLiteral("lbl_Group"));
    nv->addWidget(CAL_UserName);
    nv->addWidget(lbl_Group);
    rh->addWidget(names);
    ATB_User = new QToolButton(right);
    ATB_User->setObjectName(QStringLiteral("ATB_User"));
    ATB_User->setText(QStringLiteral("▼"));
    ATB_User->setProperty("Tag", 4);
    // The menu drops down as soon as the button is pressed; the button has no action of its own.
    ATB_User->setPopupMode(QToolButton::InstantPopup);
    rh->addWidget(ATB_User);
    // The user's picture and names, and the company picture and name, open the user menu too.
    for (QWidget* w : {static_cast<QWidget*>(img_User), static_cast<QWidget*>(CAL_UserName),
                       static_cast<QWidget*>(lbl_Group), static_cast<QWidget*>(CAL_CuttName),
                       static_cast<QWidget*>(logo)}) {
        w->setCursor(Qt::PointingHandCursor);
        // Labels have no clicked signal, so their mouse releases are caught in eventFilter. A
        // label added to this list needs a matching test there.
        w->installEventFilter(this);
    }
    th->addWidget(right);
    v->addWidget(top);

    // Navigation bar and the tab pager.
    auto* body = new QWidget(central);
    auto* bh = new QHBoxLayout(body);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(0);
    ANB_Left = new QToolBox(body);
    ANB_Left->setObjectName(QStringLiteral("ANB_Left"));
    ANB_Left->setFixedWidth(160);
    ANB_Left->setStyleSheet(QStringLiteral(
        "#ANB_Left::tab{background:#E4EAF3;border:none;border-bottom:1px solid #C5CFDD;"
        "padding:4px 8px;color:#1F3B66;} "
        "#ANB_Left::tab:selected{background:#2B579A;color:white;}"));
    bh->addWidget(ANB_Left);
    ATab_Main = new ScreenTabs(body);
    bh->addWidget(ATab_Main, 1);
    v->addWidget(body, 1);
    setCentralWidget(central);
    // Both calls come after the layout is in place because they fill ANB_Left and ATB_User.
    BuildNavigation();
    BuildUserMenu();

    // Status bar: panel 1 (the connection) is already in place.
    // Dark like the top bar, so that the yellow mark of panel 0 reads well.
    statusBar()->setStyleSheet(
        QStringLiteral("QStatusBar{background:#2B579A;} QStatusBar QLabel{color:white;} "
                       "QStatusBar::item{border:none;}"));
    StatusState = new QLabel(QStringLiteral("就绪"), this);
    StatusState->setObjectName(QStringLiteral("StatusState"));
    // ShowSessionData puts a FONT tag into this text. The format is fixed so that Qt doesn't have
    // to guess it from the contents.
    StatusState->setTextFormat(Qt::RichText);
    // Index 0 places the state text left of the connection panel, and the stretch of 1 lets it
    // take the spare width.
    statusBar()->insertWidget(0, StatusState, 1);
    StatusConnText->setText(QStringLiteral("网络通畅"));
    StatusConnImg->setProperty("image", 6);
    StatusConnImg->setPixmap(ConnPixmapOf(6));
    StatusLink = new QLabel(
        QStringLiteral("<a href=\"url\" style=\"color:#FFFFFF\">Quillo进销存官方网站</a>"), this);
    StatusLink->setObjectName(QStringLiteral("StatusLink"));
    StatusLink->setFixedWidth(200);
    // The anchor "url" is only a marker, not an address. The real address is read from the ini
    // file at each click, under WebSite in the Service group, with ServiceBase() as the fallback
    // when the key is absent.
    connect(StatusLink, &QLabel::linkActivated, this, [](const QString& anchor) {
        if (anchor != QLatin1String("url"))
            return;
        QSettings ini(IniPath(), QSettings::IniFormat);
        QDesktopServices::openUrl(
            QUrl(ini.value(QStringLiteral("Service/WebSite"), ServiceBase()).toString()));
    });
    statusBar()->addPermanentWidget(StatusLink);
    StatusComputer = new QLabel(this);
    StatusComputer->setObjectName(QStringLiteral("StatusComputer"));
    StatusComputer->setFixedWidth(150);
    statusBar()->addPermanentWidget(StatusComputer);

    // Timers of the start sequence and of the badge.
    tmrInternetCheck = new QTimer(this);
    tmrInternetCheck->setObjectName(QStringLiteral("tmrInternetCheck"));
    // 1,800,000 ms is 30 minutes.
    tmrInternetCheck->setInterval(1800000);
    connect(tmrInternetCheck, &QTimer::timeout, this, &TFMain::TimerInternetCheckFired);
    tmr_Show = new QTimer(this);
    tmr_Show->setObjectName(QStringLiteral("tmr_Show"));
    // Two seconds after the window is shown. The timer repeats by nature, so TimerShowFired stops
    // it at its first tick.
    tmr_Show->setInterval(2000);
    connect(tmr_Show, &QTimer::timeout, this, &TFMain::TimerShowFired);
    // The callback is tested when the click comes, not when the button is built, so it may be
    // registered later. Until then a click does nothing.
    connect(ATB_Mess, &QToolButton::clicked, this, [this] {
        if (ShowQQ)
            ShowQQ();
    });
    SSI_Mess->setCursor(Qt::PointingHandCursor);
    // The badge is a label too; its click goes through eventFilter and does the same as the
    // message button.
    SSI_Mess->installEventFilter(this);
    connect(advbdglwbtn1, &QPushButton::clicked, this, [this] {
        if (ShowWelcomePicture)
            ShowWelcomePicture();
    });
}

// Makes one scrollable page per panel and one row per item. Everything a click needs is copied
// into its handler, because the table from NavPanels is gone once this loop ends.
void TFMain::BuildNavigation() {
    int index = 0;
    for (const NavPanel& panel : NavPanels()) {
        auto* scroll = new QScrollArea(ANB_Left);
        scroll->setObjectName(QStringLiteral("ANB_Left_%1").arg(index++));
        // Lets the list follow the width of the page instead of keeping its own size.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* lv = new QVBoxLayout(list);
        lv->setContentsMargins(4, 4, 4, 4);
        lv->setSpacing(2);
        auto* heading =
            new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(panel.heading)), list);
        lv->addWidget(heading);
        for (const NavItem& item : panel.items) {
            if (item.separatorBefore)
                lv->addWidget(Separator(list));
            const QString caption = QString::fromUtf8(item.caption);
            auto* row = new QWidget(list);
            auto* rh = new QHBoxLayout(row);
            rh->setContentsMargins(0, 0, 0, 0);
            rh->setSpacing(0);
            auto* button = new QPushButton(caption, row);
            button->setObjectName(QStringLiteral("nav_") + caption);
            // The picture follows the same fields as the click: 仓库设置 (mt < 0) gets "set", 往来收支单
            // (with a history list) gets "doc" and 商品管理 gets "list". Entries without an action
            // have mt -1 and so get "set" as well.
            button->setFlat(true);
            // Documents, lists and setting dialogs each have their picture.
            button->setIcon(platform::NamedIcon(item.mt < 0      ? QStringLiteral("set")
                                                : item.side >= 0 ? QStringLiteral("doc")
                                                                 : QStringLiteral("list")));
            button->setStyleSheet(QStringLiteral("text-align:left;padding:3px 6px;"));
            rh->addWidget(button, 1);
            if (!item.noAction) {
                // Copied out of the item, as a reference to it would dangle by the time of the
                // first click.
                const int mt = item.mt;
                const QString param = QString::fromUtf8(item.param);
                // NavDialogs is searched at click time, so dialogs can be registered after the bar
                // is built. A caption that is not found there gets the "not open yet" message.
                connect(button, &QPushButton::clicked, this, [this, mt, param, caption] {
                    if (mt >= 0) {
                        OpenMenuItem(mt, param);
                    } else if (auto it = NavDialogs.constFind(caption);
                               it != NavDialogs.constEnd()) {
                        (*it)();
                    } else {
                        ShowInfoMess(this,
                                     QStringLiteral("“%1”功能暂未开放，敬请期待！").arg(caption));
                    }
                });
            }
            // The button appears for a document with a history list, and also for an entry without
            // an action that has a hint. *item.hint tests the first character, which is zero for
            // an empty text.
            if (item.side >= 0 || (item.noAction && *item.hint)) {
                auto* side = new QToolButton(row);
                side->setObjectName(QStringLiteral("navside_") + caption);
                side->setText(QStringLiteral("…"));
                side->setToolTip(QString::fromUtf8(item.hint));
                side->setAutoRaise(true);
                rh->addWidget(side);
                // Only a real history list is connected; for the other case the button stays
                // without a handler.
                if (item.side >= 0) {
                    const int mt = item.side;
                    const QString param = QString::fromUtf8(item.sideParam);
                    connect(side, &QToolButton::clicked, this,
                            [this, mt, param] { OpenMenuItem(mt, param); });
                }
            }
            lv->addWidget(row);
        }
        // Takes up the room below the last row, so that a short list stays at the top of its page.
        lv->addStretch(1);
        // The list is handed over once its layout is complete; QScrollArea needs the layout to be
        // there before setWidget if the contents are to show.
        scroll->setWidget(list);
        ANB_Left->addItem(scroll, QString::fromUtf8(panel.title));
    }
}

void TFMain::BuildUserMenu() {
    APM_PL = new QMenu(this);
    APM_PL->setObjectName(QStringLiteral("APM_PL"));
    // Adds one entry and gives it an object name. The aboutToShow handler finds the entries by
    // these names, so a name changed here must be changed there as well.
    auto add = [this](const QString& text, const char* name, auto slot) {
        QAction* a = APM_PL->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    add(QStringLiteral("更改密码"), "miChangePass", [this] {
        if (ShowChangePassword)
            ShowChangePassword();
    });
    add(QStringLiteral("修改个人信息"), "miPersonal", [] {})->setVisible(false);
    APM_PL->addSeparator();
    add(QStringLiteral("新手指南"), "miGuide", [this] { OpenMenuItem(mtNew, QString()); });
    add(QStringLiteral("初始设置"), "miSettings", [this] {
        if (ShowAccountSettings)
            ShowAccountSettings();
    });
    add(QStringLiteral("库存初始化"), "miDepotInitia", [this] {
        // Demo accounts are turned away before the screen opens. qIsYs is read at each click, so a
        // later change of user is respected.
        if (qIsYs)
            ShowInfoMess(this, kDemoRefusal);
        else
            OpenMenuItem(mtDepotInitia, QString());
    });
    add(QStringLiteral("操作日志"), "miLog", [] {})->setVisible(false);
    APM_PL->addSeparator();
    add(QStringLiteral("切换用户"), "miReLogin", [this] {
        if (qIsYs) {
            ShowInfoMess(this, kDemoRefusal);
            return;
        }
        // The tabs are touched only when the login dialog reports success; after a cancelled login
        // the open screens stay as they are.
        if (ShowReLogin && ShowReLogin())
            ATab_Main->N8Click();
    });
    APM_PL->addSeparator();
    add(QStringLiteral("数据同步"), "miSync", [this] {
        // The question comes first, and the synchronisation runs only after a yes.
        if (ShowMessageYN(this, QStringLiteral("确定要全部同步服务器的数据吗？")) && SyncAllTables)
            SyncAllTables();
    });
    // Items whose dialogs are not there are greyed out until the program registers them.
    connect(APM_PL, &QMenu::aboutToShow, this, [this] {
        APM_PL->findChild<QAction*>(QStringLiteral("miChangePass"))
            ->setEnabled(bool(ShowChangePassword));
        APM_PL->findChild<QAction*>(QStringLiteral("miSettings"))
            ->setEnabled(bool(ShowAccountSettings));
        APM_PL->findChild<QAction*>(QStringLiteral("miReLogin"))->setEnabled(bool(ShowReLogin));
        APM_PL->findChild<QAction*>(QStringLiteral("miSync"))->setEnabled(bool(SyncAllTables));
    });
    // QToolButton does not take ownership of the menu; it belongs to the window, which is its
    // parent.
    ATB_User->setMenu(APM_PL);
}

// Opens a screen and reports whether a frame for that menu type exists afterwards. It is therefore
// also true when the screen was open already.
bool TFMain::OpenMenuItem(int menuType, const QString& param) {
    ATab_Main->OpenMenuItem(menuType, param);
    return ATab_Main->FrameOf(menuType) != nullptr;
}

void TFMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. The start sequence must not run again for those.
    if (!e->spontaneous())
        FormShow();
}

// Starts the sequence for a shown window: tabs, the remembered navigation page, the two-second
// timer, the home page and the unread count. InitMainTabs comes before the deferred task, which
// asks ATab_Main for its home page.
void TFMain::FormShow() {
    isTestEnd = false;
    tmrInternetCheck->start();
    ATab_Main->InitMainTabs();
    const int idx = core::ReadIniInteger(QStringLiteral("LeftMenuIdx"), 0);
    // The stored index may not fit the present bar. With the six panels here, 0 to 5 are taken as
    // they are, while -1 or 7 falls back to the first page.
    ANB_Left->setCurrentIndex(idx >= 0 && idx < ANB_Left->count() ? idx : 0);
    tmr_Show->start();
    // The home desktop comes after the window is on screen; until it exists the page is empty.
    QPointer<TFMain> self(this);
    StartTimerTask(std::nullopt, false, nullptr, [self](Json&) {
        if (self && self->CreateHomePage && !self->homeCreated_) {
            // Set before the call, so that a second showing of the window, or one during the
            // creation, doesn't build the home page twice.
            self->homeCreated_ = true;
            self->CreateHomePage(self->ATab_Main->HomePage());
        }
    });
    // Without a session (before any login) there is nobody to count messages for.
    if (jUserData.contains("S"))
        ReadNowQQSL();
}

void TFMain::TimerShowFired() {
    // Makes the repeating timer fire once per start.
    tmr_Show->stop();
    // A click on the hidden button does nothing, so the picture shows only when it is offered.
    if (!core::ReadIniBool(QStringLiteral("iswv"), 1) && advbdglwbtn1->isVisible())
        advbdglwbtn1->click();
    CheckFirstRunGuide();
    if (ShowHelpTip)
        ShowHelpTip();
}

// Gives the labels their clicks. It acts on the release of the button, and returning true ends the
// handling of the event there; everything else goes on to QMainWindow.
bool TFMain::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::MouseButtonRelease) {
        // Tips are recognised by object name rather than by pointer, so a tip must carry this name
        // and have this filter installed to close on a click.
        if (obj->objectName() == QLatin1String("mess_1_item")) {
            CloseTip(static_cast<QWidget*>(obj));
            return true;
        }
        if (obj == SSI_Mess) {
            if (ShowQQ)
                ShowQQ();
            return true;
        }
        if (obj == img_User || obj == CAL_UserName || obj == lbl_Group || obj == CAL_CuttName ||
            obj == findChild<QLabel*>(QStringLiteral("Logo"))) {
            // showMenu returns only once the menu is closed, so the event is held here for that
            // long.
            ATB_User->showMenu();
            return true;
        }
    }
    return QMainWindow::eventFilter(obj, ev);
}

void TFMain::TimerInternetCheckFired() {
    if (isTestEnd)
        return;
    isTestEnd = true;
    ReadNowQQSL();
}

void TFMain::ReadNowQQSL() {
    // The count is asked in the task's completion step, once the current handler has returned.
    QPointer<TFMain> self(this);
    StartTimerTask(std::nullopt, false, nullptr, [self](Json&) {
        if (!self)
            return;
        std::string answer;
        // The window is tested again after the call, as it may have been destroyed while the
        // answer was awaited. When the call fails, the badge keeps its last count.
        if (CallService("Home_mode/GetQQWRead", "", answer, false, false) && self)
            self->SetUnreadCount(QString::fromStdString(answer));
    });
}

// Accepts the raw answer of the service. "12" shows the badge with 12; an empty text, "0" or
// anything with a character that is no digit hides it.
void TFMain::SetUnreadCount(const QString& answer) {
    bool digits = !answer.isEmpty();
    for (QChar c : answer)
        digits = digits && c.isDigit();
    // A number too large for an int makes toInt return 0, so it too hides the badge.
    const int n = digits ? answer.toInt() : 0;
    if (n < 1) {
        SSI_Mess->setText(QStringLiteral("0"));
        SSI_Mess->hide();
    } else {
        SSI_Mess->setText(answer);
        SSI_Mess->show();
    }
}

// Clears the badge at once, without asking the service.
void TFMain::UpdateNowQQSL() {
    SetUnreadCount(QStringLiteral("0"));
}

// Carries the session into the window: M supplies the company data and S the user's. With no M
// only the computer name is set, and the other texts keep what they had.
void TFMain::ShowSessionData() {
    const QString mark = qIsYs ? QStringLiteral("『演示账号』") : QString();
    if (jUserData.contains("M")) {
        const QString company = GetUserDataStr(QStringLiteral("M"), QStringLiteral("US_CuttName"));
        const QString stateText =
            GetUserDataStr(QStringLiteral("M"), QStringLiteral("US_StateTxt"));
        CAL_UserName->setText(GetUserDataStr(QStringLiteral("S"), QStringLiteral("CU_Name")));
        // A demo account shows its mark in place of the user group and always gets the welcome
        // button.
        if (qIsYs) {
            CAL_CuttName->setText(company + mark);
            lbl_Group->setText(mark);
            advbdglwbtn1->show();
        } else {
            CAL_CuttName->setText(company);
            lbl_Group->setText(GetUserDataStr(QStringLiteral("S"), QStringLiteral("UG_Name")));
            // Other accounts get the button only when US_IsMain is "1" and US_State is not 1. A
            // state that is no number counts as 0, so the button shows then.
            advbdglwbtn1->setVisible(
                GetUserDataStr(QStringLiteral("S"), QStringLiteral("US_IsMain")) == "1" &&
                GetUserDataStr(QStringLiteral("M"), QStringLiteral("US_State")).toInt() != 1);
        }
        StatusState->setText(stateText + mark +
                             QStringLiteral("<FONT color=\"#FFFF00\">「公测版」</FONT>"));
        setWindowTitle(QStringLiteral("QuilloStock『") + stateText + QStringLiteral("』"));
        core::LoadUserConfig();
    }
    StatusComputer->setText(GetComputerNameText());
}

void TFMain::closeEvent(QCloseEvent* e) {
    FormClose();
    QMainWindow::closeEvent(e);
}

// Takes the window down in order: the timer stops first, then the open navigation page is stored
// for the next FormShow, and the tabs are cleared before the home page is closed.
void TFMain::FormClose() {
    tmrInternetCheck->stop();
    core::WriteIniInteger(QStringLiteral("LeftMenuIdx"), ANB_Left->currentIndex(), 0);
    ATab_Main->ClearTabHistory();
    ATab_Main->N8Click();
    ATab_Main->ClearFrames();
    // Balances CreateHomePage: the closing callback runs only if the home page was really made.
    if (homeCreated_ && CloseHomePage)
        CloseHomePage();
}

} // namespace workspace
