/*
 * Turns JSON values into fixed-point integers with four decimal places (1.5 is 15000), calculates
 * with them and turns them back into JSON numbers or text. There are two ways in: ScaledOf and
 * IntOf are lenient and give 0 for what they cannot read, while ReadBounded checks input against a
 * bound and reports the fault. Text and floating values in ReadBounded pass through SplitDecimal
 * and then ScaledOfParts, so digits are checked before they become an integer. Products are formed
 * in 128 bits, and the rounding helpers round halves away from zero.
 */
#include "Decimal.h"

#include "store/CacheStore.h"
#include "store/MasterLists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace store::ledger {

namespace {

// One shared null lets Member return a reference even when there is nothing to refer to.
const wire::Json& NullJson() {
    static const wire::Json n;
    return n;
}

} // namespace

// The result may point into obj, so it must not be kept longer than obj lives. A value that is not
// an object reads like a missing key.
const wire::Json& Member(const wire::Json& obj, const char* key) {
    if (!obj.is_object())
        return NullJson();
    const auto it = obj.find(key);
    return it == obj.end() ? NullJson() : *it;
}

std::string TextOf(const wire::Json& obj, const char* key) {
    return wire::ValueText(Member(obj, key));
}

Scaled ScaledOf(const wire::Json& value) {
    if (value.is_number_integer())
        return value.get<std::int64_t>() * kScale;
    if (value.is_number_float()) {
        // Through a fixed-point text so that 0.1 reads as 0.1, not its binary neighbour.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10f", value.get<double>());
        long long scaled = 0;
        return ParseDecimal(buf, &scaled) ? scaled : 0;
    }
    // Blanks and tabs at the ends are dropped. Empty or unreadable text counts as 0, so a caller
    // that must tell a bad number from zero needs ReadBounded.
    if (value.is_string()) {
        std::string t = value.get<std::string>();
        const auto b = t.find_first_not_of(" \t");
        const auto e = t.find_last_not_of(" \t");
        if (b == std::string::npos)
            return 0;
        t = t.substr(b, e - b + 1);
        long long scaled = 0;
        return ParseDecimal(t, &scaled) ? scaled : 0;
    }
    if (value.is_boolean())
        return value.get<bool>() ? kScale : 0;
    return 0;
}

// A floating value is rounded, so 2.5 gives 3. Text is read up to the first character that is not
// a digit, so "12.7" gives 12. Text without a leading integer, or with one too large for 64 bits,
// gives 0.
std::int64_t IntOf(const wire::Json& value) {
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return static_cast<std::int64_t>(std::llround(value.get<double>()));
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        const std::string t = value.get<std::string>();
        std::int64_t v = 0;
        const auto b = t.find_first_not_of(" \t");
        if (b == std::string::npos)
            return 0;
        const auto [p, ec] = std::from_chars(t.data() + b, t.data() + t.size(), v);
        if (ec == std::errc())
            return v;
    }
    return 0;
}

// One cent is 100 units. 12350 (1.2350) has quotient 123 and remainder 50 and becomes 12400. In
// C++ the remainder takes the sign of the value, so -12350 leaves -50 and needs the second branch
// to become -12400.
Scaled RoundCents(Scaled value) {
    const Scaled q = value / 100;
    const Scaled r = value % 100;
    if (r >= 50)
        return (q + 1) * 100;
    if (r <= -50)
        return (q - 1) * 100;
    return q * 100;
}

// Computes a * b / c with one rounding at the end. Two 64-bit factors always fit the 128-bit
// product. A zero divisor gives 0, so callers need no check for an empty quantity.
Scaled MulDiv(Scaled a, Scaled b, Scaled c) {
    if (c == 0)
        return 0;
    const __int128 n = static_cast<__int128>(a) * b;
    __int128 q = n / c;
    const __int128 r = n % c;
    const __int128 absR = r < 0 ? -r : r;
    const __int128 absC = c < 0 ? -static_cast<__int128>(c) : c;
    // The sign comes from n and c because q may already be 0: -1 / 2 has quotient 0 and must round
    // to -1.
    if (absR * 2 >= absC)
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return static_cast<Scaled>(q);
}

