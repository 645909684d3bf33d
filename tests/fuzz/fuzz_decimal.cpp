// Decimal texts and numbers as the store reads them: exact, bounded, and read back unchanged.
#include "FuzzCheck.h"
#include "store/CacheStore.h"
#include "store/ledger/Decimal.h"
#include "wire/Json.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    long long scaled = 0;
    if (store::ParseDecimal(text, &scaled)) {
        long long back = 0;
        // The numbers are compared, not the texts, so the written form may differ from the input
        // as long as it reads back to the same value.
        FUZZ_CHECK(store::ParseDecimal(store::DecimalText(scaled), &back));
        FUZZ_CHECK(back == scaled);
    }
    using namespace store::ledger;
    const Scaled a = ScaledOf(wire::Json(text));
    const wire::ParseResult parsed = wire::ParseLenient(text);
    const Scaled b = parsed.ok ? ScaledOf(parsed.value) : 0;
    (void)RoundCents(a);
    (void)NumberOf(b);
    // Three 64-bit integers take 24 bytes. They are copied out because data carries no alignment
    // promise, and a zero third value is left out.
    if (size >= 24) {
        std::int64_t x[3];
        std::memcpy(x, data, sizeof x);
        if (x[2] != 0)
            (void)MulDiv(x[0], x[1], x[2]);
    }
    return 0;
}
