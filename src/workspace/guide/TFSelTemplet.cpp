/*
 * Lists the saved templates of one kind in a table, each with a radio button and a delete link,
 * and hands the chosen one's line data to the caller. ShowSelTemplet must set qIsIO before showing
 * the dialog, because FormShow loads with it. The row number is also the radio's id in the group,
 * so the table and the group are emptied and filled together. Confirming copies a hidden cell into
 * RStr, which ShowSelTemplet reads before it deletes the dialog.
 */
#include "TFSelTemplet.h"

#include "core/dialogs/TFShowDlg.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "wire/Json.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace workspace {

namespace {

// Becomes null when the dialog is deleted, so the guard in ShowSelTemplet needs no reset.
QPointer<TFSelTemplet> g_open;

// The header labels follow this order, and cCount, kept last, is the number of columns. cSub and
// cId are hidden and only carry data.
enum Col { cNo, cSel, cDate, cName, cMain, cDel, cSub, cId, cCount };

// A missing key gives an empty cell. The value must be an object, which LoadData checks before
// calling.
QString Text(const wire::Json& o, const char* key) {
    return o.contains(key) ? QString::fromStdString(wire::ValueText(o[key])) : QString();
}

} // namespace

TFSelTemplet::TFSelTemplet(QWidget* parent) : core::TFBase(parent) {
    setObjectName(QStringLiteral("TFSelTemplet"));
    setWindowTitle(QStringLiteral("模板选择"));
    AHL_2->setText(QStringLiteral("请选择拆装模板"));
    resize(720, 460);
    ASG_Tp = new QTableWidget(0, cCount, APNL_2);
    ASG_Tp->setObjectName(QStringLiteral("ASG_Tp"));
    ASG_Tp->setHorizontalHeaderLabels(
        {QStringLiteral("序"), QStringLiteral("选"), QStringLiteral("日期"), QStringLiteral("名称"),
         QStringLiteral("组合件名称"), QStringLiteral("操作"), QString(), QString()});
    ASG_Tp->verticalHeader()->hide();
    ASG_Tp->verticalHeader()->setDefaultSectionSize(23);
    ASG_Tp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ASG_Tp->setSelectionBehavior(QAbstractItemView::SelectRows);
    ASG_Tp->setSelectionMode(QAbstractItemView::SingleSelection);
    ASG_Tp->setColumnWidth(cNo, 40);
    ASG_Tp->setColumnWidth(cSel, 40);
    ASG_Tp->setColumnWidth(cDate, 100);
    ASG_Tp->setColumnWidth(cName, 200);
    ASG_Tp->setColumnWidth(cMain, 200);
    ASG_Tp->horizontalHeader()->setStretchLastSection(false);
    ASG_Tp->horizontalHeader()->setSectionResizeMode(cDel, QHeaderView::Stretch);
    ASG_Tp->setColumnHidden(cSub, true);
    ASG_Tp->setColumnHidden(cId, true);
    ContentLayout()->addWidget(ASG_Tp, 1);
    group_ = new QButtonGroup(this);
    connect(ASG_Tp, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // btn1Click looks only at the checked radio, so the double-clicked row has to be checked
        // first.
        SelectRow(row);
        btn1Click();
    });
}

void TFSelTemplet::FormShow() {
    TFBase::FormShow();
    LoadData();
}

