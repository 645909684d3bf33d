/*
 * Builds the common frame of the modal dialogs and runs their life cycle. A non-spontaneous show
 * resets the state through FormShow, and every way of closing ends in done(), which works out the
 * result from isEdit, calls FormClose and only then lets QDialog finish. One timer blinks and then
 * clears the tip line. Controls registered through the Bind functions pass their events to
 * eventFilter, where IsKey and qIsKeyMoveMy carry a key press over to the next combo that gains
 * focus.
 */
#include "TFBase.h"

#include "platform/Pictures.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace core {

namespace {
constexpr const char* kBindProp = "qBaseKeys";
// Bit flags, stored together in one dynamic property: a combo bound with bCbbEnter and bComboEnter
// carries 2 + 16 = 18.
enum Bind { bKeyUp = 1, bCbbEnter = 2, bKeyPress = 4, bKeyDown = 8, bComboEnter = 16 };

QFrame* Line(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::HLine);
    f->setFixedHeight(1);
    f->setStyleSheet(QStringLiteral("background:#D8D8D8;border:none;"));
    return f;
}
} // namespace

TFBase::TFBase(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFBase"));
    setWindowTitle(QStringLiteral("基础"));
    resize(794, 572);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    APNL_2 = new QWidget(this);
    APNL_2->setObjectName(QStringLiteral("APNL_2"));
    APNL_2->setAutoFillBackground(true);
    auto* clientLay = new QVBoxLayout(APNL_2);
    clientLay->setContentsMargins(0, 0, 0, 0);
    clientLay->setSpacing(0);

    APNL_3 = new QWidget(APNL_2);
    APNL_3->setObjectName(QStringLiteral("APNL_3"));
    APNL_3->setMinimumHeight(58); // grows with larger fonts so the description shows whole
    auto* head = new QHBoxLayout(APNL_3);
    head->setContentsMargins(8, 5, 8, 5);
    img1 = new QLabel(APNL_3);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setFixedSize(48, 48);
    img1->setPixmap(platform::NamedPicture(QStringLiteral("dialog"), 48));
    head->addWidget(img1);
    // The pictures HTML cells and labels of the dialogs refer to by name.
    PC_Base = new platform::PictureContainer(
        {QStringLiteral("ADD"), QStringLiteral("DEL"), QStringLiteral("下箭头"),
         QStringLiteral("edt"), QStringLiteral("CP"), QStringLiteral("左"), QStringLiteral("KC"),
         QStringLiteral("BZ"), QStringLiteral("SN"), QStringLiteral("ULCK"), QStringLiteral("LOCK"),
         QStringLiteral("HF")},
        this);
    auto* texts = new QVBoxLayout;
    // Each dialog writes its own description here; none shows until it does.
    AHL_2 = new QLabel(APNL_3);
    AHL_2->setObjectName(QStringLiteral("AHL_2"));
    AHL_2->setTextFormat(Qt::RichText);
    AHL_Hint = new QLabel(APNL_3);
    AHL_Hint->setObjectName(QStringLiteral("AHL_Hint"));
    AHL_Hint->setTextFormat(Qt::RichText);
    texts->addWidget(AHL_2);
    texts->addWidget(AHL_Hint);
    head->addLayout(texts, 1);
    clientLay->addWidget(APNL_3);
    SHP_1 = Line(APNL_2, "SHP_1");
    clientLay->addWidget(SHP_1);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(10, 10, 10, 10);
    clientLay->addLayout(content_, 1);
    outer->addWidget(APNL_2, 1);

    shp1 = Line(this, "shp1");
    outer->addWidget(shp1);
    APNL_1 = new QWidget(this);
    APNL_1->setObjectName(QStringLiteral("APNL_1"));
    APNL_1->setFixedHeight(44);
    auto* bar = new QHBoxLayout(APNL_1);
    bar->setContentsMargins(10, 0, 10, 0);
    AHL_1 = new QLabel(APNL_1);
    AHL_1->setObjectName(QStringLiteral("AHL_1"));
    AHL_1->setTextFormat(Qt::RichText);
    // Blinking hides and shows this label; keeping its space while hidden stops the bar from being
    // laid out anew at each blink.
    QSizePolicy sp = AHL_1->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    AHL_1->setSizePolicy(sp);
    bar->addWidget(AHL_1, 1);
    btn1 = new QPushButton(QStringLiteral("确定"), APNL_1);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2 = new QPushButton(QStringLiteral("关闭"), APNL_1);
    btn2->setObjectName(QStringLiteral("btn2"));
    // With default handling off, Enter in a field does not press a button by itself; dialogs move
    // the focus to btn1 instead.
    for (QPushButton* b : {btn1, btn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        bar->addWidget(b);
    }
    outer->addWidget(APNL_1);
    setStyleSheet(QStringLiteral("#APNL_1,#APNL_2,#APNL_3{background:white;}"));

    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btn2, &QPushButton::clicked, this, [this] {
        // A descendant's btn2Click may already have closed the dialog, which the visibility test
        // then detects so that it is not closed twice.
        btn2Click();
        // The close button always ends the dialog, whatever a descendant left in the result.
        if (isVisible() && !closing_)
            SetModalResult(mrClose);
    });

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(600);
    connect(tmr1, &QTimer::timeout, this, &TFBase::tmr1Timer);
    tmr1->start();
}

