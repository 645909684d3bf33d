#pragma once
// parameter.ini in the program folder: what belongs to this computer rather than to the account.
// Section 0 is "State" (per-screen settings), 1 is "System" (login and start-up); any other index
// is the section with the empty name. Each call opens the file, does its one read or write and
// closes it; a missing or damaged file reads as the defaults, a failed write is not reported.
#include <QString>

namespace core {

QString IniSectionName(int section);

void WriteIniString(const QString& key, const QString& value, int section);
void WriteIniInteger(const QString& key, int value, int section);
void WriteIniBool(const QString& key, bool value, int section);

// The stored text; "" when missing.
QString ReadIniString(const QString& key, int section);
// The stored integer; -1 when missing or not a number.
int ReadIniInteger(const QString& key, int section);
// Any non-zero integer is true; false when missing or not a number.
bool ReadIniBool(const QString& key, int section);

// The file the functions above use.
QString ParameterIniPath();

} // namespace core
