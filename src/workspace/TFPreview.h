#pragma once
// The print preview (caption "打印预览"): one report loaded from its template and filled from the
// print data (HFData) and the grid, shown on Qt's print preview widget with our own toolbar.
#include <core/util/UColumnDef.h>
#include <platform/QuilloGrid.h>
#include <platform/report/Report.h>

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QLineEdit;
class QPrinter;
class QPrintPreviewWidget;
class QToolButton;

namespace workspace {

using Json = nlohmann::ordered_json;

class TFPreview : public QDialog {
    Q_OBJECT
public:
    explicit TFPreview(QWidget* owner);
    ~TFPreview() override;

    // Keeps the grid, the column layout and the print data, and loads the template (the generic
    // one with generated columns when the Report folder has none of that name).
    void SetPring(platform::QuilloGrid* grid, const Json& colHeadData, const Json& hfData);
    // Prints at once, through the printer dialog.
    void print();

    // Runs the report once: parameters, then records (the engine's initialize and fetch steps).
    void StartReport();
    platform::report::Report& GridppReport1() { return report_; }
    bool IsSys() const { return qIsSys; }
    double FooterBaseHeight() const { return qRFH1; }

    // The viewer's state as the toolbar shows it: 2 single page, 3 several pages.
    int ViewMode() const { return viewMode_; }
    int ZoomPercent() const;
    int CurPageNo() const;
    int PageCount() const;
    int ColPages() const { return colPages_; }
    int RowPages() const { return rowPages_; }

    // Replaceable dialogs (tests): the printer dialog (true to print) and the save-file dialog
    // (returns the chosen path, "" when cancelled).
    using PrintDialogHandler = std::function<bool(QWidget* owner, QPrinter* printer)>;
    using SaveFileHandler = std::function<QString(QWidget* owner, const QString& caption,
                                                  const QString& fileName, const QString& filter)>;
    static void SetPrintDialogHandler(PrintDialogHandler handler);
    static void SetSaveFileHandler(SaveFileHandler handler);

    // Toolbar actions.
    void PrintClick();
    void PageSetupClick();
    void ZoomInClick();
    void ZoomOutClick();
    void FitHeightClick();
    void FitWidthClick();
    void SinglePageClick();
    void MultiPageClick();
    void PriorPageClick();
    void NextPageClick();
    void SaveClick();
    void ExportClick();

    QPrintPreviewWidget* GRPrintViewer1 = nullptr;
    QLineEdit* AEDT_ZoomPercentEdit = nullptr;
    QLineEdit* AEDT_ColsPageEdit = nullptr;
    QLineEdit* AEDT_RowsPageEdit = nullptr;
    QLineEdit* AEDT_CurPageNoEdit = nullptr;

    // The generic template built into the client, used when the program folder has no TempH.dll.
    static QByteArray BuiltInGenericTemplate();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void GridppReport1Initialize();
    void GridppReport1FetchRecord();
    void GenerateColumns();
    void SetParam(const QString& name, const QString& value);
    void FillGenericParameters();
    void GRPrintViewer1StatusChange();
    void ApplyEdit(QLineEdit* edit);
    // A chosen path for a saved document; refuses the Report folder.
    bool IsAllowedSavePath(const QString& path);

    QPointer<platform::QuilloGrid> qAASG;
    Json qColHeadData;
    Json qHFData;
    bool qIsSys = false;
    double qRFH1 = 0;
    bool started_ = false;
    bool viewerStarted_ = false;
    int viewMode_ = 2;
    int colPages_ = 2;
    int rowPages_ = 1;
    platform::report::Report report_;
    std::unique_ptr<QPrinter> printer_;
    QToolButton* singleBtn_ = nullptr;
    QToolButton* multiBtn_ = nullptr;
    std::vector<QWidget*> zoomControls_;
};

} // namespace workspace
