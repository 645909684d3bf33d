#pragma once
// The account-wide parameters of the settings dialog: a fixed catalogue with defaults; the
// stored values override the defaults.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <map>
#include <string>

namespace ops {

struct ConfigParam {
    const char* key;     // CON_Key
    const char* caption; // CON_KeyName
    const char* value;   // default CON_Value (a choice's 0-based index)
    const char* choices; // CON_SelVal, empty for a free value
    const char* ogid;    // CON_OGID
    const char* kind;    // CON_B: "2" = decimal number
};

const std::map<std::string, ConfigParam>& ConfigCatalogue();
// Defaults overlaid with the stored values, by key.
std::map<std::string, std::string> AccountConfigValues(store::Db& db, std::int64_t accountId);
// The object text sent as M.OR_Config.
std::string AccountConfigText(store::Db& db, std::int64_t accountId);
// The Data rows of "Public_model/getUserConfigAll_Tbl", in catalogue order.
wire::Json AccountConfigRows(store::Db& db, std::int64_t accountId);
// Checks one value against its parameter; "" when fine, else the reason. *stored gets the
// value as it is kept (a choice or number in its plain form).
std::string CheckConfigValue(const ConfigParam& param, const std::string& value,
                             std::string* stored = nullptr);

} // namespace ops
