#pragma once
// The rights template: every document kind and function with its module and the labels of the
// rights J1..J7 it offers (an empty label: not offered), in the permission-group grid's order.
#include "wire/Json.h"

#include <vector>

namespace ops {

struct RightsTemplateEntry {
    int code;
    const char* name;
    const char* module;
    const char* labels; // seven comma-separated labels
};

const std::vector<RightsTemplateEntry>& RightsTemplate();
// nullptr when the code is not in the template.
const RightsTemplateEntry* FindRightsTemplateEntry(int code);
// Whether the entry offers right J<flag>.
bool OffersRight(const RightsTemplateEntry& entry, int flag);

// The rights list to store for a group: the sent entries of the template's kinds, with rights
// the kind does not offer cleared; while the audit workflow is off, J5 as stored (the grid had
// no J5 box); stored entries of kinds outside the template are kept.
wire::Json MergeGroupRights(const wire::Json& sent, const wire::Json& stored, bool auditing);

} // namespace ops
