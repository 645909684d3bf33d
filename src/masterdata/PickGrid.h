#pragma once
// The result grid shared by the one-choice pickers: a radio-button column first, the listed
// fields, a hidden ID column and a filler column; clicking a row sets its radio button and
// double-clicking acts as OK.
#include "platform/QuilloGrid.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace masterdata {

struct PickColumn {
    QString title;
    const char* field; // the row key shown in the column
    int width;
    Qt::Alignment align = Qt::AlignLeft;
};

// Lays out the grid with one empty data row: column 0 the radio buttons, then the columns, then
// the hidden ID column and the filler.
void ResetPickGrid(platform::QuilloGrid* grid, const std::vector<PickColumn>& columns);
// Writes the rows (answer order) below the heading and makes column 0 the radio buttons.
void FillPickGrid(platform::QuilloGrid* grid, const std::vector<PickColumn>& columns,
                  const nlohmann::ordered_json& rows, const char* idField);
// The same from a list answer of the service (a JSON array text), with the progress shown while
// it fills; nothing when the answer is no list.
void FillPickAnswer(platform::QuilloGrid* grid, const std::vector<PickColumn>& columns,
                    const std::string& answer, const char* idField);
// Binds selection and double-click: onOk runs on a double-click of a data row.
void BindPickGrid(platform::QuilloGrid* grid, std::function<void()> onOk);
// The chosen data row, -1 when no radio button is set.
int PickedRow(const platform::QuilloGrid* grid);
// The chosen data row; -1 after telling the user `ask` when none is chosen.
int PickedRowOrAsk(QWidget* owner, const platform::QuilloGrid* grid, const QString& ask);

} // namespace masterdata
