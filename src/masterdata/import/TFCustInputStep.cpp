/*
 * Imports business partners from a workbook in four cards: choose the file, read the check report,
 * look over the categories and circles, confirm. NextClick drives the way forward: ReadFile fills
 * qRead, the later cards show parts of it, and Upload sends all of it in one service call.
 * PrevClick keeps that reading until the user returns to the file card, where it is cleared. Two
 * flags govern closing: while a file is being read, closing cancels the read, and while the upload
 * runs, closing is refused.
 */
#include "TFCustInputStep.h"

#include "ImportWizardParts.h"
#include "core/cache/TSQLiteDB.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFShowDlg.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/SessionHost.h"
#include "core/util/UPublicFun.h"
#include "core/util/UTimerTask.h"
#include "platform/workbook/WorkbookTask.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace masterdata {

namespace {

using platform::workbook::ReadError;
using platform::workbook::WorkbookTask;

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size:14px;font-weight:bold;color:#1E5A96;"));
    return l;
}

// Loads the names once into a set, so that checking a row for a duplicate is a lookup in memory
// and not a query per row.
QSet<QString> CachedPartnerNames() {
    QSet<QString> names;
    core::TSQLiteDB db;
    for (const core::Json& r : db.getQry("SELECT CU_Name FROM t_customer"))
        if (r.is_object() && r.contains("CU_Name"))
            names.insert(QString::fromStdString(wire::ValueText(r["CU_Name"])));
    return names;
}

} // namespace

TFCustInputStep::TFCustInputStep(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFCustInputStep"));
    setWindowTitle(QStringLiteral("往来单位导入"));
    resize(720, 520);
    auto* lay = new QVBoxLayout(this);

    AStepBar = new ImportStepBar(this);
    lay->addWidget(AStepBar);

    APC_1 = new QStackedWidget(this);
    APC_1->setObjectName(QStringLiteral("APC_1"));
    lay->addWidget(APC_1, 1);

    // Card 0: the file.
    auto* c0 = new QWidget(APC_1);
    c0->setObjectName(QStringLiteral("card0"));
    auto* l0 = new QVBoxLayout(c0);
    l0->addWidget(Heading(QStringLiteral("选择文件"), c0));
    l0->addLayout(ImportFileRow(c0, QStringLiteral("ABT_Open"), AEDT_File, ABT_Open));
    ABT_Down = new QPushButton(QStringLiteral("往来单位模板（Excel表格）文件下载"), c0);
    ABT_Down->setObjectName(QStringLiteral("ABT_Down"));
    ABT_Down->setFlat(true);
    ABT_Down->setCursor(Qt::PointingHandCursor);
    ABT_Down->setStyleSheet(
        QStringLiteral("QPushButton{color:#0066CC;text-decoration:underline;border:none;"
                       "text-align:left;}"));
    l0->addWidget(ABT_Down, 0, Qt::AlignLeft);
    l0->addStretch(1);
    APC_1->addWidget(c0);

    // Card 1: the check report.
    auto* c1 = new QWidget(APC_1);
    c1->setObjectName(QStringLiteral("card1"));
    auto* l1 = new QVBoxLayout(c1);
    l1->addWidget(Heading(QStringLiteral("检查文件"), c1));
    AHL_Report = new QTextBrowser(c1);
    AHL_Report->setObjectName(QStringLiteral("AHL_Report"));
    l1->addWidget(AHL_Report, 1);
    APC_1->addWidget(c1);

    // Card 2: the categories and circles that come with the import.
    auto* c2 = new QWidget(APC_1);
    c2->setObjectName(QStringLiteral("card2"));
    auto* l2 = new QVBoxLayout(c2);
    l2->addWidget(Heading(QStringLiteral("辅助信息检查"), c2));
    AHL_Review = new QTextBrowser(c2);
    AHL_Review->setObjectName(QStringLiteral("AHL_Review"));
    l2->addWidget(AHL_Review, 1);
    APC_1->addWidget(c2);

    // Card 3: confirm.
    auto* c3 = new QWidget(APC_1);
    c3->setObjectName(QStringLiteral("card3"));
    auto* l3 = new QVBoxLayout(c3);
    l3->addWidget(Heading(QStringLiteral("确认导入"), c3));
    ALB_Confirm = new QLabel(QStringLiteral("现在点击「下一步」按钮，开始导入数据..."), c3);
    ALB_Confirm->setObjectName(QStringLiteral("ALB_Confirm"));
    l3->addWidget(ALB_Confirm);
    l3->addStretch(1);
    APC_1->addWidget(c3);

    auto* stateRow = new QHBoxLayout;
    ALB_State = new QLabel(this);
    ALB_State->setObjectName(QStringLiteral("ALB_State"));
    APB_1 = new QProgressBar(this);
    APB_1->setObjectName(QStringLiteral("APB_1"));
    APB_1->setRange(0, 100);
    APB_1->setMaximumWidth(220);
    APB_1->hide();
    stateRow->addWidget(ALB_State, 1);
    stateRow->addWidget(APB_1);
    lay->addLayout(stateRow);

    lay->addLayout(ImportStepButtons(this, btn_Prev, btn_Next, btn_Cancel));
    btn_Next->setDefault(true);

    connect(ABT_Open, &QPushButton::clicked, this, &TFCustInputStep::OpenClick);
    connect(ABT_Down, &QPushButton::clicked, this, [this] {
        DownloadImportTemplate(this, QStringLiteral("custtempl.xls"),
                               QStringLiteral("Quillo往来单位导入模板.xls"));
    });
    connect(btn_Next, &QPushButton::clicked, this, &TFCustInputStep::NextClick);
    connect(btn_Prev, &QPushButton::clicked, this, &TFCustInputStep::PrevClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &TFCustInputStep::reject);

    // Comes after all controls exist, since ShowCard touches the step bar, the Back button and the
    // state label.
    ShowCard(0);
    // The cache is brought up to date once the creation has returned, so that the duplicate
    // names are checked against the service's partners.
    core::StartTimerTask(std::nullopt, false, nullptr,
                         [](core::Json&) { core::SyncTables(QStringLiteral("all")); });
}

