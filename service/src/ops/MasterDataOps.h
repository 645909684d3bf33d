#pragma once
// Shared pieces of the master-data operations: rights that any of several flags grants, and the
// argument readers.
#include "OpRegistry.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ops {

// Whether the caller holds any of the flags (J1..J7 as 1..7) for reCode.
bool HasAnyFlag(OpContext& ctx, int reCode, std::initializer_list<int> flags);
// The refusal of a missing right, as the dispatcher words it.
OpResult NoRight();

// The arguments as a JSON object (empty when they are none).
wire::Json ArgsObject(const OpContext& ctx);
// A key's value as text, "" when missing.
std::string ArgText(const wire::Json& args, const char* key);
// A whole number, 0 when the text holds none.
std::int64_t WholeOf(const std::string& text);

} // namespace ops
