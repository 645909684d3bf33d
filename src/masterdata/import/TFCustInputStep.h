#pragma once
// The partner import wizard: choose the workbook, read the check report, review the
// categories and circles it brings, confirm and upload in one call.
#include "CustImportRules.h"

#include <QDialog>

#include <atomic>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

namespace masterdata {

class ImportStepBar;

class TFCustInputStep : public QDialog {
    Q_OBJECT
public:
    explicit TFCustInputStep(QWidget* parent = nullptr);

    ImportStepBar* AStepBar;
    QStackedWidget* APC_1; // cards 0..3
    QLineEdit* AEDT_File;
    QPushButton* ABT_Open;
    QPushButton* ABT_Down;    // the template download link
    QTextBrowser* AHL_Report; // card 1
    QTextBrowser* AHL_Review; // card 2
    QLabel* ALB_Confirm;      // card 3
    QLabel* ALB_State;        // status under the cards
    QProgressBar* APB_1;
    QPushButton* btn_Prev;
    QPushButton* btn_Next;
    QPushButton* btn_Cancel;

    // What the reading produced: qDataJson, qMess, qType, qCircles, qCNM and iErrNum.
    CustImportReader qRead;
    bool isClose = false; // true while the upload runs: closing is refused
    int Card() const;

    // The upload body built from the read partners.
    Json BuildPayload() const;
    // Refused while the upload runs; cancels a read in progress.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowCard(int card);
    void OpenClick();
    void NextClick();
    void PrevClick();
    bool ReadFile();
    void BuildReview();
    bool Upload();
    void SetState(const QString& text);
    bool reviewHasLines_ = false;
    bool reading_ = false;
    std::atomic_bool cancelRead_{false};
};

// Opens the wizard modally over owner; needs the right to add partners. True when an import
// reached the service.
bool ShowCustInputStepDlg(QWidget* owner);

} // namespace masterdata
