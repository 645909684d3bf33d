#pragma once
// The leave-a-message dialog: the main account's conversation with the service's engineers.
#include "core/dialogs/TFBase.h"

class QListWidget;
class QPlainTextEdit;

namespace workspace {

class TFQQ : public core::TFBase {
    Q_OBJECT
public:
    explicit TFQQ(QWidget* parent = nullptr);

    // Loads the conversation; a failed or empty answer leaves the list empty.
    void LoadMessages();
    // Sends the input box's text; false when nothing was left to send.
    bool SendMessage();
    // The text as it is sent: lines joined, dropped characters removed.
    static QString CleanMessage(const QString& text);

    QListWidget* lst_Mess;
    QPlainTextEdit* mmo_Text;

protected:
    void btn1Click() override;
    void FormShow() override;

private:
    // Adds a bubble; engineer bubbles sit on the right. Returns its row.
    int AddBubble(bool engineer, const QString& caption, const QString& info, const QString& body);
};

// Opens the dialog for the main account only.
void ShowQQ(QWidget* owner);

} // namespace workspace