Scaled MulDivCents(Scaled a, Scaled b, Scaled c) {
    if (c == 0)
        return 0;
    // Cents are 100 scaled units: divide by 100c, round, then scale back.
    const __int128 n = static_cast<__int128>(a) * b;
    const __int128 d = static_cast<__int128>(c) * 100;
    __int128 q = n / d;
    const __int128 r = n % d;
    const __int128 absR = r < 0 ? -r : r;
    const __int128 absD = d < 0 ? -d : d;
    if (absR * 2 >= absD)
        q += ((n < 0) != (d < 0)) ? -1 : 1;
    return static_cast<Scaled>(q * 100);
}

// Pass a null out to test the range only. When the value does not fit, out is left unchanged.
bool FitsScaled(__int128 value, Scaled* out) {
    if (value > INT64_MAX || value < INT64_MIN)
        return false;
    if (out)
        *out = static_cast<Scaled>(value);
    return true;
}

namespace {

// A decimal text split into sign, whole digits and fraction digits, the exponent applied;
// leading zeros of the whole part and trailing zeros of the fraction dropped.
struct DecimalParts {
    bool neg = false;
    std::string whole;
    std::string frac;
};

// Accepts an optional sign, digits with at most one point, and an optional exponent; anything left
// over makes it fail. ".5" and "5." pass, a lone sign or point does not. p must be freshly
// constructed, as neg is set only when a sign is present.
bool SplitDecimal(std::string_view t, DecimalParts& p) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        p.neg = t[i++] == '-';
    std::string digits;
    size_t point = std::string::npos;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            digits += t[i];
        else if (t[i] == '.' && point == std::string::npos)
            point = digits.size();
        else
            break;
    }
    if (digits.empty())
        return false;
    long exp = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            eneg = t[i++] == '-';
        if (i == t.size())
            return false;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            exp = exp * 10 + (t[i] - '0');
            // The cap keeps exp from overflowing and limits the zeros inserted below. It still
            // leaves room for the exponents of a double.
            if (exp > 400)
                return false;
        }
        if (eneg)
            exp = -exp;
    }
    if (i != t.size())
        return false;
    // pos is where the point falls among the digits once the exponent is applied. "2.5e-3" has
    // digits 25 and point 1, so pos is -2; two zeros go in front and the fraction becomes 0025.
    // "1.5e2" gives pos 3, so 15 is padded to 150.
    long pos = static_cast<long>(point == std::string::npos ? digits.size() : point) + exp;
    if (pos < 0) {
        digits.insert(0, static_cast<size_t>(-pos), '0');
        pos = 0;
    }
    if (pos > static_cast<long>(digits.size()))
        digits.append(static_cast<size_t>(pos) - digits.size(), '0');
    p.whole = digits.substr(0, static_cast<size_t>(pos));
    p.frac = digits.substr(static_cast<size_t>(pos));
    // A whole part of zeros becomes empty, which ScaledOfParts reads as 0.
    p.whole.erase(0, p.whole.find_first_not_of('0') == std::string::npos
                         ? p.whole.size()
                         : p.whole.find_first_not_of('0'));
    while (!p.frac.empty() && p.frac.back() == '0')
        p.frac.pop_back();
    return true;
}

// The parts rounded half away from zero to `decimals` places.
DecimalParts RoundedParts(DecimalParts p, int decimals) {
    if (static_cast<int>(p.frac.size()) <= decimals)
        return p;
    const bool up = p.frac[static_cast<size_t>(decimals)] >= '5';
    std::string digits = p.whole + p.frac.substr(0, static_cast<size_t>(decimals));
    if (up) {
        // Carries through trailing nines. 9.996 to 2 places starts as 999, turns into 000 and gets
        // a 1 in front; 1000 is then split two digits from the right, giving 10.
        int k = static_cast<int>(digits.size()) - 1;
        for (; k >= 0 && digits[static_cast<size_t>(k)] == '9'; --k)
            digits[static_cast<size_t>(k)] = '0';
        if (k < 0)
            digits.insert(0, 1, '1');
        else
            ++digits[static_cast<size_t>(k)];
    }
    DecimalParts r;
    r.neg = p.neg;
    const size_t wholeLen = digits.size() - static_cast<size_t>(decimals);
    r.whole = digits.substr(0, wholeLen);
    r.frac = digits.substr(wholeLen);
    r.whole.erase(0, std::min(r.whole.size(), r.whole.find_first_not_of('0')));
    while (!r.frac.empty() && r.frac.back() == '0')
        r.frac.pop_back();
    return r;
}

