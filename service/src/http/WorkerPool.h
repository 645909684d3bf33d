#pragma once
// The workers that run requests. A request goes to the worker that became idle last, so that
// under light and moderate load the same few threads, with their warm caches and store
// connections, serve nearly everything, and each is woken on its own, not through a shared queue.
// A worker that waits for a password check (its turn among the checks, a hash slot) says so with
// a BlockingWait: while requests queue, a stand-in worker takes its place, so a burst of logins
// never leaves the other calls without workers. Stand-ins are bounded and end when not needed.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <httplib.h>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

class WorkerPool : public httplib::TaskQueue {
public:
    // standIns: how many workers may be added at most for workers that wait.
    WorkerPool(std::size_t workers, std::size_t standIns);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then ends every worker.
    void shutdown() override;

    // Marks the calling worker as waiting for a while (nothing when the thread is no worker).
    // Nested waits count once.
    class BlockingWait {
    public:
        BlockingWait();
        ~BlockingWait();
        BlockingWait(const BlockingWait&) = delete;
        BlockingWait& operator=(const BlockingWait&) = delete;

    private:
        WorkerPool* pool_ = nullptr;
    };

private:
    struct Worker {
        std::condition_variable wake;
        std::function<void()> job;
    };
    void run(bool standIn, std::list<std::thread>::iterator self);
    // Adds a worker while some wait and requests queue; with mutex_ held.
    void standInIfNeeded();
    void spawn(bool standIn);

    std::mutex mutex_;
    std::condition_variable allEnded_;
    std::vector<std::function<void()>> queued_; // oldest first, while no worker is idle
    std::size_t queuedFrom_ = 0;
    std::vector<Worker*> idle_; // the last one became idle last
    std::size_t workers_;
    std::size_t most_;        // workers and stand-ins together
    std::size_t alive_ = 0;   // threads running
    std::size_t waiting_ = 0; // workers inside a BlockingWait
    bool stopping_ = false;
    std::list<std::thread> threads_;  // running
    std::list<std::thread> finished_; // stand-ins that ended, joined by a worker or at shutdown
};

} // namespace service