// mrNone is merely stored and leaves the dialog open. Other values end it, but done() replaces the
// number with the one derived from isEdit, so a descendant sets isEdit before calling this.
void TFBase::SetModalResult(int result) {
    modalResult_ = result;
    if (result != mrNone)
        done(result);
}

// The argument only triggers the closing; its value is not used. closing_ makes a nested call,
// such as one from FormClose, return at once instead of running the closing steps again.
void TFBase::done(int r) {
    if (closing_)
        return;
    closing_ = true;
    // Whatever ended the dialog, the result is OK exactly when something was saved.
    modalResult_ = FormCloseQuery();
    FormClose();
    QDialog::done(modalResult_);
    closing_ = false;
}

// Goes through done() as well, so a dialog dismissed after a save still reports mrOk.
void TFBase::reject() {
    done(mrClose);
}

void TFBase::btn1Click() {}
void TFBase::btn2Click() {}
// Clears what an earlier showing left behind. A descendant that skips this base call could reopen
// with isEdit still true and report mrOk without a save.
void TFBase::FormShow() {
    isEdit = false;
    IsKey = false;
}
void TFBase::FormClose() {}

void TFBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, for example on restoring a minimised window;
    // resetting then would lose an isEdit already set.
    if (!e->spontaneous()) {
        modalResult_ = mrNone;
        FormShow();
    }
}

void TFBase::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Esc presses the close button, as a cancel button would.
        btn2->click();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Returns the old caption, which the caller hands to HfSaveBtn afterwards; "确定" reads "确定中..." in
// between. The button is disabled before events are processed, so a second click cannot start the
// same save again.
QString TFBase::SaveBtn(QAbstractButton* button) {
    if (!button)
        return QString();
    const QString caption = button->text();
    button->setEnabled(false);
    button->setText(caption + QStringLiteral("中..."));
    // The caller's work may block the event loop, so the busy caption has to be painted now.
    button->repaint();
    QApplication::processEvents();
    return caption;
}

void TFBase::HfSaveBtn(QAbstractButton* button, const QString& caption) {
    if (!button)
        return;
    button->setEnabled(true);
    button->setText(caption);
}

// Does nothing for a null, hidden or disabled control, so callers need not check the state first.
void TFBase::SetFocusTo(QWidget* control) {
    if (!control || !control->isVisible() || !control->isEnabled())
        return;
    if (control->parentWidget() && !control->parentWidget()->isVisible())
        return;
    control->setFocus(Qt::OtherFocusReason);
}

