/*
 * Pairs a list dialog with an editor dialog: TFDepot starts TFDepotEdit through NewDepotDlg or
 * EditDepotDlg and reads its grid again when they return true.
 */
#pragma once
// The warehouse list and the warehouse editor.
#include "core/dialogs/TFBase.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFDepot : public core::TFBase {
    Q_OBJECT
public:
    // The order is relied on: headings and widths are assigned by position, and SizeColumns hides
    // everything from cValid on.
    enum Col { cNo, cAct, cName, cTel, cAddr, cState, cNote, cValid, cId, cDState, cType, cCount };
    explicit TFDepot(QWidget* parent = nullptr);

    platform::QuilloGrid* ASG_Tp;
    QToolButton* btn3; // 刷新数据
    // Set after each successful change and not reset by the dialog. It decides whether the cache
    // is synchronised on refresh and close.
    bool qChanged = false;

    void ReadDepots();
    void FillGrid(const std::string& answer);
    void SizeColumns();
    void AnchorClick(int row, const QString& href);

protected:
    void FormShow() override;
    void btn2Click() override;
    void FormClose() override;
    void resizeEvent(QResizeEvent* e) override;
};

class TFDepotEdit : public core::TFBase {
    Q_OBJECT
public:
    explicit TFDepotEdit(QWidget* parent = nullptr);

    QLineEdit* AEDT_Name;
    QLineEdit* AEDT_Tel;
    QLineEdit* AEDT_Add;
    QLineEdit* AEDT_Node;
    QComboBox* ACBB_Type;
    // "0" stands for a warehouse not yet saved.
    QString qID = QStringLiteral("0");
    // Must be set before the dialog is shown, as FormShow copies it into ACBB_Type.
    int qType = 0;
    bool qIsNew = true;

    bool SaveDepot();

protected:
    void FormShow() override;
    void btn1Click() override;
    void btn2Click() override;
};

// The warehouse list (10038 J2..J5, refused silently by the check's own message).
bool ShowDepotDlg(QWidget* owner);
bool NewDepotDlg(QWidget* owner);
bool EditDepotDlg(QWidget* owner, const QString& id, const QString& name, const QString& address,
                  const QString& tel, const QString& note, const QString& type);

} // namespace masterdata
