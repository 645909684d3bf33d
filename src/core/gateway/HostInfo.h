#pragma once
// The two facts about this computer that every request names; the text helpers GetLocalIP and
// GetComputerNameText read them from here, so every place shows the same values.
#include <string>

namespace core {

// First non-loopback IPv4 address of an interface that is up, as text; "" when none.
std::string HostLocalIp();
// The computer's host name, at most 15 characters; "" when unknown.
std::string HostComputerName();

} // namespace core
