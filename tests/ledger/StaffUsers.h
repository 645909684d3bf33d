#pragma once
// Staff users of the fixture's account, made by the main account through the users and
// permission-group operations, each in a group of its own with the given rights.
#include "LedgerFixture.h"

// {ReCode, J1..J7} with the listed flags ("1234") set.
inline Json StaffRight(int code, const std::string& flags) {
    Json r = {{"ReCode", code}};
    for (int f = 1; f <= 7; ++f)
        r["J" + std::to_string(f)] = flags.find(char('0' + f)) != std::string::npos;
    return r;
}

struct StaffUser {
    qint64 id = 0;
    std::string part;
};

// ckdj / editDj 0 = may see / change others' documents, as the users screen stores them;
// `user` holds user fields set over the defaults (US_Depot, US_PrCB, ...).
inline StaffUser MakeStaffUser(LedgerFixture& f, const std::string& name, const Json& rights,
                               int ckdj = 0, int editDj = 0, const Json& user = Json::object()) {
    StaffUser s;
    const Json g = {{"UG_ID", ""},
                    {"UG_Name", name + "组"},
                    {"UG_Node", ""},
                    {"UG_Type", 0},
                    {"UG_List", rights}};
    const Reply gr = f.call("user_mode/saveJrsdGrop", wire::DumpCompact(g));
    if (gr.state != 1)
        return s;
    Json sent = {{"M",
                  {{"US_ID", 0},
                   {"US_Name", name},
                   {"US_GropID", std::stoll(wire::ValueText(gr.val["UG_ID"]))},
                   {"US_Dept", ""},
                   {"US_State", 0},
                   {"US_CKDJ", ckdj},
                   {"US_EditDj", editDj},
                   {"US_PrCB", 1},
                   {"US_PrXS", 1},
                   {"US_PrPf", 1},
                   {"US_PrVip", 1},
                   {"US_PrLow", 0},
                   {"US_IsUserMID", 0},
                   {"US_Depot", "all"}}},
                 {"S", {{"CU_Name", name}, {"CU_CnttTelA", ""}}}};
    for (const auto& [key, value] : user.items())
        sent["M"][key] = value;
    const Reply r = f.call("user_mode/SaveUserData", wire::DumpCompact(sent));
    if (r.state != 1)
        return s;
    s.id = std::stoll(wire::ValueText(r.val["US_ID"]));
    s.part = ServiceProcess::loggedInPart(name, wire::ValueText(r.val["NewPass"]), f.account);
    return s;
}
