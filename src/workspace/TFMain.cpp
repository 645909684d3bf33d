/*
 * Holds the session data, shows message boxes and pop-up tips, and draws the connection state in
 * the status bar. The constructor registers the window as the core's session host, and the
 * destructor takes it back. Replacing the session through SetUserData emits UserDataChanged, which
 * leads to ShowSessionData. Tips are labels stacked in one floating box, which is measured and
 * placed again as tips come and go or the window is resized.
 */
#include "TFMain.h"

#include "core/dialogs/TFShowMess.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace workspace {

// The first limit is exclusive and the others inclusive: 79 ms gives image 7, 80 and 120 give 6,
// 121 gives 5 and 301 gives 3. When offline, `ms` is ignored.
ConnGrade ConnGradeOf(bool online, double ms) {
    if (!online)
        return {QStringLiteral("网络断开"), 8};
    if (ms < 80)
        return {QStringLiteral("网络通畅"), 7};
    if (ms <= 120)
        return {QStringLiteral("网络较好"), 6};
    if (ms <= 200)
        return {QStringLiteral("网络一般"), 5};
    if (ms <= 300)
        return {QStringLiteral("网络较慢"), 4};
    return {QStringLiteral("网络缓慢"), 3};
}

namespace {

// Signal bars for images 3 (one bar) to 7 (five bars); 8 is a crossed-out grey set.
QPixmap ConnPixmap(int image) {
    QPixmap pm(20, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Image 5 gives three green bars and two grey ones. Image 8 needs its own case, as 8 - 2 would
    // colour all five.
    const int bars = image == 8 ? 0 : image - 2;
    for (int i = 0; i < 5; ++i) {
        // Heights run 3, 6, 9, 12, 15, and each bar starts at 16 - h so that all stand on the
        // bottom edge.
        const int h = 3 + i * 3;
        p.fillRect(i * 4, 16 - h, 3, h,
                   i < bars ? QColor(0x2E, 0xA0, 0x43) : QColor(0xC8, 0xC8, 0xC8));
    }
    if (image == 8) {
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(2, 2, 18, 14);
    }
    return pm;
}

} // namespace

QPixmap ConnPixmapOf(int image) {
    return ConnPixmap(image);
}

TFMain::TFMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TFMain"));
    // Both labels must exist before the window registers as session host, because
    // SetServerConnState can be called through the host and uses them unchecked.
    StatusConnImg = new QLabel(this);
    StatusConnImg->setObjectName(QStringLiteral("StatusConnImg"));
    StatusConnText = new QLabel(this);
    StatusConnText->setObjectName(QStringLiteral("StatusConnText"));
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("StatusPanel1"));
    auto* pl = new QHBoxLayout(panel);
    pl->setContentsMargins(4, 0, 4, 0);
    pl->addWidget(StatusConnImg);
    pl->addWidget(StatusConnText);
    statusBar()->addPermanentWidget(panel);

    // The box belongs to no layout of the window; placeTipBox sets its geometry by hand.
    mess_1 = new QWidget(this);
    mess_1->setObjectName(QStringLiteral("mess_1"));
    mess_1->setStyleSheet(QStringLiteral("#mess_1{background:#FFFDE8;border:1px solid #E0D890;}"));
    tipLay_ = new QVBoxLayout(mess_1);
    auto* fx = new QGraphicsOpacityEffect(mess_1);
    // About 71 % opaque. The effect sits on the box, so the tips inside it are dimmed too.
    fx->setOpacity(180.0 / 255.0);
    mess_1->setGraphicsEffect(fx);
    mess_1->hide();

    core::RegisterSessionHost(this);
    core::InstallMessageDialogs();
    BuildLayout();
    connect(this, &TFMain::UserDataChanged, this, &TFMain::ShowSessionData);
}

TFMain::~TFMain() {
    // Only the window that is still the registered host clears the registration, so a host
    // registered later stays in place.
    if (&core::SessionHost() == this)
        core::RegisterSessionHost(nullptr);
}

// Anything but an object is replaced by an empty one. The data is stored before the signal goes
// out, so its receivers read the new session.
void TFMain::SetUserData(const Json& aUserData) {
    jUserData = aUserData.is_object() ? aUserData : Json::object();
    emit UserDataChanged();
}

std::string TFMain::GetUserDataStr(const std::string& mainKey, const std::string& subKey) const {
    return core::SessionValueText(jUserData, mainKey, subKey);
}

// Does not emit UserDataChanged, so changing a single value does not refresh the window by itself.
void TFMain::SetUserDataStr(const std::string& mainKey, const std::string& subKey,
                            const std::string& value) {
    core::SetSessionValueText(jUserData, mainKey, subKey, value); // never adds keys
}

