#pragma once
// Searching the account's partners for the partner picker and the partner list.
#include "Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>

namespace store {

struct PartnerQuery {
    std::string keyword; // found within the number, name, initials, company, contact or phone
    bool withVoided = false;
    std::string category; // CU_Type, "" for all
    std::string circle;   // CU_Group (the circle's id), "" for all
    int identity = -1;    // wire::PartnerIdentity
};

// The matching partners in client form (every partner column plus CG_Name), by number.
wire::Json FindPartners(Db& db, std::int64_t account, const PartnerQuery& query);

} // namespace store
