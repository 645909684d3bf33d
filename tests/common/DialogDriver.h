#pragma once
// Drives modal dialogs from widget tests: arm an expectation before the call that opens the
// dialog; a timer waits for the next modal window (a new one, not the one active when armed)
// and acts on it from inside its modal loop.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace testing {

struct ModalSeen {
    bool seen = false;
    QString className;  // the dialog's class
    QString objectName; // the dialog's objectName
    QString text;       // its message (AHL_1) or all label texts
};

using ModalAction = std::function<void(QWidget* dialog)>;

inline QString DialogText(QWidget* dlg) {
    if (auto* l = dlg->findChild<QLabel*>(QStringLiteral("AHL_1")); l && !l->text().isEmpty())
        return l->text();
    QStringList parts;
    for (QLabel* l : dlg->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            parts << l->text();
    return parts.join(QLatin1Char('\n'));
}

inline QAbstractButton* FindButton(QWidget* dlg, const QString& textOrName) {
    for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
        if (b->isVisible() && (b->text() == textOrName || b->objectName() == textOrName))
            return b;
    return nullptr;
}

inline bool ClickButton(QWidget* dlg, const QString& textOrName) {
    QAbstractButton* b = FindButton(dlg, textOrName);
    if (!b)
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Types text as key events; characters beyond ASCII go in as text-carrying key events.
inline void TypeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Runs action on the next modal dialog that opens within timeoutMs.
inline std::shared_ptr<ModalSeen> OnNextModal(ModalAction action, int timeoutMs = 10000) {
    auto seen = std::make_shared<ModalSeen>();
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    // Wall-clock time: on a busy machine ticks come late, and a watcher that outlived its
    // timeout would act on the next test's dialog.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (clock->elapsed() >= timeoutMs) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget* m = QApplication::activeModalWidget();
        if (m && m != before && m->isVisible()) {
            timer->stop();
            timer->deleteLater();
            seen->seen = true;
            seen->className = QString::fromLatin1(m->metaObject()->className());
            seen->objectName = m->objectName();
            seen->text = DialogText(m);
            QPointer<QWidget> guard = m;
            if (action && guard)
                action(m);
        }
    });
    timer->start();
    return seen;
}

// Presses a button of the next message box by caption or objectName ("是[Enter]", "否(Esc]",
// "AGB_Ok", ...); an empty text presses the box's Yes/OK button.
inline std::shared_ptr<ModalSeen> AnswerNextMessageBox(const QString& button = QString()) {
    return OnNextModal([button](QWidget* dlg) {
        ClickButton(dlg, button.isEmpty() ? QStringLiteral("AGB_Ok") : button);
    });
}

// Types text into the next input dialog's edit and confirms it (or closes it).
inline std::shared_ptr<ModalSeen> FillNextInputDialog(const QString& text, bool confirm = true) {
    return OnNextModal([text, confirm](QWidget* dlg) {
        QLineEdit* e = dlg->findChild<QLineEdit*>(QStringLiteral("AEDT_MC"));
        if (!e)
            e = dlg->findChild<QLineEdit*>();
        if (e) {
            e->clear();
            TypeText(e, text);
        }
        ClickButton(dlg, confirm ? QStringLiteral("btn1") : QStringLiteral("btn2"));
    });
}

// Answers every message box that opens while it lives (by button caption or objectName) and
// keeps their texts, for code that may show any number of them.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(const QString& button = QStringLiteral("AGB_Ok"))
        : button_(button), timer_(new QTimer) {
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible() || m->objectName() != QStringLiteral("TFShowMess") ||
                m == last_)
                return;
            last_ = m;
            texts << DialogText(m);
            ClickButton(m, button_);
        });
        timer_->start();
    }
    QStringList texts;

private:
    QString button_;
    std::unique_ptr<QTimer> timer_;
    QPointer<QWidget> last_;
};

// Waits (pumping events) until cond holds or the timeout passes.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 10000) {
    return QTest::qWaitFor(cond, timeoutMs);
}

} // namespace testing
