/*
 * Builds, fills and reads a grid in which the user picks one row by radio button. ResetPickGrid
 * lays it out, FillPickGrid or FillPickAnswer loads the rows, and both steps need the same column
 * vector because cell positions are computed from its size. The choice lives in the radio buttons
 * of column 0: BindPickGrid turns clicks and row moves into a set button, and PickedRow reads it
 * back.
 */
#include "PickGrid.h"

#include "core/dialogs/TFProgress.h"
#include "core/util/MessageSink.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QApplication>
#include <QItemSelectionModel>

namespace masterdata {

using platform::QuilloGrid;

void ResetPickGrid(QuilloGrid* grid, const std::vector<PickColumn>& columns) {
    const int n = int(columns.size());
    grid->BeginUpdate();
    grid->RemoveAllCheckBoxes();
    // Two fields give 5 columns: radio button 0, fields 1 and 2, ID 3, filler 4. The ID therefore
    // sits at columns.size() + 1, a position FillPickGrid computes in the same way.
    grid->SetColCount(n + 3);
    grid->SetFixedRows(1);
    grid->SetRowCount(2);
    grid->ClearAll();
    grid->SetColWidth(0, 30);
    grid->SetColAlignment(0, Qt::AlignCenter);
    for (int i = 0; i < n; ++i) {
        grid->SetCell(i + 1, 0, columns[i].title);
        grid->SetColWidth(i + 1, columns[i].width);
        grid->SetColAlignment(i + 1, columns[i].align);
    }
    grid->SetCell(n + 1, 0, QStringLiteral("ID"));
    grid->SetColHidden(n + 1, true);
    grid->SetColWidth(n + 2, 40);
    grid->View()->horizontalHeader()->setStretchLastSection(true);
    grid->SetRadioColumn(0, true);
    grid->SetColEditable(0, false);
    grid->EndUpdate();
}

void FillPickGrid(QuilloGrid* grid, const std::vector<PickColumn>& columns,
                  const nlohmann::ordered_json& rows, const char* idField) {
    // An empty or non-array value leaves the grid untouched, so the blank row from ResetPickGrid
    // stays, without a radio button.
    if (!rows.is_array() || rows.empty())
        return;
    const int n = int(columns.size());
    grid->BeginUpdate();
    grid->SetRowCount(int(rows.size()) + 1);
    int row = 1;
    for (const auto& r : rows) {
        for (int i = 0; i < n; ++i)
            grid->SetCell(i + 1, row,
                          core::JsonMemberText(r, QString::fromLatin1(columns[i].field)));
        grid->SetCell(n + 1, row, core::JsonMemberText(r, QString::fromLatin1(idField)));
        grid->AddCheckBox(0, row, false);
        ++row;
    }
    grid->EndUpdate();
}

void FillPickAnswer(QuilloGrid* grid, const std::vector<PickColumn>& columns,
                    const std::string& answer, const char* idField) {
    // The array text becomes the single member of an object, so the parser sees an object and the
    // array check below can reject other kinds of reply.
    wire::ParseResult r = wire::ParseLenient("{\"RowData\":" + answer + "}");
    if (!r.ok || !r.value.contains("RowData") || !r.value["RowData"].is_array())
        return;
    core::ShowProgressCentered();
    FillPickGrid(grid, columns, r.value["RowData"], idField);
    core::HideProgress();
}

void BindPickGrid(QuilloGrid* grid, std::function<void()> onOk) {
    auto pick = [grid](int row) {
        // HasCheckBox keeps the blank placeholder row from being chosen.
        if (grid->IsDataRow(row) && grid->HasCheckBox(0, row))
            grid->SetCheckBoxState(0, row, true);
    };
    QObject::connect(grid, &QuilloGrid::cellClicked, grid, [pick](int, int row) { pick(row); });
    // Covers moves by keyboard. The click binding is still needed, since clicking the row that is
    // already current changes no row.
    QObject::connect(
        grid->View()->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
        [grid, pick](const QModelIndex&, const QModelIndex&) { pick(grid->CurrentRow()); });
    QObject::connect(grid->View(), &QAbstractItemView::doubleClicked, grid,
                     [grid, pick, onOk](const QModelIndex&) {
                         const int row = grid->CurrentRow();
                         if (!grid->IsDataRow(row) || !grid->HasCheckBox(0, row))
                             return;
                         pick(row);
                         if (onOk)
                             onOk();
                     });
}

int PickedRow(const QuilloGrid* grid) {
    return grid->CheckedRow(0);
}

int PickedRowOrAsk(QWidget* owner, const QuilloGrid* grid, const QString& ask) {
    const int row = PickedRow(grid);
    if (row >= 1)
        return row;
    core::ShowInfoMess(owner, ask);
    return -1;
}

} // namespace masterdata