void TFSelTemplet::LoadData() {
    // The old radios leave the group before their rows go, so that ids starting again at 0 can't
    // meet a button of the previous load. buttons() returns its own list, which makes removing
    // inside the loop possible.
    for (QAbstractButton* b : group_->buttons())
        group_->removeButton(b);
    ASG_Tp->setRowCount(0);
    std::string answer;
    if (!core::ReadTempletData(qIsIO.toStdString(), answer))
        return;
    // The answer is wrapped so that the parser gets an object: [..] becomes {"val":[..]}. If it
    // isn't an array, the table stays empty.
    const wire::ParseResult r = wire::ParseLenient("{\"val\":" + answer + "}");
    if (!r.ok || !r.value.contains("val") || !r.value["val"].is_array())
        return;
    for (const wire::Json& t : r.value["val"]) {
        if (!t.is_object())
            continue;
        // Taken from the table and not from the position in the answer, so skipped entries leave
        // no gap: if the second entry isn't an object, the third gets row 1 and shows the number
        // 2.
        const int row = ASG_Tp->rowCount();
        ASG_Tp->insertRow(row);
        ASG_Tp->setItem(row, cNo, new QTableWidgetItem(QString::number(row + 1)));
        auto* radio = new QRadioButton(ASG_Tp);
        radio->setObjectName(QStringLiteral("rb%1").arg(row));
        radio->setStyleSheet(QStringLiteral("margin-left:12px;"));
        // With the row as id, checkedId() gives the row directly, or -1 when nothing is checked.
        group_->addButton(radio, row);
        ASG_Tp->setCellWidget(row, cSel, radio);
        ASG_Tp->setItem(row, cDate, new QTableWidgetItem(Text(t, "TM_Date")));
        ASG_Tp->setItem(row, cName, new QTableWidgetItem(Text(t, "TM_Name")));
        ASG_Tp->setItem(row, cMain, new QTableWidgetItem(Text(t, "TM_MainPM")));
        auto* del =
            new QLabel(QStringLiteral("<P align=\"center\"><A href=\"del\">删除</A></P>"), ASG_Tp);
        del->setObjectName(QStringLiteral("del%1").arg(row));
        del->setToolTip(QStringLiteral("删除该模板"));
        connect(del, &QLabel::linkActivated, this, [this, del](const QString&) {
            for (int r = 0; r < ASG_Tp->rowCount(); ++r)
                if (ASG_Tp->cellWidget(r, cDel) == del) {
                    // The search must end here, since a successful delete reloads the table and
                    // replaces the rows being walked.
                    DeleteRow(r);
                    return;
                }
        });
        ASG_Tp->setCellWidget(row, cDel, del);
        ASG_Tp->setItem(row, cSub, new QTableWidgetItem(Text(t, "TM_Sub")));
        ASG_Tp->setItem(row, cId, new QTableWidgetItem(Text(t, "TM_ID")));
    }
}

void TFSelTemplet::SelectRow(int row) {
    if (auto* b = group_->button(row))
        b->setChecked(true);
}

void TFSelTemplet::DeleteRow(int row) {
    if (row < 0 || row >= ASG_Tp->rowCount())
        return;
    // Highlights the row, so the user can see which template the question is about.
    ASG_Tp->setCurrentCell(row, cName);
    const QString id = ASG_Tp->item(row, cId) ? ASG_Tp->item(row, cId)->text() : QString();
    // A row without an id is left alone, and the user isn't asked about it.
    if (id.isEmpty() || !core::ShowAskMess(this, QStringLiteral("确认要删除该模板吗？")))
        return;
    std::string answer;
    // Reloading renumbers the rows and drops the earlier choice. After a failure the table stays
    // as it was.
    if (core::DelTempletData(id.toStdString(), answer))
        LoadData();
}

void TFSelTemplet::btn1Click() {
    TFBase::btn1Click();
    const int row = group_->checkedId();
    // Covers the -1 of an empty choice. The dialog stays open so that the user can still pick a
    // row.
    if (row < 0 || row >= ASG_Tp->rowCount()) {
        core::ShowInfoMess(this, QStringLiteral("请选择模板！"));
        return;
    }
    RStr = ASG_Tp->item(row, cSub)->text();
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFSelTemplet::btn2Click() {
    TFBase::btn2Click();
    isEdit = false;
    SetModalResult(core::mrClose);
}

bool ShowSelTemplet(QWidget* owner, bool assembly, QString& lines) {
    // Emptied before the guard, so the caller gets no old lines even when a chooser is already
    // open.
    lines.clear();
    if (g_open)
        return false;
    auto* dlg = new TFSelTemplet(owner);
    g_open = dlg;
    dlg->qIsIO = assembly ? QStringLiteral("1") : QStringLiteral("0");
    // A template whose line data is empty counts as not chosen, even if the user confirmed it.
    const bool chosen = core::ShowDialog(owner, dlg) && !dlg->RStr.isEmpty();
    if (chosen)
        lines = dlg->RStr;
    delete dlg;
    return chosen;
}

} // namespace workspace
