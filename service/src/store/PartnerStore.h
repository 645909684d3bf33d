#pragma once
// The account's partners (suppliers, customers and the person rows of users) and their circles:
// searching, reading, numbering, saving, state changes and deletion. Every change re-stamps
// the cached row (or logs its deletion) so that synchronisation carries it to the clients.
#include "Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

inline constexpr int kPartnerTable = 1021;
inline constexpr int kCircleTable = 1025;

struct PartnerQuery {
    std::string keyword; // found within the number, name, initials, company, contact or phone
    bool withVoided = false;
    std::string category; // CU_Type, "" for all
    std::string circle;   // CU_Group (the circle's id), "" for all
    int identity = -1;    // wire::PartnerIdentity
};

// The matching partners in client form (every partner column plus CG_Name), by number.
wire::Json FindPartners(Db& db, std::int64_t account, const PartnerQuery& query);

// One partner in client form with CG_Name; null when the account has no such partner.
wire::Json ReadPartner(Db& db, std::int64_t account, std::int64_t id);

// Whether a partner of the account carries the number.
bool PartnerCodeTaken(Db& db, std::int64_t account, const std::string& code);

// The next free partner number ("RM0001", ...), reserving nothing.
std::string ProposePartnerCode(Db& db, std::int64_t account);

struct PartnerSaveResult {
    bool ok = false;
    std::string message;
    std::int64_t id = 0;
    bool isNew = false;
    wire::Json before; // the stored row before the change (null for a new partner)
};

// Creates (no CU_ID, or 0) or changes a partner from its CU_ columns; columns absent from
// `fields` keep their stored values. `contacts` (an array of {CU_LXFS, CU_HM, CU_BZ}) replaces
// the stored contact list unless it is null. Checks number, name, circle and decimals and
// refuses a number or name another partner of the account carries. Call inside a transaction.
PartnerSaveResult SavePartner(Db& db, std::int64_t account, const wire::Json& fields,
                              const wire::Json& contacts);

// Voids (true) or restores (false) a partner; false when the account has no such partner.
bool SetPartnerVoided(Db& db, std::int64_t account, std::int64_t id, bool voided);
// Deletes the partner row and logs the deletion for clients.
bool DeletePartner(Db& db, std::int64_t account, std::int64_t id);

// The account's circles by id, in client form.
wire::Json ReadCircles(Db& db, std::int64_t account);
// Whether any partner of the account belongs to the circle.
bool CircleInUse(Db& db, std::int64_t account, const std::string& circleId);

struct CircleChange {
    std::int64_t id = 0;
    std::string operation; // "新增", "修改", "删除"
    wire::Json before;     // null for a new circle
};
struct CircleSaveResult {
    bool ok = false;
    std::string message;
    std::vector<CircleChange> changes;
};
// Upserts the rows by CG_ID (an empty id adds), deletes the rows marked CG_DEL "DEL"; circles
// absent from `rows` stay. Names must be unique in the account; a circle still used by a
// partner is not deleted. Call inside a transaction (nothing is kept when it fails).
CircleSaveResult SaveCircles(Db& db, std::int64_t account, const wire::Json& rows);

} // namespace store
