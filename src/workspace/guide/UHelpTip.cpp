/*
 * Runs a guided tour in which one bubble visits, in turn, the controls that carry a tour hint.
 * ShowHelpTip is the entry: unless the tour is switched off it creates the bubble if needed,
 * queues the stops below a widget and asks for the next one. StartShow picks the stop, popAt
 * places the bubble beside it, and the buttons move on or end the queue. qPosting, the index of
 * the last stop passed, and qIsClose, true while no bubble is up, carry over between calls, so
 * stops queued later extend the same tour.
 */
#include "UHelpTip.h"

#include "TFFNew.h"
#include "core/cache/ParameterIni.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "workspace/ScreenTabs.h"
#include "workspace/TFMain.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolBox>
#include <QVBoxLayout>

namespace workspace {

namespace {

// Turns null when the parent window deletes the bubble; ShowHelpTip then builds a new one with an
// empty queue.
QPointer<TFHelpTip> g_tip;
constexpr int kArrow = 20;

// A null w skips the loop and gives false, which is how StartShow passes over stops whose control
// has been deleted.
bool ShowingOnScreen(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (!p->isVisible())
            return false;
    return w != nullptr;
}

// Goes depth first, a control before its children, and this is the order of the tour. Child
// windows are skipped with all they contain; a control with a tool tip is left out, but its
// children are still visited. The contains test keeps a repeated call from queueing a control
// twice.
void Collect(QWidget* parent, QList<QPointer<QWidget>>& out) {
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        if (!TourHint(w).isEmpty() && w->toolTip().isEmpty() && !out.contains(w))
            out.append(w);
        Collect(w, out);
    }
}

} // namespace

// Tries the right side first, then below or above, then the left. A control of 100 by 30 at (0,
// 500) in a window of 1600 by 1000 has right 99 and vMid 515: 399 < 1600 chooses the right, and
// 1000 > 665 with 515 > 150 gives tdRightCenter.
TipDirection TipDirectionFor(const QRect& r, int w, int h) {
    const int vMid = r.top() + r.height() / 2;
    const int hMid = r.left() + r.width() / 2;
    if (r.right() + 300 < w) {
        if (h > vMid + 150 && vMid > 150)
            return tdRightCenter;
        return vMid <= 300 ? tdRightBottom : tdRightTop;
    }
    if (r.left() < 301) {
        const bool below = r.bottom() + 300 < h;
        if (w > hMid + 150 && hMid > 150)
            return below ? tdBottomCenter : tdTopCenter;
        if (hMid <= 300)
            return below ? tdBottomRight : tdTopRight;
        return below ? tdBottomLeft : tdTopLeft;
    }
    if (h > vMid + 150 && vMid > 150)
        return tdLeftCenter;
    return vMid <= 300 ? tdLeftBottom : tdLeftTop;
}

QString TourHint(const QWidget* w) {
    return w ? w->property("tourHint").toString() : QString();
}

void SetTourHint(QWidget* w, const QString& html) {
    if (w)
        w->setProperty("tourHint", html);
}

bool TipHelpOff() {
    const QString s = core::ReadIniString(QStringLiteral("tiphelp"), 1).trimmed().toLower();
    return s == QLatin1String("true") || core::ReadIniBool(QStringLiteral("tiphelp"), 1);
}

void SetTipHelpOff(bool off) {
    core::WriteIniBool(QStringLiteral("tiphelp"), off, 1);
}

