#include "WorkerPool.h"

#include <algorithm>
#include <thread>

namespace service {

namespace {

thread_local WorkerPool* tlsPool = nullptr;
thread_local int tlsWaitDepth = 0;

} // namespace

WorkerPool::WorkerPool(std::size_t workers, std::size_t standIns)
    : workers_(std::max<std::size_t>(workers, 1)), most_(workers_ + standIns) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < workers_; ++i)
        spawn(false);
}

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::spawn(bool standIn) {
    ++alive_;
    // With mutex_ held: the thread finds its handle in place before it may end.
    threads_.emplace_back();
    const auto self = std::prev(threads_.end());
    *self = std::thread([this, standIn, self] { run(standIn, self); });
}

void WorkerPool::standInIfNeeded() {
    if (!stopping_ && waiting_ > 0 && queuedFrom_ < queued_.size() && idle_.empty() &&
        alive_ - waiting_ < workers_ && alive_ < most_)
        spawn(true);
}

void WorkerPool::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    if (idle_.empty()) {
        queued_.push_back(std::move(fn));
        standInIfNeeded();
        return;
    }
    Worker* w = idle_.back();
    idle_.pop_back();
    w->job = std::move(fn);
    lock.unlock();
    w->wake.notify_one();
}

void WorkerPool::shutdown() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (Worker* w : idle_)
        w->wake.notify_one();
    allEnded_.wait(lock, [this] { return alive_ == 0; });
    std::list<std::thread> all;
    all.splice(all.end(), threads_);
    all.splice(all.end(), finished_);
    lock.unlock();
    for (auto& t : all)
        t.join();
}

void WorkerPool::run(bool standIn, std::list<std::thread>::iterator self) {
    tlsPool = this;
    Worker me;
    std::unique_lock lock(mutex_);
    for (;;) {
        std::function<void()> job;
        if (!finished_.empty() && !stopping_) {
            // Stand-ins that ended are joined here, not by the thread that hands out requests.
            std::list<std::thread> done;
            done.swap(finished_);
            lock.unlock();
            for (auto& t : done)
                t.join();
            lock.lock();
            continue;
        }
        if (queuedFrom_ < queued_.size()) {
            job = std::move(queued_[queuedFrom_++]);
            if (queuedFrom_ == queued_.size()) {
                queued_.clear();
                queuedFrom_ = 0;
            }
        } else if (stopping_ || (standIn && alive_ - waiting_ > workers_)) {
            break; // a stand-in ends once the workers it stood in for are back
        } else {
            idle_.push_back(&me);
            me.wake.wait(lock, [&] { return me.job || stopping_; });
            if (!me.job) {
                std::erase(idle_, &me);
                continue;
            }
            job = std::move(me.job);
            me.job = nullptr;
        }
        lock.unlock();
        job();
        lock.lock();
    }
    --alive_;
    tlsPool = nullptr;
    if (standIn && !stopping_)
        finished_.splice(finished_.end(), threads_, self);
    allEnded_.notify_all();
}

WorkerPool::BlockingWait::BlockingWait() {
    if (!tlsPool || tlsWaitDepth++ > 0)
        return;
    pool_ = tlsPool;
    std::lock_guard lock(pool_->mutex_);
    ++pool_->waiting_;
    pool_->standInIfNeeded();
}

WorkerPool::BlockingWait::~BlockingWait() {
    if (!tlsPool)
        return;
    --tlsWaitDepth;
    if (!pool_)
        return;
    std::lock_guard lock(pool_->mutex_);
    --pool_->waiting_;
}

} // namespace service
