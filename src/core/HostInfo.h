#pragma once
// The two facts about this computer that every request names.
#include <string>

namespace core {

// First non-loopback IPv4 address of an interface that is up, as text; "" when none.
std::string GetLocalIP();
// The computer's host name; "" when unknown.
std::string GetComputerName();

} // namespace core