// Qt::ToolTip makes the frame a window of its own, so popAt can move it in screen coordinates,
// while the parent still owns it. With the width fixed, the hint's length changes just the height.
TFHelpTip::TFHelpTip(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TFHelpTip"));
    setStyleSheet(QStringLiteral("#TFHelpTip{background:#FFFFE1;border:1px solid #2B579A;}"));
    setFixedWidth(280);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    lbl_Head = new QLabel(QStringLiteral("看看怎么用，其实很简单..."), this);
    lbl_Head->setObjectName(QStringLiteral("lbl_Head"));
    top->addWidget(lbl_Head, 1);
    btn_Never = new QPushButton(QStringLiteral("不再显示"), this);
    btn_Never->setObjectName(QStringLiteral("btn_Never"));
    btn_Never->setProperty("index", 2);
    top->addWidget(btn_Never);
    v->addLayout(top);
    lbl_Text = new QLabel(this);
    lbl_Text->setObjectName(QStringLiteral("lbl_Text"));
    lbl_Text->setTextFormat(Qt::RichText);
    lbl_Text->setWordWrap(true);
    v->addWidget(lbl_Text, 1);
    auto* bottom = new QHBoxLayout;
    btn_Close = new QPushButton(QStringLiteral("关闭提示"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setProperty("index", 1);
    bottom->addWidget(btn_Close);
    bottom->addStretch(1);
    btn_Next = new QPushButton(QStringLiteral("下一个"), this);
    btn_Next->setObjectName(QStringLiteral("btn_Next"));
    btn_Next->setProperty("index", 0);
    bottom->addWidget(btn_Next);
    v->addLayout(bottom);
    connect(btn_Next, &QPushButton::clicked, this, &TFHelpTip::NextClick);
    connect(btn_Close, &QPushButton::clicked, this, &TFHelpTip::CloseClick);
    connect(btn_Never, &QPushButton::clicked, this, &TFHelpTip::NeverClick);
}

void TFHelpTip::AddStops(QWidget* from) {
    if (from)
        Collect(from, qObjectList);
}

// Does nothing while a bubble is up, so stops added meanwhile wait for NextClick. If no later stop
// is on screen, qPosting stays put and the next call searches the same stops again.
void TFHelpTip::StartShow() {
    if (!qIsClose)
        return;
    int next = qPosting + 1;
    while (next < qObjectList.size() && !ShowingOnScreen(qObjectList[next]))
        ++next;
    if (next >= qObjectList.size())
        return;
    qPosting = next;
    qIsClose = false;
    // The text goes in before popAt, which measures the bubble with it.
    lbl_Text->setText(TourHint(qObjectList[next]));
    popAt(qObjectList[next]);
}

void TFHelpTip::popAt(QWidget* control) {
    const QRect r(control->mapToGlobal(QPoint(0, 0)), control->size());
    QWidget* main = core::SessionHost().MainWindow();
    QRect area = main ? main->geometry() : QRect(0, 0, 1600, 1000);
    lastDirection = TipDirectionFor(r, area.width(), area.height());
    adjustSize();
    const QSize s = size();
    // The direction names the side of the control the bubble sits on, then which way the bubble
    // extends from the arrow (a control near the top gets a bubble that hangs down).
    const int along = int(lastDirection) % 3; // 0 up or left, 1 centred, 2 down or right
    // The remainder relies on the enum listing three directions per side in this order:
    // tdBottomRight is 11, and 11 % 3 is 2. Beside a control centred at y 500, a bubble 100 high
    // starts at 420, 450 or 480 for along 0, 1 and 2.
    QPoint p;
    if (lastDirection <= tdLeftBottom ||
        (lastDirection >= tdRightTop && lastDirection <= tdRightBottom)) {
        const int x =
            lastDirection <= tdLeftBottom ? r.left() - kArrow - s.width() : r.right() + kArrow;
        const int cy = r.center().y();
        p = QPoint(x, along == 0   ? cy + kArrow - s.height()
                      : along == 1 ? cy - s.height() / 2
                                   : cy - kArrow);
    } else {
        const int y =
            lastDirection <= tdTopRight ? r.top() - kArrow - s.height() : r.bottom() + kArrow;
        const int cx = r.center().x();
        p = QPoint(along == 0   ? cx + kArrow - s.width()
                   : along == 1 ? cx - s.width() / 2
                                : cx - kArrow,
                   y);
    }
    // Never past the window's edges, where part of the text would be lost.
    p.setX(qBound(area.left(), p.x(), qMax(area.left(), area.right() + 1 - s.width())));
    // The inner qMax keeps the upper bound from falling below the lower one when the bubble is
    // taller than the window; it then starts at the top edge.
    p.setY(qBound(area.top(), p.y(), qMax(area.top(), area.bottom() + 1 - s.height())));
    move(p);
    show();
    raise();
}

// qIsClose must be set before StartShow, which otherwise returns at once.
void TFHelpTip::NextClick() {
    qIsClose = true;
    hide();
    StartShow();
}

// Moving to the last index drops the stops still queued, yet ones added later can be shown. An
// empty queue gives -1, the starting value.
void TFHelpTip::CloseClick() {
    qIsClose = true;
    qPosting = qObjectList.size() - 1;
    hide();
}

void TFHelpTip::NeverClick() {
    qIsClose = true;
    qPosting = qObjectList.size() - 1;
    hide();
    SetTipHelpOff(true);
    // An open guide shows the new state on its slider.
    if (auto* main = qobject_cast<TFMain*>(core::SessionHost().MainWindow()))
        if (auto* guide = qobject_cast<TFFNew*>(main->Tabs()->FrameOf(core::mtNew)))
            guide->UpdateTip();
}

void ShowHelpTip(QWidget* from) {
    if (TipHelpOff())
        return;
    if (!g_tip)
        g_tip = new TFHelpTip(core::SessionHost().MainWindow());
    g_tip->AddStops(from);
    g_tip->StartShow();
}

TFHelpTip* HelpTipWindow() {
    return g_tip;
}

// Has to run before ShowHelpTip collects the stops, since a control without a hint is not queued.
// The widget tree, not the order of these calls, sets the order of the tour.
void InstallMainTourStops(TFMain* main) {
    if (!main)
        return;
    SetTourHint(main->ANB_Left,
                QStringLiteral("<P align=\"left\">操作面板</P><HR><BR><P align=\"left\">"
                               "100多项功能系数在此；</P><BR><P align=\"left\">"
                               "点下面按钮展开详单；</P><BR><P align=\"left\">"
                               "点击详单按钮即可开始工作啦。</P>"));
    SetTourHint(main->CAL_CuttName,
                QStringLiteral(
                    "<P align=\"left\">信息区</P><HR><BR><P align=\"left\">"
                    "上面左侧就是您的公司名称</P><BR><P align=\"left\">"
                    "请在「初始设置」中设置</P><BR><P align=\"left\"><FONT "
                    "color=\"#808000\" style=\"font-size:9pt\">点击最右侧按钮，可找到「初始设置」"
                    "</FONT></P>"));
    // SetTourHint ignores null, so without a TopRight child there is simply no such stop.
    SetTourHint(main->findChild<QWidget*>(QStringLiteral("TopRight")),
                QStringLiteral("<P align=\"left\">提醒及设置区</P><HR><BR><P align=\"left\">"
                               "通知、提醒、帮助尽在于此；</P><P align=\"left\">"
                               "点击右面按钮可打开功能菜单；</P>"));
}

} // namespace workspace
