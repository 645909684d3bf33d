#pragma once
// Cell texts of the compact grid rows from UTF-8 values, as FormatCellText shows them, without a
// QString round trip for the values it leaves as they are.
#include <platform/QuilloGrid.h>

#include <string_view>

namespace core {

// The text FormatCellText makes of a value. Only a text with a '-' (a date, a negative
// number) or one of digits and '.' alone (a number) can change there; numbers already in the
// form it writes and every other text go into the rows as they stand.
void AddFormattedCell(platform::GridRows& rows, std::string_view value);

} // namespace core
