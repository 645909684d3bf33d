/*
 * Shows a conversation as rich-text bubbles in a list and sends what the user types. ShowQQ admits
 * only a session whose US_IsMain is "1" and runs the dialog; FormShow then loads the messages and
 * starts a task that reports them as read. Loaded and newly typed messages both go through
 * AddBubble, whose returned row leads back to the label. A sent message appears before the service
 * is called, so a failure has to be marked on the bubble afterwards.
 */
#include "TFQQ.h"

#include "core/dialogs/TFShowDlg.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/UPublicFun.h"
#include "core/util/UTimerTask.h"
#include "wire/Json.h"
#include "workspace/TFMain.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace workspace {

namespace {

// Compared with QString::size, which counts UTF-16 units, so an emoji usually takes two or more.
constexpr int kMaxChars = 1000;

} // namespace

TFQQ::TFQQ(QWidget* parent) : core::TFBase(parent) {
    setObjectName(QStringLiteral("TFQQ"));
    setWindowTitle(QStringLiteral("留言"));
    resize(560, 620);
    AHL_2->setText(QStringLiteral("我是Quillo的工程师，有什么能帮到您的，请您留言..."));
    AHL_Hint->setText(
        QStringLiteral("请稍后，我们会定时整理回复大家的留言，请您耐心等候，谢谢！祝您工作愉快"));
    lst_Mess = new QListWidget(APNL_2);
    lst_Mess->setObjectName(QStringLiteral("lst_Mess"));
    lst_Mess->setSelectionMode(QAbstractItemView::NoSelection);
    lst_Mess->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lst_Mess->setWordWrap(true);
    ContentLayout()->addWidget(lst_Mess, 1);
    auto* head = new QLabel(QStringLiteral("在下面输入留言内容"), APNL_2);
    head->setObjectName(QStringLiteral("lbl_Input"));
    ContentLayout()->addWidget(head);
    mmo_Text = new QPlainTextEdit(APNL_2);
    mmo_Text->setObjectName(QStringLiteral("mmo_Text"));
    mmo_Text->setFixedHeight(90);
    // The memo holds at most 1000 characters.
    connect(mmo_Text, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = mmo_Text->toPlainText();
        if (t.size() > kMaxChars) {
            // setPlainText would emit textChanged again and re-enter this handler. It also puts
            // the cursor at the start, hence the move to the end: pasting 1200 characters keeps
            // the first 1000 with the cursor behind them.
            QSignalBlocker block(mmo_Text);
            mmo_Text->setPlainText(t.left(kMaxChars));
            mmo_Text->moveCursor(QTextCursor::End);
        }
    });
    ContentLayout()->addWidget(mmo_Text);
    btn1->setText(QStringLiteral("发送留言"));
    btn2->setText(QStringLiteral("关闭"));
}

// Line breaks are removed without a space in their place, so "ab" and "cd" on two lines become
// "abcd". The result can be empty even if the box was not.
QString TFQQ::CleanMessage(const QString& text) {
    QString joined = text;
    joined.remove(QLatin1Char('\n'));
    joined.remove(QLatin1Char('\r'));
    return core::DropSpecialChars(joined);
}

int TFQQ::AddBubble(bool engineer, const QString& caption, const QString& info,
                    const QString& body) {
    auto* item = new QListWidgetItem(lst_Mess);
    auto* bubble = new QLabel(lst_Mess);
    // The item joined the list when it was constructed, so count() - 1 is already its row; the
    // first label is "bubble0".
    bubble->setObjectName(QStringLiteral("bubble%1").arg(lst_Mess->count() - 1));
    bubble->setTextFormat(Qt::RichText);
    bubble->setWordWrap(true);
    bubble->setMargin(8);
    const QString align = engineer ? QStringLiteral("right") : QStringLiteral("left");
    // The caption is inserted as markup, so callers must build it themselves and never pass
    // message text there. Info and body are escaped, which shows a "<" as typed. The single arg
    // call keeps a "%1" in the body from being replaced.
    bubble->setText(QStringLiteral("<P align=\"%1\">%2 <FONT color=\"#808080\">%3</FONT></P>"
                                   "<P align=\"%1\">%4</P>")
                        .arg(align, caption, info.toHtmlEscaped(), body.toHtmlEscaped()));
    bubble->setStyleSheet(engineer ? QStringLiteral("background:#E4EAF3;border-radius:8px;")
                                   : QStringLiteral("background:#DFF2D8;border-radius:8px;"));
    // The properties keep the side, the raw text and the sent state readable without taking the
    // HTML apart.
    bubble->setProperty("engineer", engineer);
    bubble->setProperty("body", body);
    bubble->setProperty("sent", true);
    // A viewport of 540 gives 530. One of 100 or less is taken as not yet laid out and gets 500
    // instead. The width has to be fixed before the next step, since the height of wrapped text
    // depends on it.
    bubble->setFixedWidth(lst_Mess->viewport()->width() > 100 ? lst_Mess->viewport()->width() - 10
                                                              : 500);
    item->setSizeHint(QSize(bubble->width(), bubble->heightForWidth(bubble->width()) + 6));
    lst_Mess->setItemWidget(item, bubble);
    return lst_Mess->count() - 1;
}

