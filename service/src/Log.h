#pragma once
// One line at a time to stderr; callers never pass passwords or request bodies.
#include <string>

namespace service {
void LogLine(const std::string& line);
}
