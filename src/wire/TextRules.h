#pragma once
// Text rules that the client's checks and the service share, so that what a screen or the
// import's check page approves is never refused at the last step. Pure C++ on UTF-8 text; every
// test works on characters, never on bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace wire {

// Removes leading and trailing blanks: ASCII white space, U+00A0 and the full-width U+3000.
std::string TrimBlanks(std::string_view text);
// The number of characters (code points) of UTF-8 text.
std::size_t CharCount(std::string_view text);
// The first `count` characters of UTF-8 text, never half a character.
std::string CharPrefix(std::string_view text, std::size_t count);
// Whether `text` holds any character of `chars`, both UTF-8, compared character by character.
bool HasAnyChar(std::string_view text, std::string_view chars);

// An amount as people type it: "1,200.00", "¥12.50", "12.50元", "１２．５", "-3". On success
// *plain gets the plain decimal text ("1200.00", "12.50", "12.5"); an empty text is "" and
// counts as read. False when the text is not a number.
bool ReadAmountText(std::string_view text, std::string* plain);

// Commodity rules; each returns "" when the value passes, else the message that refuses it.
// The number: letters and digits only, 1 to 10 characters.
std::string CommodityCodeError(std::string_view code);
// The name (trimmed by the caller): required, at most 30 characters.
std::string CommodityNameError(std::string_view name);
// One unit name: required, at most 8 characters, no list separators.
std::string UnitNameError(std::string_view name);
// A property category or value: required, at most 20 characters, none of the characters that
// join categories, values and combinations.
std::string PropertyTextError(std::string_view text);
// Fine management: serial numbers go with one unit and without shelf life.
std::string FineManagementError(bool serial, bool severalUnits, bool shelfLife);

} // namespace wire
