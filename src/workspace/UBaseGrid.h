#pragma once
// The list frames. TFFListCore holds what the list and the tree list share: the title bar with
// the navigation toggle, the result grid ASG_Tp with its empty-list picture, the client pager
// with its page-size box and paging switch, and the layout keys kept across a close. TFFBaseGrid
// is the base of every list, query and report screen; TFFBaseGridTree that of the commodity list.
#include "TFFBase.h"

#include <core/dialogs/UFTipBox.h>
#include <core/util/UColumnDef.h>

#include <QDate>
#include <QHash>
#include <functional>
#include <memory>

#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace workspace {

// Draws the pictures the row-action links of every grid name ("add", "del", "edt", ...), once.
void RegisterRowActionPictures();

// A group title over consecutive columns in the first of two heading rows.
struct HeadGroup {
    QString title;
    QString firstField;
    QString lastField;
};

class TFFListCore : public TFFBase {
    Q_OBJECT
public:
    TFFListCore(QWidget* parent, const QString& gridPanelName, const QString& checkName,
                const QString& checkCaption);

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void AShow() override;

    // Paging: after every query. A page size below 1 is never used (clamped to 1).
    virtual void SetGridPageAll(int aPageIdx, int aRow);
    void ReadPageINI();
    void WriteColW();
    void CheckDataK();
    void SetLeftMenu();
    // The page size the box shows, at least 1.
    int PageSize() const;

    void ACB_RowNumChange();
    void AHL_PageRAnchorClick(const QString& anchor);
    void ACHK_FYStateChanged();
    void RefillPager();

    QWidget* APNL_tip13;
    QLabel* CAL_4;
    QLabel* lbl1;
    QToolButton* ATB_Left;
    QWidget* APNL_tip14;
    QPushButton* AGB_btn14;
    QWidget* APNL_1;
    QWidget* APNL_2;
    QWidget* APNL_4;   // filter bar of the screen
    QWidget* APNL_5;   // grid panel (APNL_R in the tree list)
    QLabel* APNL_5Cpt; // its caption, links handled by GridCaptionAnchorClick
    QuilloGrid* ASG_Tp;
    QLabel* img_K;
    QCheckBox* ACHK_1; // " 显示作废" (" 显示禁用商品" in the tree list)
    QCheckBox* ACHK_FY;
    QWidget* APNL_Bttm;
    QLabel* AHL_PageL;
    QLabel* AHL_PageSize; // "每页显示", left of the size box
    QLabel* AHL_PageR;
    QComboBox* ACB_RowNum;
    QHBoxLayout* FilterLayout() const { return filterLay_; }
    QHBoxLayout* ButtonLayout() const { return buttonLay_; }

protected:
    virtual void GridCaptionAnchorClick(const QString& href) {}
    void resizeEvent(QResizeEvent* e) override;
    void PlaceGridOverlays();
    bool pageAlwaysOffersFit_ = false;

private:
    QHBoxLayout* filterLay_;
    QHBoxLayout* buttonLay_;
};

// Data rows built compactly and handed to the grid in one step, as the long lists fill: cells are
// set by column or by field name (found as SetCells finds it) while a row is open. Later
// changes of single cells go through the grid as before.
class DataRowsBuilder {
public:
    DataRowsBuilder(int cols, std::function<int(const QString&)> colOf);
    // Closes the open row, if any, and opens one with every cell empty.
    void NewRow();
    void Set(int col, const QString& text);
    void Set(const QString& field, const QString& text);
    // A cell of the open row ("" for a field without a column).
    QString Get(const QString& field) const;
    int Col(const QString& field) const;
    // The rows, the open one closed.
    std::shared_ptr<const platform::GridRows> Finish();

private:
    std::function<int(const QString&)> colOf_;
    mutable QHash<QString, int> cols_;
    std::vector<QString> row_;
    bool open_ = false;
    std::shared_ptr<platform::GridRows> rows_;
};

class TFFBaseGrid : public TFFListCore {
    Q_OBJECT
public:
    explicit TFFBaseGrid(QWidget* parent = nullptr);
    ~TFFBaseGrid() override;

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    QString SetPAlg(const QString& htmlStr, const QString& aUserID) override;
    QString GetHtmlBtn(core::THtmlBtn btnType) override;
    QString SetFontColor(const QString& htmlStr, THTMLColor color) override;

    // Row actions of the links; the screens that draw the links answer them.
    virtual void delOneRow(int aRow) {}
    virtual void edtOneRow(int aRow) {}
    virtual void cpOneRow(int aRow) {}
    virtual void clockRow(int aRow) {}
    virtual void culckRow(int aRow) {}
    virtual void TipSuppReturn(const QString& sVal) {}
    virtual void TipCustReturn(const QString& sVal) {}
    virtual void TipCmmdtReturn(const QString& sVal) {}
    virtual void TipCustAllReturn(const QString& sVal) {}
    // An anchor of a cell that is none of the row actions (a document link).
    virtual void AnchorOther(int aRow, int aCol, const QString& href) {}

