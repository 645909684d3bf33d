#pragma once
// The user's rights as the login answer carried them (S.UG_List, S.US_IsMain, the price keys).
// The client's checks only spare the user a refused request; the service enforces the same rights.
#include "TMenuType.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace core {

using Json = nlohmann::ordered_json;

// The refusal shown by every check that refuses.
QString NoRightMessage();

// Silent: is `right` (J1..J7; empty means J1) granted for any of `codes` (comma list)?
bool CheckRight(const Json& session, const std::string& codes, const std::string& right);
bool CheckRight(const std::string& codes, const std::string& right);
// Any of `rights` (comma list) for any of `codes`; a refusal shows NoRightMessage().
bool CheckAnyRight(const std::string& codes, const std::string& rights);
// The entry of the master-data dialogs: the same check as CheckAnyRight.
bool HasAnyRight(const std::string& codes, const std::string& rights);

// The codes and rights a menu type asks for. allowed: no check at all; refused: never opens
// (mtSupp and values outside the type, without a message).
struct MenuRight {
    enum Kind { Check, Allowed, Refused } kind = Refused;
    const char* codes = "";
    const char* rights = "";
};
MenuRight MenuRightOf(int menuType);
bool CheckMenuRight(int menuType);

// A report template (name with ".grf") for `right`; names outside the table are refused silently.
bool CheckTempletRight(const QString& templateName, const std::string& right);
// Is the template name (with ".grf") one of the table's names?
bool IsListedTemplet(const QString& templateName);
bool HasPriceRight(const QString& priceCaption);

// Opens the beginner's screen for the main account of an account not configured yet.
void CheckFirstRunGuide();

} // namespace core
