/*
 * Finds the client build number to announce, from the setting itself or, for "published", from the
 * first line of a file, and passes either text through one strict parser that answers 0 for
 * whatever is not plain digits.
 */
#include "ClientRelease.h"

#include <cstdlib>
#include <fstream>

namespace service {

namespace {

std::int64_t PositiveNumber(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // Eighteen digits still fit into 64 bits, so strtoll cannot overflow.
    if (text.empty() || text.size() > 18)
        return 0;
    for (char c : text)
        if (c < '0' || c > '9')
            return 0;
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

std::int64_t ConfiguredClientBuild(const ServiceSettings& settings, const std::string& dataDir) {
    const std::string setting = settings.text("client_build");
    if (setting != "published")
        return PositiveNumber(setting);
    std::ifstream in(dataDir + "/files/" + kPublishedBuildFile);
    std::string line;
    if (!in || !std::getline(in, line))
        return 0;
    return PositiveNumber(line);
}

std::int64_t ConfiguredClientBuild(const ServiceSettings& settings) {
    return ConfiguredClientBuild(settings, settings.text("data_dir"));
}

} // namespace service
