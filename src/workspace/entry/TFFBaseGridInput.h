#pragma once
// Base of the document entry screens: the document form with its line grid ASG_M and the whole
// line entry (editors, keyboard flow, adding, deleting, restoring and merging lines), commodity
// and partner entry (own type-ahead list, picker button, scan mode, serial and batch lines), the
// document state, the asynchronous document number, the sums and the line JSON.
#include "workspace/TFFBase.h"
#include "workspace/entry/EntryHooks.h"
#include "workspace/entry/LineGrid.h"

#include <QPoint>
#include <core/gateway/UHttpPost.h>
#include <memory>
#include <platform/grid/GridEditors.h>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;

namespace workspace {

using core::TInputState;
using core::TTipType;

class TFFBaseGridInput : public TFFBase {
    Q_OBJECT
public:
    explicit TFFBaseGridInput(QWidget* parent = nullptr);
    ~TFFBaseGridInput() override;

    // TFFBase slots.
    bool NewAndClear_() override;
    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void AShow() override;
    QString SetPAlg(const QString& htmlStr, const QString& aUserID) override;
    QString GetHtmlBtn(core::THtmlBtn btnType) override;
    void SetGridHeadCpt_N() override;

    // Slots of the document screens.
    virtual void CleaAll() = 0;
    virtual void setDh();
    virtual void TipEReturn(const QString& sVal) = 0;
    virtual void TipGReturn(const QString& sVal) = 0;
    virtual void SumRowJe() = 0;
    virtual void MoveNextCol(int ACol, int AFristEditCol);

    // Lines by field name.
    QString GetCells(const QString& tName, int iRow) const;
    void SetCells(const QString& tName, int iRow, const QString& value);
    int GetColIdx(const QString& fildNm) const;
    bool ISCellsEdit(const QString& tName, int iRow) const;
    int SetGridColShow(const QString& sColCpt, bool isShow);
    void SetAddComment(const QString& sColCpt, const QString& tipTxt, int aRow);
    void AddGridRow();
    void delGridRow(int aRow);
    void hfGridRow(int aRow);
    void ClearGridRows();
    // Writes one line a row of `rows` from the first line on (those `skip` names left out),
    // adding lines as they are needed and an empty one after them.
    void FillLines(const Json& rows, const std::function<void(int row, const Json& r)>& fill,
                   const std::function<bool(const Json& r)>& skip = {});
    // The cells a stored document's line fills alike: its links, model text, unit and note, the
    // commodity's flags and units, its serial, and the ids and old values a save compares;
    // `depotId` is the warehouse it was stored in.
    void FillStoredLineCells(int row, const Json& r, const QString& depotId);
    void ClearGrid();
    int mergeRows();
    void MoveNextKRow(int aRow);
    // Enter in a head box: the editor goes to the name cell of the first line without a name.
    void SetFocusToGrid();
    void SetCmmdtBtn(int aCol, int aRow);
    void HideCmmdeBtn();
    void AutoLastColWidth();
    void UpdateGridHideCol();

    // Commodity and partner entry.
    void ShowTipEditBox(QLineEdit* edit, TTipType tipType, int key, int selColValue);
    void ShowTipGridBox(QPoint gridRC, const QString& value, TTipType tipType, int selColValue);
    void closeTip();
    void ClearTipData(TTipType tipType);
    bool KeyToMove(int key);
    void selSupp(QLineEdit* edit);
    void selCust(QLineEdit* edit);
    bool GetIsQRCode() const;
    QString QRCodeToCmmdID(const QString& qrCode);
    bool TipDataToGrid(const QString& cid, const QString& custId, QComboBox* depotComBox);
    void readDepot(QComboBox* depotCB);
    void SetDepotList(const QString& depotStr);
    QString getDepotTxt(QComboBox* depotCB, const QString& defaultDepot) const;
    bool IsIMEI(const QString& cmmdtId, const QString& strIMEI, int notRow) const;
    void setIMEI(int aRow, int iType);
    void setShel(int aRow, int iType);
    // Binds the type-ahead list and the keyboard to a head partner edit.
    void BindPartnerEdit(QLineEdit* edit);

    // State, numbering, sums, line data.
    bool NewAndClear();
    void GetDh(const std::string& data, bool state);
    void SetInputState(TInputState aIState) { InputState = aIState; }
    void UpdateZtAndClear(QCheckBox* achk);
    // The direction switch is on for the normal direction (进货, 销售) and off for a return.
    static bool IsReturnSide(const QCheckBox* achk);
    void SetAuditing(bool isShow);
    // The audit state of a stored document's reply (SR_Auditing) on its audit button.
    void ShowStoredAudit(const Json& doc, QPushButton* auditButton, QCheckBox* achk);
    bool GetReadOnly() const { return qIsReadOnly; }
    void SumRowCol(int aRow);
    void SumAllCol();
    void SumGridCol();
    void SumCol(const QString& colName);
    void EndGridEdit();
    Json GetGridDataToJSON(int recode);
    void SetUser(QComboBox* accb);
    void SetACC(QComboBox* accb);
    void SetTipText(const QString& messTxt, bool isOk);
    void ANewClick();
    void IsIOStateChanged(QCheckBox* achk);
    void ShowLog();

