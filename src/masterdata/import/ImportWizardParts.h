#pragma once
// Pieces both import wizards share: the four-step indicator, the check report, and the file
// choices (replaceable, so tests answer them without a native dialog).
#include "CmmdtImportRules.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
#include <vector>

namespace masterdata {

// "选择文件", "验证文件", "辅助信息检查", "待完成": the current step is highlighted, the
// steps before it marked done.
class ImportStepBar : public QWidget {
    Q_OBJECT
public:
    explicit ImportStepBar(QWidget* parent = nullptr);
    void SetStep(int step);
    int Step() const { return step_; }

private:
    QLabel* labels_[4];
    int step_ = 0;
};

// The file row: the path box "AEDT_File" and the choose button "选择文件" named `chooseName`.
QHBoxLayout* ImportFileRow(QWidget* parent, const QString& chooseName, QLineEdit*& edit,
                           QPushButton*& choose);
// "上一步", "下一步", "取消" at the right.
QHBoxLayout* ImportStepButtons(QWidget* parent, QPushButton*& prev, QPushButton*& next,
                               QPushButton*& cancel);

// The texts of the report's closing lines that name what is imported.
struct ImportReportEnding {
    QString noRows;     // shown in red with "err" when nothing was accepted
    QString ignoreLine; // first indented line after the error count
    QString retryLine;  // second indented line
};

// The check report as HTML: one line per message (picture by type, table name, the Excel row,
// the text), then the closing line.
QString ImportReportHtml(const std::vector<ImportMessage>& messages, int acceptedRows, int errors,
                         const ImportReportEnding& ending);
// An <img> of a picture of the client's set, for report and review lines.
QString ImportPictureHtml(const QString& name);

// File choices of the wizards. open: the workbook to read; save: where the template goes
// (an existing file is not confirmed by the dialog: the wizard asks itself).
using ImportFileAsk = std::function<QString(QWidget* owner, bool save, const QString& caption,
                                            const QString& proposed, const QString& filter)>;
void SetImportFileAskHandler(ImportFileAsk handler); // empty: the Qt file dialogs
QString AskImportFile(QWidget* owner, bool save, const QString& caption, const QString& proposed,
                      const QString& filter);

// Downloads a template of the service's data folder to exactly the chosen path, after the
// overwrite question for an existing file. False when nothing was stored.
bool DownloadImportTemplate(QWidget* owner, const QString& serviceName, const QString& proposed);
// The same to a path already chosen.
bool DownloadImportTemplateTo(QWidget* owner, const QString& serviceName, const QString& path);

} // namespace masterdata