NumberFault ScaledOfParts(const DecimalParts& p, const NumberBound& bound, Scaled& out) {
    // The length is limited first so that stoll cannot throw, and the whole part is compared with
    // the bound before it is multiplied by kScale, so the product cannot overflow.
    if (p.whole.size() > 15)
        return NumberFault::OutOfRange;
    const Scaled whole = p.whole.empty() ? 0 : std::stoll(p.whole);
    if (whole > bound.max / kScale)
        return NumberFault::OutOfRange;
    if (static_cast<int>(p.frac.size()) > bound.decimals)
        return NumberFault::TooManyDecimals;
    std::string f = p.frac;
    // Pads to four places, so 25 becomes 2500. bound.decimals must therefore not exceed 4, or the
    // unsigned subtraction would wrap.
    f.append(4 - f.size(), '0');
    const Scaled v = whole * kScale + std::stoll(f);
    // The fraction can still cross the limit: with a maximum of 99.99, 99.995 passes the
    // whole-part test and fails here.
    if (v > bound.max)
        return NumberFault::OutOfRange;
    out = p.neg ? -v : v;
    return NumberFault::None;
}

} // namespace

// Null and blank text count as 0 without a fault, so a required field needs its own check.
// Booleans are refused here, although ScaledOf accepts them. On a fault, out stays 0.
NumberFault ReadBounded(const wire::Json& value, const NumberBound& bound, Scaled& out) {
    out = 0;
    if (value.is_null())
        return NumberFault::None;
    // Unsigned values must be tested first: is_number_integer is true for them too, and one above
    // the signed 64-bit range would turn negative when read as signed.
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(bound.max / kScale))
            return NumberFault::OutOfRange;
        out = static_cast<Scaled>(v) * kScale;
        return NumberFault::None;
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v > bound.max / kScale || v < -(bound.max / kScale))
            return NumberFault::OutOfRange;
        out = v * kScale;
        return NumberFault::None;
    }
    DecimalParts p;
    if (value.is_number_float()) {
        const double x = value.get<double>();
        if (!std::isfinite(x))
            return NumberFault::NotNumber;
        if (std::fabs(x) > 1e16)
            return NumberFault::OutOfRange;
        char buf[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, so 0.1 yields one decimal and not its binary expansion.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
        if (ec != std::errc() || !SplitDecimal(std::string_view(buf, end - buf), p))
            return NumberFault::NotNumber;
        if (static_cast<int>(p.frac.size()) > bound.decimals) {
            // Binary noise of a sum or product, not a digit the user typed.
            const DecimalParts r = RoundedParts(p, bound.decimals);
            const std::string text = (r.neg ? "-" : "") + (r.whole.empty() ? "0" : r.whole) +
                                     (r.frac.empty() ? "" : "." + r.frac);
            const double y = std::strtod(text.c_str(), nullptr);
            // The rounded value replaces the original only within four steps between neighbouring
            // doubles. 0.1 + 0.2 arrives as 0.30000000000000004, one step from 0.3, and is
            // accepted. 1.23456 is far from 1.2346, keeps its digits and is reported as having too
            // many decimals.
            const double ulp = std::nextafter(std::fabs(x), INFINITY) - std::fabs(x);
            if (std::fabs(x - y) <= 4 * ulp)
                p = r;
        }
        return ScaledOfParts(p, bound, out);
    }
    if (value.is_string()) {
        const std::string t = TrimText(value.get<std::string>());
        if (t.empty())
            return NumberFault::None;
        if (!SplitDecimal(t, p))
            return NumberFault::NotNumber;
        return ScaledOfParts(p, bound, out);
    }
    return NumberFault::NotNumber;
}

