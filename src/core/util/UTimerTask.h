#pragma once
// Background task: an optional step on a worker thread, then a completion step on the main
// thread. The completion is queued to the main thread, so a task started from an event handler
// completes only after that handler has returned and the loop runs again.
#include <QThread>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace core {

using Json = nlohmann::ordered_json;
using TaskStep = std::function<void(Json& items)>;

class TTimerTask : public QThread {
    Q_OBJECT
public:
    TTimerTask(Json items, TaskStep doFun, TaskStep doFunEnd);

    Json qItems;
    TaskStep qDoFun;    // worker step; must not touch widgets
    TaskStep qDoFunEnd; // completion step, main thread

protected:
    void run() override;
};

// Shows the wait window over the main window first when showWait is set (the completion closes
// it with CloseWaitForm when it wants). items defaults to an empty object. Never throws.
void StartTimerTask(std::optional<Json> items, bool showWait, TaskStep doFun, TaskStep doFunEnd);

} // namespace core