int TFCustInputStep::Card() const {
    return APC_1->currentIndex();
}

// Every change of card goes through here, which keeps the stack, the step bar and the Back button
// in line and clears the previous card's state text.
void TFCustInputStep::ShowCard(int card) {
    APC_1->setCurrentIndex(card);
    AStepBar->SetStep(card);
    btn_Prev->setEnabled(card > 0);
    SetState({});
}

void TFCustInputStep::SetState(const QString& text) {
    ALB_State->setText(text);
}

void TFCustInputStep::OpenClick() {
    const QString path = AskImportFile(this, false, QStringLiteral("选择文件"), AEDT_File->text(),
                                       QStringLiteral("商品信息表格(Excel) (*.xls *.xlsx)"));
    if (!path.isEmpty())
        AEDT_File->setText(path);
}

bool TFCustInputStep::ReadFile() {
    const QString path = AEDT_File->text().trimmed();
    if (path.isEmpty()) {
        core::ShowInfoMess(this, QStringLiteral("请先选择文件！"));
        return false;
    }
    SetState(QStringLiteral("正在打开文件，请稍后.."));
    APB_1->setValue(0);
    APB_1->show();
    ReadError error = ReadError::None;
    QString message;
    // The window keeps painting while the worker reads; "取消" stops the read.
    for (QPushButton* b : {btn_Next, btn_Prev, ABT_Open, ABT_Down})
        b->setEnabled(false);
    // Reset for each read, because reject() may have left it set during an earlier one and the new
    // read would then be cancelled too.
    cancelRead_ = false;
    reading_ = true;
    const auto book = WorkbookTask::ReadWaiting(
        path, &error, &message, [this](int percent) { APB_1->setValue(percent); }, &cancelRead_);
    reading_ = false;
    // Back is left out on purpose: reading starts on card 0, where it is disabled anyway, and
    // ShowCard(1) enables it after a successful read.
    for (QPushButton* b : {btn_Next, ABT_Open, ABT_Down})
        b->setEnabled(true);
    if (!book) {
        APB_1->hide();
        SetState({});
        // A cancelled read ends silently, since the user asked for it by closing the window; other
        // failures show the reader's message or, if that is empty, the general one.
        if (error != ReadError::Cancelled)
            core::ShowInfoMess(this, message.isEmpty()
                                         ? QStringLiteral("请不要更改模板格式，导入文件出错！")
                                         : message);
        return false;
    }
    if (!CustImportReader::IsTemplate(*book)) {
        APB_1->hide();
        SetState({});
        core::ShowInfoMess(this, QStringLiteral("请不要更改模板格式，导入文件出错！"));
        return false;
    }
    const QSet<QString> cached = CachedPartnerNames();
    // The function refers to the local set instead of copying it, so it must not outlive this
    // method; it is dropped right after Read().
    qRead.nameExists = [&cached](const QString& n) { return cached.contains(n); };
    qRead.accountStart = core::TextToDate(
        QString::fromStdString(core::SessionHost().GetUserDataStr("M", "OR_Date")));
    // The "no date" marker becomes a null QDate, so the reader is not handed the marker as if it
    // were a real start date.
    if (qRead.accountStart == core::NoDate())
        qRead.accountStart = QDate();
    // No sheet has the number -1, so the first callback already counts as a change of sheet and
    // sets the bar's range and the state text.
    int shownSheet = -1;
    qRead.Read(*book, [&](int sheet, int row, int last) {
        if (sheet != shownSheet) {
            shownSheet = sheet;
            // At least 1, because a QProgressBar whose range is 0 to 0 turns into a busy indicator
            // with no progress.
            APB_1->setRange(0, qMax(1, last));
            SetState(QStringLiteral("正在准备导入") + CustImportReader::TableName(sheet) +
                     QStringLiteral("数据..."));
            // User input is held back because the buttons are enabled again by now; a click on
            // Next handled here would start ReadFile a second time inside this one.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        APB_1->setValue(row);
        // Repaint now and then; every row would cost more than the reading.
        if (row % 20 == 0) {
            // Row numbers count from 0, hence the + 1: row 40 with a last row of 199 is shown as
            // row 41 of 200.
            SetState(CustImportReader::TableName(sheet) + QStringLiteral(" 共") +
                     QString::number(last + 1) + QStringLiteral("行，正在读取第") +
                     QString::number(row + 1) + QStringLiteral("行"));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
    qRead.nameExists = nullptr;
    qRead.AddSummaries();
    AHL_Report->setHtml(ImportReportHtml(
        qRead.qMess, qRead.AcceptedRows(), qRead.iErrNum,
        {QStringLiteral("没有可导入的往来单位数据，不能继续操作！"),
         QStringLiteral("您可以忽略放弃这几条往来单位数据的导入，直接点击下一步"),
         QStringLiteral("也可以暂时放弃本操作，重新修改后再进行导入往来单位操作！")}));
    // Back to percent, which is what the callback of the next file read delivers; the loop above
    // had set the range to a sheet's row count.
    APB_1->setRange(0, 100);
    APB_1->hide();
    return true;
}

// A block with no entries gets no heading. If both lists are empty, reviewHasLines_ stays false
// and NextClick and PrevClick pass over this card. Names are escaped because they come from the
// workbook and would otherwise be taken as markup.
void TFCustInputStep::BuildReview() {
    QString html = QStringLiteral("<html><body>");
    auto block = [&html](const QString& title, const QStringList& items) {
        if (items.isEmpty())
            return;
        html += QStringLiteral("<p style=\"margin:4px 0\">") +
                ImportPictureHtml(QStringLiteral("LB")) + title + QStringLiteral("</p>");
        for (const QString& i : items)
            html += QStringLiteral("<p style=\"margin:2px 0 2px 24px\">") + i.toHtmlEscaped() +
                    QStringLiteral("</p>");
    };
    block(QStringLiteral("往来单位类别："), qRead.qType);
    block(QStringLiteral("圈子："), qRead.qCircles);
    reviewHasLines_ = !qRead.qType.isEmpty() || !qRead.qCircles.isEmpty();
    AHL_Review->setHtml(html + QStringLiteral("</body></html>"));
}

void TFCustInputStep::NextClick() {
    switch (Card()) {
    case 0:
        if (ReadFile())
            ShowCard(1);
        break;
    case 1:
        // Checked before the question about errors: with no accepted row there is nothing to go on
        // with, so offering to ignore the errors would be pointless.
        if (qRead.AcceptedRows() == 0) {
            core::ShowInfoMess(this, QStringLiteral("没有可导入的往来单位记录！"));
            return;
        }
        if (qRead.iErrNum > 0 &&
            !core::ShowAskMess(this, QStringLiteral("存在错误记录，是否忽略继续下一步？")))
            return;
        BuildReview();
        // Without categories and circles the way leads from card 1 straight to card 3, and
        // PrevClick takes the same shortcut back.
        ShowCard(reviewHasLines_ ? 2 : 3);
        break;
    case 2:
        ShowCard(3);
        break;
    case 3:
        // Upload restores Cancel and Back itself but not Next, so Next is enabled again here on
        // both outcomes, including when the user declines the question.
        btn_Next->setEnabled(false);
        if (Upload()) {
            btn_Next->setEnabled(true);
            accept();
            return;
        }
        btn_Next->setEnabled(true);
        break;
    default:
        break;
    }
}

void TFCustInputStep::PrevClick() {
    switch (Card()) {
    case 1:
        if (!core::ShowAskMess(this, QStringLiteral("要重新导入数据吗？之前导入的数据将被清除！")))
            return;
        // Only the step back to the file card drops the reading. The path stays in the edit, so
        // Next reads the same file afresh, for example after it was corrected. Going back from
        // cards 2 and 3 keeps the reading.
        qRead.Clear();
        AHL_Report->clear();
        ShowCard(0);
        break;
    case 2:
        ShowCard(1);
        break;
    case 3:
        ShowCard(reviewHasLines_ ? 2 : 1);
        break;
    default:
        break;
    }
}

// Puts the rows of both lists into one array, data_1 first, and adds the circles and categories as
// comma-joined texts. The loop works on copies, so qRead stays as it was read and a failed upload
// can be repeated from the same data.
Json TFCustInputStep::BuildPayload() const {
    Json items = Json::array();
    for (const char* list : {"data_1", "data_2"})
        for (Json item : qRead.qDataJson[list]) {
            Json& d = item["data"];
            d["CU_ID"] = "0";
            // The code is derived from the name only where the row has none; a CU_Py that was read
            // is kept.
            if (wire::ValueText(d.value("CU_Py", Json(""))).empty())
                d["CU_Py"] = core::PyCodeOf(QString::fromStdString(wire::ValueText(d["CU_Name"])))
                                 .toStdString();
            // Moving is fine because item is the loop's own copy; d refers into it and must not be
            // used after this line.
            items.push_back(std::move(item));
        }
    return Json{{"data", std::move(items)},
                {"Groups", core::JoinWithComma(qRead.qCircles).toStdString()},
                {"Types", core::JoinWithComma(qRead.qType).toStdString()}};
}

// False means either that the user declined the question or that the service call failed; in both
// cases the wizard stays on the confirm card with its reading intact.
bool TFCustInputStep::Upload() {
    if (!core::ShowAskMess(this, QStringLiteral("确认要执行本次数据导入吗！")))
        return false;
    SetState(QStringLiteral("开始数据编码打包..."));
    const std::string body = wire::DumpCompact(BuildPayload());
    SetState(QStringLiteral("打包完成，上传数据(可能得需要一点时间，请稍后)..."));
    for (QPushButton* b : {btn_Cancel, btn_Next, btn_Prev})
        b->setEnabled(false);
    // From here closeEvent() and reject() both refuse, so the dialog cannot be closed while the
    // call is still using it.
    isClose = true;
    std::string result;
    const bool ok = core::CallService("Cust_model/saveCustImputAllData", body, result, true, true);
    // Cleared before the result is looked at: if it stayed set after a failure, the window could
    // no longer be closed.
    isClose = false;
    btn_Cancel->setEnabled(true);
    btn_Prev->setEnabled(true);
    if (!ok) {
        SetState(QStringLiteral("导入失败，请根据提示修改后重试。"));
        return false;
    }
    // Brings the new partners into the local cache, from which the next import takes its names for
    // the duplicate check.
    core::SyncTables(QStringLiteral("all"));
    return true;
}

void TFCustInputStep::closeEvent(QCloseEvent* e) {
    if (isClose) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// The Cancel button and the Esc key arrive here, and so does the window's close button by way of
// QDialog::closeEvent(). During a read the flag is set first, so that the waiting ReadFile gets
// its cancellation and returns without moving to the next card.
void TFCustInputStep::reject() {
    if (isClose)
        return;
    if (reading_)
        cancelRead_ = true;
    QDialog::reject();
}

// Returns false at once if the right is missing or the guard refuses. Otherwise the result comes
// from the dialog, which calls accept() only after a successful upload. The guard is declared
// before the dialog and so outlives it.
bool ShowCustInputStepDlg(QWidget* owner) {
    if (!core::HasAnyRight("10015", "J2"))
        return false;
    core::DialogGuard<TFCustInputStep> guard;
    if (guard.refused())
        return false;
    TFCustInputStep dlg(owner ? owner->window() : nullptr);
    return core::ShowDialog(owner, &dlg);
}

} // namespace masterdata
