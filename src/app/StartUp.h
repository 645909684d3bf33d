#pragma once
// The client's start sequence: single instance, the long-lived windows, the cache and message
// services, and the start-up login. main() and the end-to-end test run the same steps.
#include <memory>

namespace workspace {
class TFMain;
}
namespace core {
class TFWaitMask;
}

namespace app {

struct ClientWindows {
    std::unique_ptr<workspace::TFMain> main; // hidden until the login succeeds
    core::TFWaitMask* mask = nullptr;        // owned by the main window
};

// Steps up to the login: false (after the message) when another copy runs. Registers the local
// answers with the gateway and the shared message box.
bool CreateClientWindows(ClientWindows& windows);

// The start-up login; on success the main window shows and true is returned (the caller then
// runs the event loop). On failure every window is freed.
bool LoginAndShow(ClientWindows& windows);

} // namespace app
