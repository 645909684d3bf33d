/*
 * Declares three dialogs that share one text format for a unit set, a base name with factor and
 * name pairs in brackets, and the functions that open them. Callers go through the Show functions,
 * which check rights and manage the dialog's lifetime.
 */
#pragma once
// Unit sets: the list (TFUnitEdit), the dialog that adds sets (TFUnitsEdit) and the dialog that
// deletes ticked sets (TFCmmdeDel).
#include "core/dialogs/TFBase.h"

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace platform {
class QuilloGrid;
}

namespace masterdata {

// The short form of a units text: 个;12个/盒;144个/箱.
QString UnitsShortText(const QString& unitsText);

class TFUnitsEdit : public core::TFBase {
    Q_OBJECT
public:
    explicit TFUnitsEdit(QWidget* parent = nullptr);

    QLineEdit* AEDT_1_1;
    // Index i of the four arrays is one input row; the rows in use are 0 to VisibleRows() - 1.
    std::array<QLineEdit*, 4> names{};   // AEDT_2_1 .. AEDT_5_1
    std::array<QLineEdit*, 4> factors{}; // AEDT_2_2 .. AEDT_5_2
    // The base unit's name, repeated behind each factor.
    std::array<QLabel*, 4> suffixes{};
    std::array<QToolButton*, 4> dels{}; // btn_1 .. btn_4
    QToolButton* btn3;

    int VisibleRows() const;
    void AddRow();
    void DeleteRow(int r);
    // False if the input is refused or the service call fails; the input then stays for
    // correction.
    bool Save();

protected:
    void FormShow() override;
    void FormClose() override;
    void btn1Click() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRow(int r, bool show);
    void FitHeight();
};

class TFCmmdeDel : public core::TFBase {
    Q_OBJECT
public:
    explicit TFCmmdeDel(QWidget* parent = nullptr);
    QListWidget* ACEDT_PrNm;
    QPushButton* btn_Del;
    void DeleteTicked();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TFUnitEdit : public core::TFBase {
    Q_OBJECT
public:
    // Grid columns from the left; cText is hidden and holds the raw units text. The add row's link
    // spans cAct to cKind, so these three must stay adjacent.
    enum Col { cNo, cAct, cShort, cKind, cText, cCount };
    explicit TFUnitEdit(QWidget* parent = nullptr);
    platform::QuilloGrid* ASG_1;
    QToolButton* AMB_btn3;

    void ReadUnits();
    void FillGrid(const std::string& answer);
    void AnchorClick(int row, const QString& href);

protected:
    void FormShow() override;
    void FormClose() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void SizeColumns();
};

bool ShowUnitsEditDlg(QWidget* owner);
bool ShowCmmdeDelDlg(QWidget* owner);
bool ShowUnitEditDlg(QWidget* owner);

} // namespace masterdata
