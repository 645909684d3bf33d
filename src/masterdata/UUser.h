#pragma once
// The users screen: every user of the account with lock, password reset, edit and delete links.
#include "workspace/UBaseGrid.h"

class QToolButton;

namespace masterdata {

class TFFUser : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    explicit TFFUser(QWidget* parent = nullptr);
    void ACreate(const QString& sJson) override;
    bool AClose() override { return true; }
    void edtOneRow(int aRow) override;
    void delOneRow(int aRow) override;
    void addOneRow();

    void SetColHead();
    void ReadUserList();
    void FillGrid(const QString& answer);
    void ASG_TpAnchorClick(int row, int col, const QString& href);
    void ATB_btn2Click() { addOneRow(); }
    void ATB_1Click();
    void ATB_2Click();
    void AGB_btn14Click();

    QToolButton* ATB_btn2; // 新增用户
    QToolButton* ATB_1;    // 部门设置
    QToolButton* ATB_2;    // 权限组
};

} // namespace masterdata