std::string NumberFaultMessage(NumberFault fault, int line, const std::string& field,
                               const NumberBound& bound) {
    // A line number of 0 or less leaves out the row prefix, for fields that belong to no row.
    const std::string where = (line > 0 ? "第" + std::to_string(line) + "行" : "") + field;
    switch (fault) {
    case NumberFault::OutOfRange:
        return where + "超出范围！";
    case NumberFault::TooManyDecimals:
        return where + "最多" + std::to_string(bound.decimals) + "位小数！";
    case NumberFault::NotNumber:
        return where + "不是有效的数字！";
    case NumberFault::None:
        break;
    }
    return {};
}

// |amount - quantity x price| <= |quantity| x 0.005 + 0.005: a price rounded to 2 places from
// a typed amount still fits (10.00 for 3 at 3.33).
bool AmountFitsPrice(Scaled qty, Scaled price, Scaled amount) {
    // Both sides carry the scale squared, so nothing is divided or rounded. For 3 at 3.33 and
    // 10.00, diff is 1000000000 - 999000000 = 1000000, and the tolerance is 1500000 + 500000 =
    // 2000000.
    const __int128 diff =
        static_cast<__int128>(amount) * kScale - static_cast<__int128>(qty) * price;
    const __int128 tolerance = static_cast<__int128>(qty) * 50 + static_cast<__int128>(50) * kScale;
    return (diff < 0 ? -diff : diff) <= tolerance;
}

// Spreads a whole-cent total over the weights in proportion, to whole cents that add up to the
// total exactly: each share rounded down, the cents left over to the largest remainders (the
// earlier line on a tie). All zeros when the weights add up to nothing.
std::vector<Scaled> SpreadCents(Scaled total, const std::vector<Scaled>& weights) {
    std::vector<Scaled> out(weights.size(), 0);
    __int128 sum = 0;
    for (Scaled w : weights)
        sum += w;
    if (total == 0 || sum <= 0)
        return out;
    // Works on the absolute total in cents, so a negative total is split exactly like a positive
    // one; the sign returns in the last loop. 1.00 over three equal weights gives 33 each with one
    // cent left, which goes to the first: 34, 33, 33.
    const __int128 cents = (total < 0 ? -static_cast<__int128>(total) : total) / 100;
    std::vector<std::pair<__int128, std::size_t>> rest;
    __int128 given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const __int128 n = cents * weights[i];
        out[i] = static_cast<Scaled>(n / sum);
        given += out[i];
        rest.push_back({n % sum, i});
    }
    // The sort has to be stable, or lines with equal remainders could swap and the spare cents
    // would land on a different line.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; given < cents && k < rest.size(); ++k, ++given)
        ++out[rest[k].second];
    for (Scaled& s : out)
        s = (total < 0 ? -s : s) * 100;
    return out;
}

// Whole values become JSON integers, so 30000 is written as 3 and not 3.0, while 25000 becomes
// 2.5.
wire::Json NumberOf(Scaled value) {
    if (value % kScale == 0)
        return static_cast<std::int64_t>(value / kScale);
    return std::stod(DecimalText(value));
}

std::string NumberText(Scaled v) {
    if (v % kScale == 0)
        return std::to_string(v / kScale);
    // The nearest double of v / 10^4 is v / 10^4 in doubles while v is exact in one.
    constexpr Scaled kExact = Scaled(1) << 53;
    if (v <= -kExact || v >= kExact)
        return wire::ValueText(NumberOf(v));
    char buf[64];
    // This is the JSON library's own number formatter, which keeps the text the same as a
    // serialised number. It writes no terminating NUL, so the returned end sets the length.
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, static_cast<double>(v) / kScale);
    return std::string(buf, end);
}

} // namespace store::ledger
