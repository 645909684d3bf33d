/*
 * Keeps the table of operations that registrars fill and requests search, keyed by lower-case name
 * so that case never matters.
 */
#include "OpRegistry.h"

#include <map>
#include <memory>

namespace ops {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Filled during static initialisation only, read-only once the server runs.
std::map<std::string, std::unique_ptr<OpInfo>>& Registry() {
    // Built on first use, because registrars in other files may run before this file's own statics
    // are initialised.
    static std::map<std::string, std::unique_ptr<OpInfo>> ops;
    return ops;
}

} // namespace

void RegisterOp(OpInfo info) {
    const std::string key = Lower(info.name);
    // A second registration under the same name replaces the first.
    Registry()[key] = std::make_unique<OpInfo>(std::move(info));
}

const OpInfo* FindOp(std::string_view name) {
    const auto it = Registry().find(Lower(name));
    return it == Registry().end() ? nullptr : it->second.get();
}

} // namespace ops
