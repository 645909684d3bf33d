#pragma once
// The user editor: login name, group, department, state, the document and price flags, the
// mobile binding and the bound warehouses, and the person part.
#include "core/dialogs/TFBase.h"

#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace masterdata {

class TFUserM : public core::TFBase {
    Q_OBJECT
public:
    explicit TFUserM(QWidget* parent = nullptr);

    void SetUserID(const QString& id);
    void ReadGropList();
    void ReadDeptList();
    bool SaveUser();
    QString GetDepotIDs() const;
    // The record sent on save.
    QString UserRecordText() const;
    bool Gone() const { return gone_; }

    QString qUserID;
    QStringList qDepots; // "id name" entries of the last answer
    QStringList qGroups;
    QString qNewPass; // the first password of a user just made

    QLineEdit* AEDT_Name;  // *用户名
    QListWidget* ALB_Grop; // 权限组 (one choice)
    QComboBox* ACB_Dept;   // 部门
    QRadioButton* ARB_Normal;
    QRadioButton* ARB_Lock;
    QCheckBox* ACHK_CKDJ;   // 查看他人单据
    QCheckBox* ACHK_EditDj; // 修改或删除他人单据
    QCheckBox* ACHK_PrCB;
    QCheckBox* ACHK_PrXS;
    QCheckBox* ACHK_PrPf;
    QCheckBox* ACHK_PrVip;
    QCheckBox* ACHK_PrLow;
    QCheckBox* ACHK_Mid;  // 绑定
    QCheckBox* AGB_Depot; // 绑定全部仓库 (ticked: "all")
    QListWidget* ALB_Depot;
    QLineEdit* AEDT_Tel;
    QLineEdit* AEDT_Add;
    QLineEdit* AEDT_Py;
    QComboBox* ACB_Sex;
    QLineEdit* AEDT_CName; // *姓名

protected:
    void btn1Click() override;
    void btn2Click() override;

private:
    bool gone_ = false;
};

// True when the user was saved.
bool ShowUserMDlg(QWidget* owner, const QString& userId);

} // namespace masterdata
