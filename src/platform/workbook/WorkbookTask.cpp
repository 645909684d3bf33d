/*
 * Runs Workbook::Open on a pool thread and reports back through a timer on the task's own thread.
 * Worker and task share a State by shared_ptr, so the worker can outlive the task. The worker
 * stores its results under the mutex and sets done last; Poll turns the atomics into signals.
 * ReadWaiting wraps the same path in a local event loop.
 */
#include "WorkbookTask.h"

#include <QEventLoop>
#include <QThreadPool>

#include <algorithm>
#include <mutex>

namespace platform::workbook {

// Each Start makes a new State, so an older worker still winding down writes to its own and cannot
// disturb the new read.
struct WorkbookTask::State {
    std::atomic_bool cancel{false};
    std::atomic_bool done{false};
    std::atomic<int> percent{0};
    std::mutex mutex; // guards the result fields below
    std::unique_ptr<Workbook> book;
    ReadError error = ReadError::None;
    QString message;
};

WorkbookTask::WorkbookTask(QObject* parent) : QObject(parent) {
    timer_.setInterval(30);
    connect(&timer_, &QTimer::timeout, this, &WorkbookTask::Poll);
}

WorkbookTask::~WorkbookTask() {
    Cancel();
}

void WorkbookTask::Start(const QString& path, const Limits& limits) {
    Cancel();
    auto st = std::make_shared<State>();
    state_ = st;
    // -1 lies outside 0..100, so the first poll emits progress even at 0.
    lastPercent_ = -1;
    QThreadPool::globalInstance()->start([st, path, limits] {
        ReadControl control;
        control.cancel = &st->cancel;
        control.progress = [st](qint64 done, qint64 total) {
            // 50 of 200 gives 25. A total of zero gives 0 instead of dividing by it.
            st->percent.store(total > 0 ? int(std::clamp<qint64>(done * 100 / total, 0, 100)) : 0);
        };
        ReadError e = ReadError::None;
        QString msg;
        auto book = Workbook::Open(path, &e, &msg, control, limits);
        {
            std::lock_guard lock(st->mutex);
            st->book = std::move(book);
            st->error = e;
            st->message = msg;
        }
        // Set after the results are stored, because TakeBook uses it as the sign that the book is
        // there.
        st->done.store(true);
    });
    timer_.start();
}

void WorkbookTask::Cancel() {
    // This is only a request: the worker stops at its next check.
    if (state_)
        state_->cancel.store(true);
}

bool WorkbookTask::IsRunning() const {
    return state_ && !state_->done.load();
}

void WorkbookTask::Poll() {
    if (!state_)
        return;
    const int p = state_->percent.load();
    if (p != lastPercent_) {
        lastPercent_ = p;
        emit progress(p);
    }
    if (state_->done.load()) {
        // Stopped before the signal, so a slot that calls Start again keeps its restarted timer.
        timer_.stop();
        emit finished();
    }
}

std::unique_ptr<Workbook> WorkbookTask::TakeBook() {
    if (!state_ || !state_->done.load())
        return nullptr;
    std::lock_guard lock(state_->mutex);
    // Ownership moves to the caller, so a second call returns null.
    return std::move(state_->book);
}

ReadError WorkbookTask::Error() const {
    if (!state_)
        return ReadError::None;
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

QString WorkbookTask::Message() const {
    if (!state_)
        return {};
    std::lock_guard lock(state_->mutex);
    return state_->message;
}

std::unique_ptr<Workbook> WorkbookTask::ReadWaiting(const QString& path, ReadError* error,
                                                    QString* message,
                                                    const std::function<void(int)>& onProgress,
                                                    const std::atomic_bool* cancel,
                                                    const Limits& limits) {
    WorkbookTask task;
    QEventLoop loop;
    QObject::connect(&task, &WorkbookTask::progress, &loop, [&](int p) {
        if (cancel && cancel->load())
            task.Cancel();
        if (onProgress)
            onProgress(p);
    });
    QObject::connect(&task, &WorkbookTask::finished, &loop, &QEventLoop::quit);
    task.Start(path, limits);
    // finished comes from a timer that needs this thread's event loop, so it cannot fire between
    // this check and exec. If the worker is already done, one direct Poll emits the signals
    // without a loop.
    if (task.IsRunning())
        loop.exec();
    else
        task.Poll();
    if (error)
        *error = task.Error();
    if (message)
        *message = task.Message();
    return task.TakeBook();
}

} // namespace platform::workbook
