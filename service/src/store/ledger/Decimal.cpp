#include "Decimal.h"

#include "store/CacheStore.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace store::ledger {

namespace {

const wire::Json& NullJson() {
    static const wire::Json n;
    return n;
}

} // namespace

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

Scaled RoundCents(Scaled value) {
    const Scaled q = value / 100;
    const Scaled r = value % 100;
    if (r >= 50)
        return (q + 1) * 100;
    if (r <= -50)
        return (q - 1) * 100;
    return q * 100;
}

Scaled MulDiv(Scaled a, Scaled b, Scaled c) {
    if (c == 0)
        return 0;
    const __int128 n = static_cast<__int128>(a) * b;
    __int128 q = n / c;
    const __int128 r = n % c;
    const __int128 absR = r < 0 ? -r : r;
    const __int128 absC = c < 0 ? -static_cast<__int128>(c) : c;
    if (absR * 2 >= absC)
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return static_cast<Scaled>(q);
}

wire::Json NumberOf(Scaled value) {
    if (value % kScale == 0)
        return static_cast<std::int64_t>(value / kScale);
    return std::stod(DecimalText(value));
}

} // namespace store::ledger
