#pragma once
// Chinese lunar dates for the years 1901 to 2050, from a table of one record per year.
#include <QDate>
#include <QString>

#include <cstdint>

// Packed lunar date: year in bits 0-15, month as a signed byte in bits 16-23 (negative for a
// leap month), day in bits 24-31. 0 outside 1901-2050.
std::uint32_t LunarDate(int year, int month, int day);
std::uint32_t LunarDateOf(const QDate& date);

int LunarYearOf(std::uint32_t packed);
int LunarMonthOf(std::uint32_t packed); // negative for a leap month
int LunarDayOf(std::uint32_t packed);

QString LunarYearName(int lunarYear);   // e.g. 戊戌
QString LunarAnimalName(int lunarYear); // e.g. 戌狗
QString LunarMonthName(std::uint32_t packed);
QString LunarDayName(std::uint32_t packed);

// 1 for January 1st.
int DayOfYearIndex(int year, int month, int day);
