#pragma once
// Base of every screen shown in a tab page: the lifecycle the main window drives (create, re-open,
// show, enter, hide, close) and the toolbox every screen family shares: cells by field name, grid
// rebuild from the column layout, client-side paging with its pager texts, the note memo, save
// buttons, read-only panels, the print data (HFData) and the saved column widths.
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <platform/QuilloGrid.h>

#include <QFrame>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

namespace workspace {

using Json = nlohmann::ordered_json;
using platform::QuilloGrid;

struct TGridPageR {
    int BeginRow = 0;
    int EndRow = 0;
};
using TColArr = std::vector<int>;
enum THTMLColor { tcRed, tcGreen, tcBlue };

class TFFBase : public QFrame {
    Q_OBJECT
public:
    explicit TFFBase(QWidget* parent = nullptr);
    ~TFFBase() override;

    // Lifecycle. The first nine slots are left to the screen families; here they do nothing.
    virtual bool NewAndClear_() { return false; }
    virtual void ACreate(const QString& sJson) {}
    virtual void AReadData(const QString& sJson) {}
    virtual bool AClose() { return true; }
    virtual void AShow() {}
    virtual QString SetPAlg(const QString& htmlStr, const QString& aUserID) { return htmlStr; }
    virtual QString GetHtmlBtn(core::THtmlBtn btnType) { return {}; }
    virtual QString SetFontColor(const QString& htmlStr, THTMLColor color) { return htmlStr; }
    virtual void SetGridHeadCpt_N() {}
    virtual void AEnter();
    virtual void AHide() {}

    // The screen's class name without namespace, the first part of its layout keys.
    QString ClassName() const;

    // Cells by field name (the screen's one column layout).
    int GetColIdxB(QuilloGrid* grid, const QString& fildNm) const;
    QString GetCellsB(QuilloGrid* grid, const QString& tName, int iRow) const;
    void SetCellsB(QuilloGrid* grid, const QString& tName, int iRow, const QString& value);
    bool ISCellsEditB(QuilloGrid* grid, const QString& tName, int iRow) const;
    TColArr GetColsB(QuilloGrid* grid, const QString& colNameList) const;
    int SetColShow(QuilloGrid* grid, const QString& sColCpt, bool isShow);

    // Grid layout.
    void ClearGridB(QuilloGrid* grid, Json& adataColH, Json& adataColHIdx, int sumTextCol);
    void RecoveryGrid(QuilloGrid* grid);
    void SetGridEmptyState_(QuilloGrid* grid, const QString& emptyStr);
    bool CheckGridIsData(QuilloGrid* grid) const;
    void SetFocusToGridBase(QuilloGrid* grid, QChar& key, int fCol);
    QString ReadColW_B(QuilloGrid* grid) const;
    void WriteColW_NB();
    QString GetColWidthStrB(QuilloGrid* grid, int sCol, int eCol, int tCol) const;

    // Paging.
    void GetGridPageNum(QuilloGrid* grid, int cPageRowNum);
    void SetGridPage(QuilloGrid* grid, int aPageIdx, int aRow);
    void SetPageIdxClick(QuilloGrid* grid, const QString& anchor);
    QString GetPageNumStr() const;
    QString GetPageStrList() const;
    int GetGridSizeToRowNum(QuilloGrid* grid) const;

    // Query-condition pairs: key = cpt, or the caption of the control's label when cpt is empty.
    core::TJOSNRec GetPrmTJT(QLineEdit* edit, const QString& cpt = {}) const;
    core::TJOSNRec GetPrmTJT(QComboBox* combo, const QString& cpt = {}) const;
    core::TJOSNRec GetPrmTJT(QDateEdit* date, const QString& cpt = {}) const;
    core::TJOSNRec GetPrmTJT(QPlainTextEdit* memo, const QString& cpt) const;

    // Note memo with its placeholder.
    static QString MemoPlaceholder();
    void SetModeEmptyText(QPlainTextEdit* memo);
    void SetNodeTxt(QPlainTextEdit* memo, const QString& str);
    QString GetNodeTxt(QPlainTextEdit* memo) const;
    void SetMemoSize(QPlainTextEdit* memo);
    void MMOEnter(QPlainTextEdit* memo);
    void MMOExit(QPlainTextEdit* memo);
    // Binds the enter and exit handlers to a memo.
    void BindMemo(QPlainTextEdit* memo);

    // Save buttons: busy while a save runs.
    QString SaveBtn(QAbstractButton* bt);
    void HfSaveBtn(QAbstractButton* bt, const QString& cpt);

    // Edit state.
    void SetAuditingState_(QWidget* panel, bool isReadOnly);
    bool checkUserEditIt(const QString& itUserID) const;
    bool IsNull(const Json& checkSO, bool isMsg);

    // Inputs and focus.
    static void SetFocusTo(QWidget* control);
    void setCommboxValueOn(QComboBox* combo, const QString& value);
    void setSelData(QDateEdit* sDate, QDateEdit* eDate = nullptr);
    void SetInputMinDate();
    void MoveNextKeyPressBase(QWidget* sender, QChar key);
    // Binds OnComboBoxEnter / OnComboBoxKeyDown / MoveNextKeyPressBase to an input.
    void BindInput(QWidget* input);

    // Help: the local help text of a screen (by its title), shown in the help dialog.
    void ReadHelp(const QString& modelName);

    // Print data (HFData).
    Json& PrmHFData();
    void AddFileToPrint(const QString& aFileName, const QString& aCaption);
    void AddGridRowToPrint(int aBeginRow, int aEndRow, int checkCol);
    void AddPrm(const QString& aName, double aValue);
    void AddPrm(const QString& aName, const Json& aValue);
    void AddPrm(const QString& aName, const QString& aValue);
    void AddPrm(const QString& aName, const char* aValue);
    void AddPrm(const QString& aName, bool aValue);

    // Fields the main window and the families read.
    int qPageNum = 0;
    int qGridRowCount = 0;
    int qMaxRow = 0;
    std::vector<TGridPageR> qPageSERow;
    int qPageIdx = 0;
    int LeftMenuImgIdx = 0;
    bool qIsNowShow = false;
    bool qIsKeyMoveMy = false;
    Json qPrmHFData;
    Json dataCol_H;
    Json dataCol_H_Idx;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
};

} // namespace workspace
