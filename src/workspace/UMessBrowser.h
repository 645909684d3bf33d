#pragma once
// The notice list: the account's notices by date range and type, with a link that marks them
// all read.
#include "UBaseGrid.h"

class QComboBox;
class QDateEdit;
class QToolButton;

namespace workspace {

class TFFMessBrowser : public TFFBaseGrid {
    Q_OBJECT
public:
    explicit TFFMessBrowser(QWidget* parent = nullptr);
    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;

    // The filter text of a query.
    QString FilterText() const;
    void ATB_btn2Click();
    void MarkAllRead();
    void FillGrid(const QString& answer);
    static QString TypeText(const QString& code);

    QDateEdit* ADT_S;
    QDateEdit* ADT_E;
    QComboBox* ACB_Type;
    QToolButton* ATB_DateType;
    QToolButton* ATB_btn2;

protected:
    void GridCaptionAnchorClick(const QString& href) override;

private:
    void BuildLayout();
};

} // namespace workspace