QString TFMain::GetUserDataStr(const QString& mainKey, const QString& subKey) const {
    return QString::fromStdString(GetUserDataStr(mainKey.toStdString(), subKey.toStdString()));
}

void TFMain::SetUserDataStr(const QString& mainKey, const QString& subKey, const QString& value) {
    SetUserDataStr(mainKey.toStdString(), subKey.toStdString(), value.toStdString());
}

// Reads US_CustID from section "S", while GetSysUserID reads US_ID from section "M"; the two are
// not interchangeable.
QString TFMain::GetUserID() const {
    return GetUserDataStr(QStringLiteral("S"), QStringLiteral("US_CustID"));
}
QString TFMain::GetSysUserID() const {
    return GetUserDataStr(QStringLiteral("M"), QStringLiteral("US_ID"));
}
QDate TFMain::GetJzDate() const {
    return core::TextToDate(GetUserDataStr(QStringLiteral("M"), QStringLiteral("OR_Date")));
}

void TFMain::ShowMessage(QWidget* sender, const QString& messText) {
    core::ShowMessDlg(sender ? sender : this, messText, 1);
}

bool TFMain::ShowMessageYN(QWidget* sender, const QString& messText) {
    return core::ShowMessDlg(sender ? sender : this, messText, 0);
}

// The second argument is ignored, and an empty message shows nothing. The title goes in as rich
// text, so text from the service belongs in `str`, which is escaped. The timer is tied to the
// label, so a tip deleted earlier gets no late call.
void TFMain::ShowTipMess(const QString& str, const QString&, const QString& title) {
    if (str.isEmpty())
        return;
    auto* l = new QLabel(mess_1);
    l->setObjectName(QStringLiteral("mess_1_item"));
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setCursor(Qt::PointingHandCursor);
    l->setToolTip(QStringLiteral("点击关闭"));
    // The title is ours; the message may come from the service and is shown as text.
    l->setText(title + QStringLiteral("<br />") + QStringLiteral("<hr />") +
               QStringLiteral("<br />") + str.toHtmlEscaped() + QStringLiteral("<br />"));
    l->installEventFilter(this);
    tipLay_->addWidget(l);
    // Each tip goes away by itself after a while, or at once when clicked.
    QTimer::singleShot(TipShowMs, l, [this, l] { CloseTip(l); });
    mess_1->adjustSize();
    placeTipBox();
    mess_1->show();
    mess_1->raise();
}

// Widgets that are not direct children of the tip box are ignored.
void TFMain::CloseTip(QWidget* item) {
    if (!item || item->parentWidget() != mess_1)
        return;
    tipLay_->removeWidget(item);
    item->hide();
    // Deletion waits for the event loop, so a caller handling one of the label's own events can
    // still finish. The layout has already let go of the label, so the count below is right.
    item->deleteLater();
    if (tipLay_->count() == 0) {
        mess_1->hide();
        return;
    }
    mess_1->adjustSize();
    placeTipBox();
}

void TFMain::placeTipBox() {
    // Near the top right, just under the tab row of the pager.
    QWidget* pager = findChild<QWidget*>(QStringLiteral("ATab_Main"));
    const int pagerTop = pager ? pager->mapTo(this, QPoint(0, 0)).y() : 0;
    // The width is capped at 290, which leaves at least 10 pixels to the right edge, since the box
    // starts at width() - 300.
    const QSize s = mess_1->sizeHint().boundedTo(QSize(290, height()));
    QRect box(width() - 300, pagerTop + 90, s.width(), s.height());
    // A tip must not hide the number box of the screen shown (the saved document's number is
    // what the user looks at after a save): it moves down below it.
    if (auto* tabs = qobject_cast<QTabWidget*>(pager); tabs && tabs->currentWidget()) {
        const QWidget* dh = tabs->currentWidget()->findChild<QWidget*>(QStringLiteral("AEDT_DH"));
        // Only a number box on the current page that is visible can push the tips down. With its
        // top at 140 and a height of 30, bottom() is 169 and the tips start at 175.
        if (dh && dh->isVisible()) {
            const QRect dhRect(dh->mapTo(this, QPoint(0, 0)), dh->size());
            if (dhRect.intersects(box))
                box.moveTop(dhRect.bottom() + 6);
        }
    }
    mess_1->setGeometry(box);
}

// The box is placed from the window's width, so it has to be moved on each resize, even while
// hidden.
void TFMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    placeTipBox();
}

void TFMain::SetServerConnState(bool aState, double fOutTime) {
    isTestEnd = false;
    const ConnGrade g = ConnGradeOf(aState, fOutTime);
    StatusConnText->setText(g.text);
    // The image number is kept as a property because it cannot be read back from the pixmap.
    StatusConnImg->setProperty("image", g.image);
    StatusConnImg->setPixmap(ConnPixmap(g.image));
}

} // namespace workspace
