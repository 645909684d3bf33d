// The lenient JSON reader: never throws, and what it reads writes back into text it reads again.
#include "FuzzCheck.h"
#include "wire/Json.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const wire::ParseResult r = wire::ParseLenient(text);
    if (!r.ok)
        return 0;
    const wire::ParseResult again = wire::ParseLenient(wire::DumpCompact(r.value));
    FUZZ_CHECK(again.ok);
    (void)wire::DumpAscii(r.value);
    return 0;
}
