#pragma once
// The commodity editor tab: head data, units with per-unit prices, the six prices and the
// property variants, saved in one call.
#include "workspace/TFFBase.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;
namespace platform {
class GridEditors;
}

namespace masterdata {

using Json = nlohmann::ordered_json;
using platform::QuilloGrid;

class TFFCmmdtExits : public workspace::TFFBase {
    Q_OBJECT
public:
    // Variants grid columns; cDis marks a disabled variant (kept apart from a removal).
    enum PrCol {
        pNo,
        pAct,
        pVal,
        pQR,
        pBl,
        pUnit,
        pPrice,
        pWPrice,
        pVip,
        pID,
        pNCode,
        pCode,
        pFre,
        pDel,
        pNote,
        pDis,
        pCount
    };
    enum UnitCol { uNo, uKind, uName, uRate, uBl, uPrice, uWPrice, uVip, uFill, uCount };

    explicit TFFCmmdtExits(QWidget* parent = nullptr);
    ~TFFCmmdtExits() override;

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    void AHide() override;
    QString SetPAlg(const QString&, const QString&) override { return {}; }
    QString GetHtmlBtn(core::THtmlBtn) override { return {}; }

    // r x (P / 100) x f with as many decimals as P has; a ratio of 0 gives "0".
    static QString DerivedPrice(const QString& price, const QString& ratio, double factor = 1);

    // Loading and state.
    bool LoadPickLists();
    bool ReadCommodity(const QString& id);
    void FillFromRecord(const Json& rec);
    void EnterNewState();
    void ApplyEditState();
    void ProposeNumber();
    // Saving: true on success; andNew for "保存并新增".
    bool SaveCommodity(bool andNew);
    Json SaveBody();
    // Whether edits were made since the last read or save (asks before they are dropped).
    bool IsDirty() const { return dirty_; }
    bool ConfirmDrop();

    // Units and prices.
    void UnitTypeChange(bool reload);
    void UnitsChange();
    void RecomputePrices();
    void RecomputeUnitRow(int row);
    void RecomputeVariantRow(int row);
    QString UnitsBText() const;

    // Variants.
    void ResetVariants();
    void FillVariants(const Json& rows, const QString& prNm);
    void BatchFill();
    void AddVariantRow();
    void VariantAnchor(int row, const QString& href);
    void LoadPropertyCategories(const Json& cats);
    QString PropertyNamesText() const;
    // The drop-down of a row's combination: an empty entry and every selectable combination
    // (the stored list merged in) that no other row holds.
    QStringList CombinationChoices(int row) const;
    void SetPropertyMode(bool on);
    void AdjustVariantHeight();
    void AdjustUnitsHeight();
    void JxChange();

    QString CID = QStringLiteral("0");
    bool edtCp = false;
    bool isSaveState = false;
    QStringList cmmPr_List;
    Json cmmPr_Jn = Json::array();
    QString LsPrList_S, LsPrName_S;

    QLabel* lbl1;
    QLabel* AHL_1;
    QLineEdit* AEDT_BH;
    QLineEdit* AEDT_MC;
    QLineEdit* AEDT_Py;
    QLineEdit* AEDT_QRcode;
    QLineEdit* AEDT_spec;
    QComboBox* ACB_Type;
    QComboBox* ACB_Depot;
    QComboBox* ACB_Brand;
    QListWidget* ACEDT_Tag;
    QLineEdit* AEDT_Node;
    QComboBox* ACB_UnitType;
    QComboBox* ACB_Units;
    QComboBox* ACB_rkmr;
    QComboBox* ACB_ckmr;
    QComboBox* ACB_JX;
    QLineEdit* AEDT_BZQ;
    QLineEdit* AEDT_YJ; // 天前预警 (c_reShel)
    QLineEdit* AEDT_dj;
    QLineEdit* AEDT_pf;
    QLineEdit* AEDT_vip;
    QLineEdit* AEDT_Low;
    QLineEdit* AEDT_np;
    QLineEdit* AEDT_opPrice;
    QCheckBox* ACHK_Pr;
    QListWidget* ACEDT_PrNm;
    QWidget* APNL_Sx;
    QWidget* APNL_Units;
    QuilloGrid* ASG_Units;
    QuilloGrid* ASG_Pr;
    QPushButton* btn2;
    QPushButton* btn7;
    QPushButton* AGB_Save;
    QPushButton* AGB_SaveNew;
    QPushButton* AGB_btn14;
    QPushButton* AGB_1;
    QToolButton* AMB_1;
    QToolButton* AMB_2;
    QToolButton* AMB_3;
    QToolButton* AMB_4;
    QToolButton* AMB_5;
    QToolButton* AMB_6;
    QToolButton* AMB_7;
    QTimer* tmr1;
    QLabel* lblDays;
    QLabel* lblWarn;
    platform::GridEditors* prEditors_ = nullptr;
    bool IsKey = false; // Enter in the units box: the next box entered drops its list once

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void BuildLayout();
    void Blink(const QString& text);
    void MarkDirty();
    int flashI = 0;
    bool dirty_ = false;
    bool loading_ = false;
};

} // namespace masterdata