void TFQQ::LoadMessages() {
    // Cleared before the call, so a failed load doesn't leave an outdated conversation on screen.
    lst_Mess->clear();
    std::string answer;
    if (core::CallService("Home_mode/GetQQMess", "", answer, true, true)) {
        const wire::ParseResult r = wire::ParseLenient(answer);
        if (r.ok && r.value.is_array())
            for (const auto& m : r.value) {
                if (!m.is_object())
                    continue;
                // A missing type defaults to 0 and counts as the user's own message; a 1, or
                // another value that isn't "0", goes to the engineer's side.
                const bool engineer = wire::ValueText(m.value("M_Type", wire::Json(0))) != "0";
                AddBubble(
                    engineer,
                    engineer ? QStringLiteral("<SUB>Quillo工程师</SUB>")
                             : QStringLiteral("<SUB>我</SUB>"),
                    QStringLiteral("[") +
                        QString::fromStdString(
                            wire::ValueText(m.value("UpdateDate", wire::Json("")))) +
                        QStringLiteral("]"),
                    QString::fromStdString(wire::ValueText(m.value("M_MMO", wire::Json("")))));
            }
    }
    mmo_Text->clear();
    lst_Mess->scrollToBottom();
}

void TFQQ::FormShow() {
    TFBase::FormShow();
    LoadMessages();
    // The read mark goes after the dialog has shown; it clears the badge when it succeeds.
    core::StartTimerTask(std::nullopt, false, nullptr, [](core::Json&) {
        // The task captures nothing from the dialog, so it can still run after the dialog has been
        // closed.
        std::string answer;
        if (!core::CallService("Home_mode/SetQQRead", "", answer, false, false))
            return;
        // The cast gives null when the main window is of another class, and the badge is then left
        // alone.
        if (auto* main = qobject_cast<TFMain*>(core::SessionHost().MainWindow()))
            main->UpdateNowQQSL();
    });
}

// False means only that the cleaned text was empty. A failed service call still returns true,
// because the message stays in the list with its mark.
bool TFQQ::SendMessage() {
    const QString text = CleanMessage(mmo_Text->toPlainText());
    if (text.isEmpty())
        return false;
    const int row =
        AddBubble(false,
                  QStringLiteral("<b>我</b>[") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                      QStringLiteral("]"),
                  QString(), text);
    lst_Mess->scrollToBottom();
    mmo_Text->clear();
    // Type 0 is what LoadMessages reads as the user's own, so the message returns on the same side
    // after a reload.
    const wire::Json arg{{"M_Type", 0}, {"M_MMO", text.toStdString()}};
    std::string answer;
    if (!core::CallService("Home_mode/SetQQMess", wire::DumpCompact(arg), answer, true, true)) {
        // The bubble stays, marked as not sent.
        if (auto* bubble = qobject_cast<QLabel*>(lst_Mess->itemWidget(lst_Mess->item(row)))) {
            bubble->setProperty("sent", false);
            bubble->setText(bubble->text() +
                            QStringLiteral("<P align=\"left\"><FONT color=\"#E81123\">"
                                           "未发送</FONT></P>"));
            // The added line makes the label taller, so the row's height is worked out again; with
            // the old one the mark would be cut off.
            lst_Mess->item(row)->setSizeHint(
                QSize(bubble->width(), bubble->heightForWidth(bubble->width()) + 6));
        }
    }
    return true;
}

void TFQQ::btn1Click() {
    TFBase::btn1Click();
    SendMessage();
}

void ShowQQ(QWidget* owner) {
    if (core::SessionHost().GetUserDataStr("S", "US_IsMain") != "1") {
        core::ShowInfoMess(owner, QStringLiteral("抱歉，只有主账户可以留言！"));
        return;
    }
    // If the owner is destroyed while the dialog is open, the dialog goes with it as its child.
    // The pointer is then null and the delete does nothing.
    QPointer<TFQQ> dlg = new TFQQ(owner);
    core::ShowDialog(owner, dlg);
    delete dlg.data();
}

} // namespace workspace
