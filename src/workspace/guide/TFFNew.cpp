/*
 * Builds a page of numbered setup buttons from one table and shows under them the progress that
 * the service reports. The table ties the parts together: the object name leads to the status
 * label, two keys read the answer, and the menu type decides whether a click opens a menu item or
 * a registered dialog. The constructor creates the widgets and ACreate fills them, so the captions
 * and qIsEndCfg mean nothing before ACreate has run. The last button asks for confirmation and
 * then calls the service. A demo session is refused there and at the opening stock step.
 */
#include "TFFNew.h"

#include "UHelpTip.h"

#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "wire/Json.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace workspace {

namespace {

const QString kDemoRefusal = QStringLiteral("演示账号不能完成此操作！");

// One row drives a button from creation to click. The caption is read as UTF-8 and the other
// strings as Latin-1, so names and keys must stay plain ASCII.
struct Step {
    const char* button;
    const char* caption;
    const char* textKey;
    const char* flagKey;
    int menuType; // -1: a dialog
};

// The order is visible to the user: the index gives both the number on the button and its place in
// the grid. The keys mix upper and lower case and are looked up exactly as written, so "User" and
// "user" would be different entries.
const Step kSteps[] = {
    {"btn_Cfg", "基本参数", "cfg", "cfgB", -1},
    {"btn_User", "用户管理", "User", "UserB", core::mtUser},
    {"btn_Supp", "往来单位", "cust", "custB", core::mtCust},
    {"btn_depot", "仓库设置", "depot", "depotB", -1},
    {"btn_CmType", "商品分类", "cmmdttype", "cmmdttypeB", -1},
    {"btn_Unit", "计量单位", "unit", "unitB", -1},
    {"btn_Cmmdt", "商品资料", "cmmdt", "cmmdtB", core::mtCmmdtList},
    {"btn_Inventory", "期初库存", "Inventory", "InventoryB", core::mtDepotInitia},
};

bool IsDemo() {
    return core::SessionHost().IsDemo();
}

} // namespace

// The table is created on the first call, so code that registers a dialog during program start
// doesn't depend on the order of static initialisation. It is shared by all pages and handed out
// by reference for callers to insert into.
QHash<QString, std::function<void()>>& TFFNew::StepDialogs() {
    static QHash<QString, std::function<void()>> dialogs;
    return dialogs;
}

TFFNew::TFFNew(QWidget* parent) : TFFBase(parent) {
    setObjectName(QStringLiteral("TFFNew"));
    APNL_Center = new QWidget(this);
    APNL_Center->setObjectName(QStringLiteral("APNL_Center"));
    APNL_Center->setFixedSize(760, 440);
    auto* v = new QVBoxLayout(APNL_Center);
    auto* title = new QLabel(QStringLiteral("<h2>新手指南</h2>"), APNL_Center);
    v->addWidget(title);
    auto* grid = new QGridLayout;
    int i = 0;
    for (const Step& s : kSteps) {
        auto* cell = new QWidget(APNL_Center);
        auto* cv = new QVBoxLayout(cell);
        cv->setContentsMargins(4, 4, 4, 4);
        auto* b = new QPushButton(
            QStringLiteral("%1. %2").arg(i + 1).arg(QString::fromUtf8(s.caption)), cell);
        b->setObjectName(QString::fromLatin1(s.button));
        b->setMinimumSize(150, 60);
        b->setStyleSheet(QStringLiteral("QPushButton{background:#E4EAF3;border:1px solid "
                                        "#C5CFDD;border-radius:6px;font-size:14px;}"));
        auto* st = new QLabel(cell);
        // StatusOf rebuilds this name from the button's name, so the suffix must be the same in
        // both places.
        st->setObjectName(QString::fromLatin1(s.button) + QStringLiteral("_st"));
        st->setAlignment(Qt::AlignCenter);
        cv->addWidget(b);
        cv->addWidget(st);
        // Four cells to a row: i = 5 lands in row 1, column 1.
        grid->addWidget(cell, i / 4, i % 4);
        const QString key = QString::fromLatin1(s.textKey);
        const int mt = s.menuType;
        // The key and menu type are captured by value because the click comes long after the loop
        // variables are gone.
        connect(b, &QPushButton::clicked, this, [this, key, mt] { stepClicked(key, mt); });
        ++i;
    }
    v->addLayout(grid);
    auto* endRow = new QHBoxLayout;
    btn_End = new QPushButton(QStringLiteral("现在开账"), APNL_Center);
    btn_End->setObjectName(QStringLiteral("btn_End"));
    btn_End->setMinimumSize(150, 40);
    auto* endSt = new QLabel(APNL_Center);
    endSt->setObjectName(QStringLiteral("btn_End_st"));
    endRow->addWidget(btn_End);
    endRow->addWidget(endSt, 1);
    v->addLayout(endRow);
    connect(btn_End, &QPushButton::clicked, this, &TFFNew::EndClick);
    auto* note = new QLabel(
        QStringLiteral("可根据自身的管理精细情况，酌情设置，可粗可细！祝您工作愉快......"),
        APNL_Center);
    v->addWidget(note);
    auto* tipRow = new QHBoxLayout;
    ACHK_IsIO = new QSlider(Qt::Horizontal, APNL_Center);
    ACHK_IsIO->setObjectName(QStringLiteral("ACHK_IsIO"));
    ACHK_IsIO->setRange(0, 1);
    ACHK_IsIO->setFixedWidth(50);
    lbl_IsIO = new QLabel(APNL_Center);
    lbl_IsIO->setObjectName(QStringLiteral("lbl_IsIO"));
    tipRow->addWidget(ACHK_IsIO);
    tipRow->addWidget(lbl_IsIO);
    tipRow->addStretch(1);
    v->addLayout(tipRow);
    // 0: the tour runs ("提示已打开"), 1: it is off.
    connect(ACHK_IsIO, &QSlider::valueChanged, this, [this](int value) {
        SetTipHelpOff(value == 1);
        lbl_IsIO->setText(value == 1 ? QStringLiteral("提示已关闭") : QStringLiteral("提示已打开"));
    });
    // Must come after the loop, since the first button is found by the object name it received
    // there.
    SetTourHint(findChild<QPushButton*>(QStringLiteral("btn_Cfg")),
                QStringLiteral("<P align=\"left\">新手向导</P><HR><BR><P align=\"left\">"
                               "请按照顺序设置您的Quillo；</P><BR><P align=\"left\">"
                               "为了方便，部分功能已设初始值；</P><BR><P align=\"left\">"
                               "「基本参数」仅开账前可设置；</P><BR><P align=\"left\">"
                               "最后点击「现在开账」开始使用</P>"));
}

