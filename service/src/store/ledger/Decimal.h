#pragma once
// Exact decimals of the ledger: 64-bit integers scaled by 10^4, rounded half away from zero.
#include "wire/Json.h"

#include <cstdint>
#include <string>

namespace store::ledger {

using Scaled = std::int64_t;
constexpr Scaled kScale = 10000;

// A number or numeric text as a scaled decimal; anything else is 0.
Scaled ScaledOf(const wire::Json& value);
// A whole number from a number or numeric text; anything else is 0.
std::int64_t IntOf(const wire::Json& value);
// The member of an object, or null.
const wire::Json& Member(const wire::Json& obj, const char* key);
std::string TextOf(const wire::Json& obj, const char* key);

// Rounded to whole cents (multiples of 100 in scaled form).
Scaled RoundCents(Scaled value);
// a * b / c rounded half away from zero at scale (c != 0), computed without overflow.
Scaled MulDiv(Scaled a, Scaled b, Scaled c);
// A JSON number of the scaled value (integral when whole).
wire::Json NumberOf(Scaled value);

} // namespace store::ledger
