#pragma once
// The radio-list chooser (e.g. the role board of the home desktop).
#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace core {

class TFSingleSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFSingleSelect(QWidget* parent = nullptr);
    // Items from "caption:value" or "value" pieces of a comma list; the one whose value equals
    // selected is checked.
    void Load(const QString& listText, const QString& selected);
    QList<QRadioButton*> Items() const { return items_; }

    QLabel* APNL_1;
    QWidget* lst2;
    QPushButton* AGB_1;
    QString qSelValue;

private:
    QVBoxLayout* listLay_;
    QList<QRadioButton*> items_;
};

// The value of the item clicked; empty when the window was closed without a click.
QString ShowSingleSelect(const QString& listText, const QString& selected);

} // namespace core
