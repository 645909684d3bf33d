/*
 * Hands a job straight to one sleeping thread's own slot, and queues it only when no thread is
 * idle. A thread that finishes a job looks at the queue before it goes idle, so queued jobs are
 * taken oldest first. One mutex guards the queue, the idle list, the job slots and the stop flag,
 * while the jobs themselves run outside it.
 */
#include "WorkerPool.h"

namespace service {

WorkerPool::WorkerPool(std::size_t workers) {
    workers_.reserve(workers);
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        Worker* w = workers_.back().get();
        threads_.emplace_back([this, w] { run(*w); });
    }
}

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    if (idle_.empty()) {
        queued_.push_back(std::move(fn));
        return;
    }
    Worker* w = idle_.back();
    idle_.pop_back();
    w->job = std::move(fn);
    lock.unlock();
    w->wake.notify_one();
}

void WorkerPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    for (auto& w : workers_)
        w->wake.notify_one();
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
}

void WorkerPool::run(Worker& me) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (queuedFrom_ < queued_.size()) {
                job = std::move(queued_[queuedFrom_++]);
                // Taken entries stay in the vector until the last is taken: with three queued,
                // queuedFrom_ reaches 3, equals the size, and both start over.
                if (queuedFrom_ == queued_.size()) {
                    queued_.clear();
                    queuedFrom_ = 0;
                }
            } else if (stopping_) {
                return;
            } else {
                idle_.push_back(&me);
                me.wake.wait(lock, [&] { return me.job || stopping_; });
                if (!me.job) {
                    // Stopping: leave the idle list, and run what may still be queued.
                    std::erase(idle_, &me);
                    continue;
                }
                job = std::move(me.job);
                // A moved-from std::function is in an unspecified state, and the next wait tests
                // job, so it is emptied explicitly.
                me.job = nullptr;
            }
        }
        job();
    }
}

} // namespace service
