// Rights lists as stored and as sent: read without failing, and a merge holds each kind once.
#include "FuzzCheck.h"
#include "auth/Rights.h"
#include "ops/RightsTemplate.h"
#include "wire/Json.h"

#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    const std::string sent = text.substr(0, cut);
    const std::string stored = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    // Six codes with nine flags give 54 lookups on the same list, whether or not it parses.
    for (int code : {0, -1, 10001, 10002, 10003, 20001})
        for (int flag = 0; flag <= 8; ++flag)
            (void)auth::RightsListGrants(sent, code, flag);
    // Text that does not parse is merged as a default Json value, so the merge also meets input
    // that is no list. The parity of the input length chooses its last argument.
    const wire::ParseResult a = wire::ParseLenient(sent);
    const wire::ParseResult b = wire::ParseLenient(stored);
    const wire::Json merged = ops::MergeGroupRights(a.ok ? a.value : wire::Json(),
                                                    b.ok ? b.value : wire::Json(), size % 2 == 0);
    FUZZ_CHECK(merged.is_array());
    std::set<std::string> codes;
    // insert reports false for a code already in the set, so a repeated ReCode stops the run.
    for (const wire::Json& e : merged)
        FUZZ_CHECK(codes.insert(wire::ValueText(e.value("ReCode", wire::Json()))).second);
    return 0;
}