// Searches the whole child tree and returns null for an unknown name. LoadProgress uses the result
// unchecked, which holds as long as each button in the table gets its label in the constructor.
QLabel* TFFNew::StatusOf(const QString& buttonName) const {
    return findChild<QLabel*>(buttonName + QStringLiteral("_st"));
}

// The flag is reset before loading, so a failed call leaves the setup counted as unfinished.
void TFFNew::ACreate(const QString&) {
    qIsEndCfg = false;
    LoadProgress();
    UpdateTip();
    ShowHelpTip(APNL_Center);
}

void TFFNew::LoadProgress() {
    std::string answer;
    if (!core::CallService("appInit_model/GetInitSpeed", "", answer, true, true))
        return;
    const wire::ParseResult r = wire::ParseLenient(answer);
    if (!r.ok || !r.value.is_object())
        return;
    bool all = true;
    // The walk goes on after a step turns out unfinished, because the later captions still have to
    // be set. Seven flags of "1" and a missing "unitB" give false.
    for (const Step& s : kSteps) {
        if (r.value.contains(s.textKey))
            StatusOf(QString::fromLatin1(s.button))
                ->setText(QString::fromStdString(wire::ValueText(r.value[s.textKey])));
        all = all && r.value.contains(s.flagKey) && wire::ValueText(r.value[s.flagKey]) == "1";
    }
    qIsEndCfg = all;
    StatusOf(QStringLiteral("btn_End"))
        ->setText(all ? QStringLiteral("现在开帐吧..") : QStringLiteral("请设置必要数据..."));
}

void TFFNew::UpdateTip() {
    const bool off = TipHelpOff();
    // Without the blocker, setValue would run the slider's handler and write back the setting just
    // read. The handler is silenced, so the label has to be set here by hand.
    QSignalBlocker block(ACHK_IsIO);
    ACHK_IsIO->setValue(off ? 1 : 0);
    lbl_IsIO->setText(off ? QStringLiteral("提示已关闭") : QStringLiteral("提示已打开"));
}

void TFFNew::stepClicked(const QString& key, int menuType) {
    // Has to precede the menu branch: this step has a menu type and would otherwise open for a
    // demo session.
    if (key == QLatin1String("Inventory") && IsDemo()) {
        core::ShowInfoMess(this, kDemoRefusal);
        return;
    }
    if (menuType >= 0) {
        core::SessionHost().OpenMenuItem(menuType, QString());
        return;
    }
    // Looked up at the click, so a dialog registered after the page was built is still found.
    auto it = StepDialogs().constFind(key);
    if (it != StepDialogs().constEnd())
        (*it)();
    else
        core::ShowInfoMess(this, QStringLiteral("该功能暂未开放，敬请期待！"));
}

void TFFNew::EndClick() {
    if (IsDemo()) {
        core::ShowInfoMess(this, kDemoRefusal);
        return;
    }
    if (!core::ShowAskMess(this, QStringLiteral("确认已经设置完成，现在开账吗？")))
        return;
    std::string answer;
    core::CallService("user_mode/WcConfig", "", answer, true, true);
}

void TFFNew::resizeEvent(QResizeEvent* e) {
    TFFBase::resizeEvent(e);
    // Centres the fixed 760 by 440 panel. A page 1000 wide puts it at x = 120; a page 400 high
    // would give -20, which is raised to 0 so that the title stays in view.
    APNL_Center->move(qRound((width() - APNL_Center->width()) / 2.0),
                      qMax(0, qRound((height() - APNL_Center->height()) / 2.0)));
}

} // namespace workspace
