#pragma once
// The commodity workbook: four sheets (plain, shelf-life, serial-numbered, with properties),
// a title row, the column titles, then one row per commodity.
#include <nlohmann/json.hpp>

#include <QString>

namespace masterdata {

// Writes the rows to an .xlsx file; false (with the reason) when the file cannot be written.
bool WriteCommodityWorkbook(const QString& path, const nlohmann::ordered_json& rows,
                            QString* error = nullptr);

// The distinct values at each "/" position of the combinations, in order of first appearance.
QStringList PropertyValueLists(const QString& combinations, int places);

} // namespace masterdata
