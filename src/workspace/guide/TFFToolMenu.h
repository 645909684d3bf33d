#pragma once
// The drop-down under the main window's help button: the help entries (kind 3) or the session's
// notices (kinds 1 and 2), each opening in the help dialog.
#include <QFrame>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace workspace {

class TFFToolMenu : public QFrame {
    Q_OBJECT
public:
    explicit TFFToolMenu(QWidget* parent = nullptr);

    void UpdateGridData(int iType);
    void ItemClicked(QListWidgetItem* item);
    void FooterLink(const QString& anchor);
    // The icon text of a message type 0..6.
    static QString TypeText(int type);

    int qTab = 0;
    QListWidget* lst_Items;
    QLabel* lbl_Foot;

protected:
    bool event(QEvent* e) override;

private:
    bool helpFetched_ = false;
    std::string helpList_;
};

// Creates the drop-down once and shows it under the button with the button's kind.
void ShowToolMenu(QWidget* button, int kind);
TFFToolMenu* ToolMenuWindow();

} // namespace workspace
