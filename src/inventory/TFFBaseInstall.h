/*
 * Declares a form that runs two grids through one set of line methods: many of them take the grid
 * as an argument, and IsOutgoing works out from qIsIO which role that grid has. Each grid has its
 * own editors and its own line logic, while InputState, qIsReadOnly and qCID belong to the whole
 * document. Saving is declared in layers: GetSaveRowData gives one line, GridDataToJsonstr the
 * rows with their summary and depots, BuildPayload the full payload and SaveData the save.
 */
#pragma once
// The assembly and dismantling document: one item line in the head grid ASG_Top, its parts in
// ASG_M. The outgoing grid (parts of an assembly, the item of a dismantling) picks serials and
// batches from stock; the incoming one enters new ones. The service costs every line.
#include <core/util/TMenuType.h>
#include <workspace/TFFBase.h>
#include <workspace/entry/LineGrid.h>

#include <memory>

// Only pointers to these types appear below, so a declaration is enough here. A source file that
// calls into one of the controls has to include its Qt header itself.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace core {
class TFFTipBox;
}
namespace platform {
class GridEditors;
}

namespace inventory {

using workspace::Json;

class TFFBaseInstall : public workspace::TFFBase {
    Q_OBJECT
public:
    TFFBaseInstall(QWidget* parent, bool isIO);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    void AShow() override;
    QString SetPAlg(const QString& htmlStr, const QString& aUserID) override;
    QString GetHtmlBtn(core::THtmlBtn btnType) override;

    // Cells by field name in either grid.
    QString Cell(platform::QuilloGrid* grid, const QString& field, int row) const;
    void SetCell(platform::QuilloGrid* grid, const QString& field, int row, const QString& value);
    // The part lines: rows 1 to RowCount - 2 of ASG_M.
    int LastPartLine() const;
    // The line logic over either grid.
    workspace::LineGrid& LinesOf(platform::QuilloGrid* grid) const;

    // Lines.
    bool TipPGReturn(const QString& id);
    bool TipSGReturn(const QString& id);
    bool TipDataToGrid(platform::QuilloGrid* grid, const QString& id);
    bool IsCmmdIDFromGrid(platform::QuilloGrid* grid, const QString& id, int skipRow);
    QString QRCodeToCmmdID(const QString& code);
    void AddGridRow();
    void delGridRow(int row);
    void hfGridRow(int row);
    void setIMEI(platform::QuilloGrid* grid, int line, int kind);
    void setShel(platform::QuilloGrid* grid, int line, int kind);
    void SumParts();
    void UpdateGridHideCol(platform::QuilloGrid* grid);

    // Storage.
    void readData();
    void readDataTo(const QString& text);
    Json GetSaveRowData(platform::QuilloGrid* grid, int line, double fee) const;
    // The results come back through summary, depots and rows, apart from the returned flag, so a
    // caller has to test the flag before it uses them.
    bool GridDataToJsonstr(QString& summary, QString& depots, bool isAdtg, Json& rows);
    // The payload SaveData would send now; false when the checks stop the save.
    bool BuildPayload(bool isAdtg, Json& payload);
    // Both flags are plain bool, so swapped arguments still compile. isAdtg is the one that
    // BuildPayload and GridDataToJsonstr take as well.
    bool SaveData(bool isNew, bool isAdtg);
    void UnAudit();
    void setDh();
    void CleaAll();
    void NewDocument(bool ask);
    void UpdateZtAndClear();
    void SetAuditing(bool isShow);

    // Templates and printing.
    bool BuildTemplateRows(QString& rows);
    void SaveAsTemplate();
    void LoadTemplate();
    void LoadTemplateRows(const QString& text);
    void PrintDoc(bool preview);