    // Sends a number request through send; the reply reaches GetDh only while the screen is
    // alive and no other state or document was taken up since.
    void RequestNewNo(const std::function<bool(core::TSecondEvent)>& send);

    platform::GridEditors* Editors() const { return editors_; }
    // The line logic over ASG_M.
    LineGrid& Lines() const { return *lines_; }
    // The data line rows of ASG_M: from FirstDataRow to LastDataRow.
    int FirstLine() const;
    int LastLine() const;

    // Controls of the form.
    QWidget* APNL_tip13 = nullptr;
    QLabel* CAL_4 = nullptr;
    QLabel* lbl1 = nullptr;
    QToolButton* ATB_Left = nullptr;
    QWidget* APNL_tip14 = nullptr;
    QToolButton* ATB_Ls = nullptr;
    QToolButton* ATB_Log = nullptr;
    QToolButton* ATB_1 = nullptr;
    QMenu* APM_PL = nullptr;
    QWidget* APNL_1 = nullptr;
    QWidget* APNL_TopLeft = nullptr;
    QWidget* APNL_4 = nullptr;
    QWidget* APNL_BMain = nullptr;
    QWidget* APNL_Top = nullptr;
    QLineEdit* AEDT_DH = nullptr;
    QWidget* APNL_Grid = nullptr;
    QuilloGrid* ASG_M = nullptr;
    QCheckBox* ACHK_SM = nullptr;
    QToolButton* AMB_Cmmdt = nullptr;
    QToolButton* AMB_MRefresh = nullptr;
    QLabel* img_auditing = nullptr;
    QWidget* APNL_Bttm = nullptr;
    QWidget* APNL_BttmL1 = nullptr;
    QWidget* APNL_BttmL3 = nullptr;
    QPushButton* AGB_OkAndNew = nullptr;
    QPushButton* AGB_Ok = nullptr;
    QWidget* APNL_BttmL2 = nullptr;
    QWidget* APNL_Bttm2 = nullptr;
    QWidget* APNL_Tip = nullptr;
    QLabel* SHD_Tip = nullptr;
    QTableWidget* ASG_Tip = nullptr;
    QLabel* SHD_TipL = nullptr;
    QTimer* tmr1 = nullptr;

    // Fields.
    Json suppJonsData = Json::object();
    Json custJonsData = Json::object();
    Json cmmdtJonsData = Json::object();
    QPoint AGridRC{-1, -1};
    QLineEdit* AEdit = nullptr;
    bool IsEditOrGrid = false;
    int ASelColValue = 0;
    QString DepotList;
    TInputState InputState = core::isInsert;
    bool qIsReadOnly = false;
    int flashI = 0;
    QString qCID = QStringLiteral("0");
    QString qReCode;
    QString qOdresID, qOdresDH, qOdresReCode, qOdresDate;
    QString qTax;
    QString qTSID = QStringLiteral("0");
    bool qIsCopy = false;
    bool qIsIO = false;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;

private:
    void BuildForm();
    bool CanEditCell(int col, int row) const;
    platform::GridEditorChoice EditorType(int col, int row) const;
    QString EditText(int col, int row, const QString& cell) const;
    platform::GridCellStyle CellColor(int col, int row) const;
    bool GridKey(int col, int row, QKeyEvent* ev, platform::GridEditorKind kind);
    void OnEditDone(int col, int row);
    void OnEditChange(int col, int row, const QString& text);
    void OnCellChanging(int fromCol, int fromRow, int toCol, int toRow);
    void OnAnchor(int row, int col, const QString& href);
    void OnClickCell(int col, int row);
    void ApplyDirectionColours();
    Json& TipList(TTipType type);
    void FillTip(TTipType type, const QString& text);
    void PlaceTip(const QPoint& topLeft, int width);
    void TakeTip();
    int InsertCopyBelow(int srcRow, int after);
    QString FieldName(int col) const;

    // The type-ahead rows as the filter reads them, built once per loaded list.
    struct TipEntry {
        QString id, name, shown, code, upCode, upPy, upName, scanCode;
    };
    struct TipIndex {
        const void* source = nullptr;
        size_t size = 0;
        std::vector<TipEntry> rows;
    };
    const std::vector<TipEntry>& TipRows(TTipType type);
    TipIndex tipIndex_[3];

    platform::GridEditors* editors_ = nullptr;
    // Columns by field are cached at every rebuild of the head (painting asks per cell).
    std::unique_ptr<LineGrid> lines_;
    TTipType tipType_ = core::ttCmmdt;
    quint64 numberGeneration_ = 0;
    bool summing_ = false;
};

} // namespace workspace
