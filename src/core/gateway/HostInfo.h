#pragma once
// The two facts about this computer that every request names (named apart from the general
// text helpers, whose fall-backs differ: here a failure gives "").
#include <string>

namespace core {

// First non-loopback IPv4 address of an interface that is up, as text; "" when none.
std::string HostLocalIp();
// The computer's host name; "" when unknown.
std::string HostComputerName();

} // namespace core
