#pragma once
// The commodity import wizard: choose a workbook, read the check report, set the factors of new
// unit sets, place new categories, review the other new items, then upload the whole workbook in
// one call.
#include "CmmdtImportRules.h"

#include <QDialog>
#include <QTreeWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QVBoxLayout;

namespace platform::workbook {
class Workbook;
}

namespace masterdata {

class ImportStepBar;
class TFBaseStepUnit;
class TFBaseStep;

// The category tree of the category page: only this import's categories may be dragged.
class ImportTypeTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ImportTypeTree(TFBaseStep* wizard, QWidget* parent = nullptr);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    TFBaseStep* wizard_;
};

class TFBaseStep : public QDialog {
    Q_OBJECT
public:
    explicit TFBaseStep(QWidget* parent = nullptr);
    ~TFBaseStep() override;

    static QString MarkText(); // the red mark of a category of this import

    // The reading and its lists (qDataJson, qMess, qType, qBrands, qTags, qCmmPR, qDepot,
    // qUnits, qCmmNM, iErrNum).
    CmmdtImportReader qRead;
    QStringList qOldUnitsList;   // existing multi-unit sets
    QSet<QString> qOldDepotList; // existing warehouse names, locked ones included
    QTreeWidgetItem* qTreeDragItem = nullptr;
    bool isClose = false;
    Json tmArr;
    bool skipped[6] = {false, false, false, false, false, false};

    // Controls.
    ImportStepBar* AStepBar;
    QStackedWidget* APG_1;
    QLineEdit* AEDT_File;
    QPushButton* btn_Sel;
    QLabel* AHL_Down;
    QTextBrowser* AHTML_Mess;
    QLabel* AHL_UnitHead;
    QWidget* AFP_Units;
    ImportTypeTree* ATV_Type;
    QTextBrowser* AHTML_Box[4]; // warehouses, brands, tags, properties
    QLabel* AHL_Confirm;
    QLabel* ALB_State;
    QProgressBar* APB_1;
    QPushButton* btn_Prev;
    QPushButton* btn_Next;
    QPushButton* btn_Cancel;

    int Page() const;
    void ShowPage(int page);
    void GoNext();
    void GoPrev();

    // The reference lists (on show).
    void LoadReferenceLists();
    // Page 0: reads the chosen workbook; false (stays) on a wrong or unreadable file.
    bool ReadFile();
    QString ReportHtml() const;
    // Downloads the template to exactly this path (asks before replacing a file).
    bool DownloadTemplateTo(const QString& path);

    // The page builders; false when the page has nothing to show (it is then skipped).
    bool BuildUnitPage();
    bool BuildTypePage();
    bool BuildOtherPage();
    QList<TFBaseStepUnit*> UnitRows() const;

    // Category placement.
    static QString NodeName(const QTreeWidgetItem* node);
    static bool IsImportNode(const QTreeWidgetItem* node);
    // Whether the dragged node may become the target's child.
    static bool CanDropCategory(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target);
    // Makes dragged the target's last child (with its subtree); false when refused.
    bool MoveCategory(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // The CategoryPath of a node's parent ("" under the root) and the node's typeLvl.
    static QString ParentPath(const QTreeWidgetItem* node);
    static int TypeLevel(const QTreeWidgetItem* node);
    QTreeWidgetItem* RootNode() const;

    // The upload (the text is written by qRead.PayloadText()).
    bool Upload();
    // Parts of a large upload stay within this many bytes of rows (the service's body limit is
    // larger, about twice the text once encoded); tests make it small.
    size_t UploadPartBytes = 1500 * 1024;
    // How long and how often the wizard asks what became of an import whose answer was lost.
    int ImportWaitMs = 10 * 60 * 1000;
    int ImportPollMs = 1000;
    // After the last part's answer was lost: asks the service what became of the import until
    // it is stored, refused or the wait runs out; true only when it was stored.
    bool AwaitImport(const std::string& importId);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

public slots:
    void reject() override;

private:
    void EnterPage(int page);
    void SetStep(int step);
    void SetState(const QString& text);
    bool UploadParts(const std::vector<std::string>& parts, const std::string& importId);
    void SyncTypesFromTree();
    void SetButtonsEnabled(bool on);
    bool shown_ = false;
};

// Needs 10013 J2 or J3; one wizard at a time. True when the import succeeded.
bool ShowBaseStepDlg(QWidget* owner, const Json& colHead);

} // namespace masterdata
