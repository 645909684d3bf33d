/*
 * Declares the dialog that lists and deletes categories and values, and the one it opens through
 * NewPrCategoryDlg or NewPrValueDlg to add them.
 */
#pragma once
// Property categories and their values, and the dialog that adds them.
#include "core/dialogs/TFBase.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFPrEdit : public core::TFBase {
    Q_OBJECT
public:
    explicit TFPrEdit(QWidget* parent = nullptr);

    platform::QuilloGrid* ASG_Type;
    platform::QuilloGrid* ASG_Tp;
    QToolButton* AMB_btn4; // 新建属性类别
    QToolButton* btn3;     // 刷新数据
    // The latest reply as ShowList parsed it; each call replaces it.
    nlohmann::ordered_json qDataArr;

    void ShowList(const std::string& answer);
    // typeRow counts grid rows, so 1 is the first category.
    void ShowValues(int typeRow);
    void ReadList();
    void TypeAnchor(int row, const QString& href);
    void ValueAnchor(int row, const QString& href);

protected:
    void FormShow() override;
    void FormClose() override;
};

// isPrOrNode is true while the category is typed too, and turns false after the first save.
class TFPrEditAdd : public core::TFBase {
    Q_OBJECT
public:
    explicit TFPrEditAdd(QWidget* parent = nullptr);

    QLabel* lbl_Title;
    QLineEdit* AEDT_1;
    QLineEdit* AEDT_2;
    bool isPrOrNode = true;

    void SetMode(bool newCategory, const QString& category);

protected:
    void FormShow() override;
    void btn1Click() override;
};

bool ShowPrEditDlg(QWidget* owner);
bool NewPrCategoryDlg(QWidget* owner);
bool NewPrValueDlg(QWidget* owner, const QString& category);

} // namespace masterdata
