// The operation endpoint's form reader: whole, and bounded to the fields it reads.
#include "FuzzCheck.h"
#include "wire/Envelope.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto all = wire::ParseForm(body);
    static const std::vector<std::string_view> keep = {"userdata", "data"};
    const auto some = wire::ParseForm(body, &keep, 48);
    // The bounded reader keeps what the whole reader finds under those names.
    if (some && all)
        for (const auto& [name, value] : *some) {
            const auto it = all->find(name);
            FUZZ_CHECK(it != all->end() && it->second == value);
        }
    if (some)
        FUZZ_CHECK(some->size() <= keep.size());
    // Encoding what was read gives it back.
    if (all && !all->empty()) {
        const auto back = wire::ParseForm(wire::EncodeForm(*all));
        FUZZ_CHECK(back && *back == *all);
    }
    return 0;
}
