#include "UTimerTask.h"

#include "core/dialogs/UWaitForm.h"

#include <QCoreApplication>

namespace core {

TTimerTask::TTimerTask(Json items, TaskStep doFun, TaskStep doFunEnd)
    : qItems(std::move(items)), qDoFun(std::move(doFun)), qDoFunEnd(std::move(doFunEnd)) {}

void TTimerTask::run() {
    if (qDoFun) {
        try {
            qDoFun(qItems);
        } catch (...) {
            // A failing worker step still lets the completion run.
        }
    }
}

void StartTimerTask(std::optional<Json> items, bool showWait, TaskStep doFun, TaskStep doFunEnd) {
    try {
        if (showWait)
            ShowWaitForm(nullptr);
        auto* task = new TTimerTask(items ? std::move(*items) : Json::object(), std::move(doFun),
                                    std::move(doFunEnd));
        // The application object lives on the main thread: the completion is queued there.
        QObject::connect(task, &QThread::finished, QCoreApplication::instance(), [task] {
            if (task->qDoFunEnd)
                task->qDoFunEnd(task->qItems);
            task->deleteLater();
        });
        task->start();
    } catch (...) {
    }
}

} // namespace core
