#pragma once
// Exact decimals of the ledger: 64-bit integers scaled by 10^4, rounded half away from zero.
#include "wire/Json.h"

#include <cstdint>
#include <string>
#include <vector>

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
// The text of NumberOf(value) as the JSON writer prints it, without building the value.
std::string NumberText(Scaled value);

// a * b / c rounded once, half away from zero, to whole cents (c != 0).
Scaled MulDivCents(Scaled a, Scaled b, Scaled c);
// Whether the 128-bit value fits the scaled range; the result in *out when it does.
bool FitsScaled(__int128 value, Scaled* out);

// The documented range of a number the service reads: |value| <= max, at most `decimals`
// decimal places.
struct NumberBound {
    Scaled max;
    int decimals;
};
inline constexpr NumberBound kAmountBound{100000000000LL * kScale, 2}; // 10^11
inline constexpr NumberBound kQtyBound{1000000000LL * kScale, 4};      // 10^9
inline constexpr NumberBound kPriceBound{1000000000LL * kScale, 4};    // 10^9
// A line's share of a document fee or discount: an amount the client spreads to 4 places.
inline constexpr NumberBound kShareBound{100000000000LL * kScale, 4};
// A rate in per cent (tax, discount ratio); never below 0 either.
inline constexpr NumberBound kRateBound{100LL * kScale, 4};

enum class NumberFault { None, NotNumber, OutOfRange, TooManyDecimals };
// Reads a number, numeric text or null/blank text (0) within the bound. A binary fraction
// counts at its nearest decimal of the allowed places when it lies within a few units of its
// last place (0.1 + 0.2 is 0.3); text and integers are taken exactly.
NumberFault ReadBounded(const wire::Json& value, const NumberBound& bound, Scaled& out);
// |amount - qty x price| <= |qty| x 0.005 + 0.005, qty > 0: a price rounded to 2 places from a
// typed amount still fits (10.00 for 3 at 3.33).
bool AmountFitsPrice(Scaled qty, Scaled price, Scaled amount);
// A whole-cent total spread over non-negative weights in proportion, in whole cents that add
// up to the total exactly; all zeros when the weights add up to nothing.
std::vector<Scaled> SpreadCents(Scaled total, const std::vector<Scaled>& weights);

// The refusal for a faulty field: "第3行数量超出范围！" (line 0: the head's field).
std::string NumberFaultMessage(NumberFault fault, int line, const std::string& field,
                               const NumberBound& bound);

} // namespace store::ledger