    // Layout and cells by field name.
    void GridHeadCpt_N(int headRow);
    // Two heading rows: each group's title spans its columns in the first row, every other
    // column's title spans both rows.
    void MergeHeadGroups(const std::vector<HeadGroup>& groups);
    void ClearGrid();
    // Shows every row, splits merged cells when asked, and leaves `rows` empty data rows (one
    // when none is asked for), ready to be filled.
    void ResetDataRows(int rows, bool splitCells = true);
    // A builder for the data rows of this grid's columns; ShowDataRows puts its rows in place
    // of the data rows (one empty row when it has none).
    DataRowsBuilder NewDataRows() const;
    void ShowDataRows(DataRowsBuilder& rows, bool splitCells = true);
    int GetFildColIdx(const QString& fildNm) const;
    QString GetCells(const QString& tName, int iRow) const;
    void SetCells(const QString& tName, int iRow, const QString& value);
    void SetColWidth(const QString& tName, int iWidth);
    void SetColHide(const QString& tName, bool isHide);
    QString GetColAlgStr(int aCol) const;

    // Sums and rows.
    void SetColSum(const QString& tName, int fromRow = -1, int toRow = -1, int sumRow = -1);
    void SetColSumS(const QString& tName, const QString& keyValue, const QString& keyCol);
    // Writes a sum computed elsewhere into the footer cell of a column.
    void SetSumCell(int col, double sum);
    void mergeRowS(const QString& keyTxtCol, const QString& mColTxtList,
                   const QString& notmColTxtList);
    void mergeRowI(int keyCol, const QString& mColList, const QString& notmColList);
    void delGridRow(int aRow, int aCol = 0, const QString& aColTxt = {});
    void delGridRows(int keyCol, const QString& keyValue, int aCol = 0,
                     const QString& aColTxt = {});
    void setStateTxt(const QString& cpt);
    void SetIniColW();
    QString ReadColW() const;

    // Filters.
    // Start and end of a date preset (menu Tag 0..7) on the given today; endSet false leaves
    // the end picker unticked.
    static void DatePresetRange(int tag, const QDate& today, QDate& start, bool& endSet,
                                QDate& end);
    // The today the presets count from.
    static QDate AccountToday();
    void setDateBetween(QAction* mt, QDateEdit* aDtS, QDateEdit* aDtE);
    void setDateBetween(int tag, QDateEdit* aDtS, QDateEdit* aDtE);
    void SelDateType(QAction* mt, QToolButton* tpBtn);
    // The eight preset items for a preset button; each calls setDateBetween on the pickers.
    void BindDatePresets(QToolButton* tpBtn, QDateEdit* aDtS, QDateEdit* aDtE);
    static QStringList DatePresetCaptions();
    void readDepot(QComboBox* depotCB, bool isK);
    void selCust(QLineEdit* sender);
    void CmmdeSelClick(QLineEdit* sender);
    // Type-ahead on a filter edit: by its name, customers, suppliers, all partners or goods.
    void BindFilterEdit(QLineEdit* edit);
    void SetInputState(core::TInputState aIState) { InputState = aIState; }

    // Double click on a cell: the quick view of the row's document.
    void DblClickCell(int aRow, int aCol);
    void ShowHelp();
    void PrintClick();
    void PrintViewClick();
    // The hint shown over an anchor of a row.
    static QString AnchorHintText(const QString& href);

    core::TFFTipBox* qTipBox = nullptr;
    core::TInputState InputState = core::isInsert;
    int qIDCol = 0;
    int qReCodeCol = 0;
    int qAReCode = 0;
    Json qQryWhere = Json::object();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

    // Filter bar pieces, made on the filter panel; the Add ones go on the bar in call order.
    QDateEdit* NewDateEdit(const char* name);
    QLabel* AddCaption(const QString& caption, QWidget* buddy);
    QLabel* AddField(const QString& caption, QWidget* field);
    QToolButton* NewToolButton(const char* name, const QString& text);
    // A type-ahead filter box; its Tag holds the id picked (0: none yet).
    QLineEdit* NewFilterEdit(const QString& name, const QString& placeholder);
    // NewFilterEdit under `caption`, bound to the type-ahead; typing forgets the id picked.
    QLineEdit* AddPickFilter(const QString& name, const QString& caption,
                             const QString& placeholder);
    // A menu of kinds (Tag 0, 1, ...) on a button that shows the one picked; the first at start.
    void BindKindMenu(QToolButton* btn, const QStringList& captions);
    // A print button whose menu (APM_PL) holds the preview.
    QToolButton* NewPrintButton(const char* name, const QString& caption, QWidget* parent);

private:
    void PrintList(bool preview);
    void AnchorClicked(int row, int col, const QString& href);
};

class TFFBaseGridTree : public TFFListCore {
    Q_OBJECT
public:
    explicit TFFBaseGridTree(QWidget* parent = nullptr);
    QString SetPAlg(const QString& htmlStr, const QString& aUserID) override;
    QString GetHtmlBtn(core::THtmlBtn btnType) override;
    void SetGridEmptyState(const QString& emptyStr) { SetGridEmptyState_(ASG_Tp, emptyStr); }
    virtual void ASG_TpClickCell(int aRow, int aCol) {}
    QCheckBox* ACHK_Chk() const { return ACHK_1; }
};

} // namespace workspace