    // Controls.
    QLabel* CAL_4 = nullptr;
    // Like the other controls here, this is a raw pointer that starts as null, so code that can
    // run before the form is built must not use it untested.
    QLabel* lbl1 = nullptr;
    QToolButton* ATB_Left = nullptr;
    QToolButton* ATB_Ls = nullptr;
    QToolButton* ATB_Log = nullptr;
    QToolButton* ATB_1 = nullptr;
    QToolButton* ATB_2 = nullptr;
    QToolButton* ATB_3 = nullptr;
    QToolButton* ATB_btn3 = nullptr;
    QWidget* APNL_BMain = nullptr;
    QLineEdit* AEDT_DH = nullptr;
    QDateEdit* ADT_Yd = nullptr;
    QComboBox* ACB_User = nullptr;
    platform::QuilloGrid* ASG_Top = nullptr;
    QCheckBox* ACHK_Top = nullptr;
    QToolButton* AMB_Top = nullptr;
    QComboBox* ACB_Depot = nullptr;
    platform::QuilloGrid* ASG_M = nullptr;
    QCheckBox* ACHK_SM = nullptr;
    QToolButton* AMB_Cmmdt = nullptr;
    QLabel* img_auditing = nullptr;
    QLineEdit* AEDT_Fre = nullptr;
    QComboBox* ACB_Frend = nullptr;
    QToolButton* AMB_2 = nullptr;
    QComboBox* ACB_JSFS = nullptr;
    QToolButton* AMB_1 = nullptr;
    QPlainTextEdit* MMO_1 = nullptr;
    QPushButton* AGB_OkAndNew = nullptr;
    QPushButton* AGB_Ok = nullptr;
    QWidget* APNL_BttmL2 = nullptr;
    QPushButton* AGB_Auditing = nullptr;
    QLabel* AHL_ShowMess = nullptr;
    QTimer* tmr2 = nullptr;

    // Fields.
    QString qCID = QStringLiteral("0");
    bool qIsCopy = false;
    // Turns the roles of the grids round: true makes ASG_M the outgoing grid, false makes it
    // ASG_Top.
    bool qIsIO = true;
    core::TInputState InputState = core::isInsert;
    bool qIsReadOnly = false;
    bool isSys = false;
    Json cmmdtJonsData = Json::object();
    int flashI = 0;
    // These four start as JSON null, unlike cmmdtJonsData, which is an object from the start.
    Json dataCol_H_Top, dataCol_H_Bottom, dataCol_H_Idx_Top, dataCol_H_Idx_Bottom;

protected:
    // Qt calls this just for objects on which the form was installed as a filter. Returning true
    // swallows the event before the object sees it.
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;

private:
    void BuildForm();
    void SetFrend();
    void SetGridColCpation();
    void SetGridHeadCpt_N(platform::QuilloGrid* grid);
    void BindGrid(platform::QuilloGrid* grid, platform::GridEditors* editors);
    // With qIsIO true, ASG_M gives true == true and is outgoing, while ASG_Top gives false == true
    // and is not. With qIsIO false, ASG_Top gives false == false and becomes the outgoing one. A
    // pointer that is not ASG_M, even null, is judged as if it were the head grid.
    bool IsOutgoing(platform::QuilloGrid* grid) const { return (grid == ASG_M) == qIsIO; }
    bool CanEdit(platform::QuilloGrid* grid, int col, int row) const;
    void OnEditDone(platform::QuilloGrid* grid, int col, int row);
    void OnAnchor(platform::QuilloGrid* grid, int row, const QString& href);
    bool GridKey(platform::QuilloGrid* grid, int col, int row, QKeyEvent* ev);
    void ChooseCommodity(platform::QuilloGrid* grid, const QString& id);
    void MoveNextCol(platform::QuilloGrid* grid, int col, int firstCol);
    void SetCmmdtBtn(platform::QuilloGrid* grid, int col, int row);
    void ClearLine(platform::QuilloGrid* grid, int row);
    void readRowData(platform::QuilloGrid* grid, const Json& e, int line);
    void ShowTip(const QString& text, bool ok);
    void PlaceAuditStamp();
    int NameCol() const;
    QString FieldOf(int col) const;
    static QString kOperation();
    QString ScanKey(int grid) const;

    platform::GridEditors* topEditors_ = nullptr;
    platform::GridEditors* partEditors_ = nullptr;
    // The form owns both objects and destroys them with itself, so a reference to one of them must
    // not outlive the form.
    std::unique_ptr<workspace::LineGrid> topLines_, partLines_;
    core::TFFTipBox* qTipBox = nullptr;
    quint64 numberGeneration_ = 0;
};

} // namespace inventory