QString TFBase::SetPAlg(const QString& html) {
    return QStringLiteral("<P align=\"center\">") + html + QStringLiteral("</P>");
}

// Starts the blink count afresh, so a tip set while another is blinking gets its full time.
// Starting a running timer restarts its interval.
void TFBase::SetTipText(const QString& messTxt, bool isOk) {
    flashI = 0;
    // Light blue for good news, red otherwise.
    AHL_1->setStyleSheet(isOk ? QStringLiteral("color:#8080FF;")
                              : QStringLiteral("color:#FF0000;"));
    AHL_1->setText(messTxt);
    AHL_1->setVisible(true);
    tmr1->start();
}

// Eight ticks, flashI 0 to 7, toggle the label, which leaves a shown tip visible again; the ninth
// clears it and stops the timer. At 600 ms a tick, a tip lasts about 5.4 seconds.
void TFBase::tmr1Timer() {
    if (flashI < 8) {
        AHL_1->setVisible(!AHL_1->isVisible());
    } else {
        AHL_1->clear();
        AHL_1->setVisible(false);
        tmr1->stop();
    }
    ++flashI;
}

// Types after htNoDel in the enum have no link here and give an empty string.
QString TFBase::GetHtmlBtn(THtmlBtn btnType) {
    if (btnType > htNoDel)
        return QString();
    return HtmlBtnLink(btnType);
}

// Adds to the flags already set, so one control can have several helpers; an unset property reads
// as 0. Installing the same filter again does not make Qt deliver events twice.
void TFBase::Bind(QWidget* control, int flag) {
    if (!control)
        return;
    control->setProperty(kBindProp, control->property(kBindProp).toInt() | flag);
    control->installEventFilter(this);
}

void TFBase::BindAEDTKeyUp(QWidget* edit) {
    Bind(edit, bKeyUp);
}
void TFBase::BindCbbEnter(QComboBox* combo) {
    Bind(combo, bCbbEnter);
}
void TFBase::BindACBKeyPress(QWidget* control) {
    Bind(control, bKeyPress);
}
void TFBase::BindComboBoxKeyDown(QWidget* control) {
    Bind(control, bKeyDown);
}
void TFBase::BindComboBoxEnter(QComboBox* combo) {
    Bind(combo, bComboEnter);
}

// The combo is also the timer's context object, so the call is dropped if the combo is destroyed
// before it runs.
void TFBase::dropDown(QComboBox* combo) {
    // Deferred: opening the list from inside the focus change would steal the focus back.
    QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
}

// Watches bound controls and lets their events continue to the base class, except for an Enter
// press that has been turned into a focus move.
bool TFBase::eventFilter(QObject* watched, QEvent* event) {
    const int binds = watched->property(kBindProp).toInt();
    if (binds) {
        switch (event->type()) {
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            // Remembered until a combo bound with bCbbEnter gains focus, which opens its list and
            // clears the flag.
            if ((binds & bKeyUp) && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter))
                IsKey = true;
            break;
        }
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (binds & bKeyDown)
                qIsKeyMoveMy = true;
            // Enter moves on to the OK button without pressing it. The event is consumed so that
            // the control does not act on it too; when btn1 is hidden, the key keeps its normal
            // effect.
            if ((binds & bKeyPress) && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                btn1->isVisible()) {
                btn1->setFocus(Qt::TabFocusReason);
                return true;
            }
            break;
        }
        case QEvent::FocusIn: {
            auto* combo = qobject_cast<QComboBox*>(watched);
            if ((binds & bCbbEnter) && IsKey && combo) {
                IsKey = false;
                dropDown(combo);
            }
            // The flag is cleared whether or not the list opens, so a key pressed earlier cannot
            // open this combo on a later mouse click.
            if (binds & bComboEnter) {
                if (combo && qIsKeyMoveMy)
                    dropDown(combo);
                qIsKeyMoveMy = false;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace core
