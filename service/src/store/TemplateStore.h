#pragma once
// Saved part lists of assembly and dismantling documents, per account.
#include "Db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct PartsTemplate {
    std::int64_t id = 0;
    bool assembly = true; // false: dismantling
    std::string date;     // "yyyy-MM-dd"
    std::string name;
    std::string mainName; // the assembled item
    std::string lines;    // the parts as a JSON array text
};

// Returns the new template's id.
std::int64_t SaveTemplate(Db& db, std::int64_t accountId, const PartsTemplate& t);
// The account's templates of one kind, newest first.
std::vector<PartsTemplate> ReadTemplates(Db& db, std::int64_t accountId, bool assembly);
// Whether the template is an assembly one (false: dismantling); none when the account has no
// such template.
std::optional<bool> TemplateIsAssembly(Db& db, std::int64_t accountId, std::int64_t id);
// False when the account has no such template.
bool DeleteTemplate(Db& db, std::int64_t accountId, std::int64_t id);

} // namespace store
