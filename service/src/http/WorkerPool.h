#pragma once
// The workers that run requests. A request goes to the worker that became idle last, so that
// under light and moderate load the same few threads, with their warm caches and store
// connections, serve nearly everything, and each is woken on its own, not through a shared queue.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

class WorkerPool : public httplib::TaskQueue {
public:
    explicit WorkerPool(std::size_t workers);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then ends every worker.
    void shutdown() override;

private:
    struct Worker {
        std::condition_variable wake;
        std::function<void()> job;
    };
    void run(Worker& me);

    std::mutex mutex_;
    std::vector<std::function<void()>> queued_; // oldest first, while no worker is idle
    std::size_t queuedFrom_ = 0;
    std::vector<Worker*> idle_; // the last one became idle last
    bool stopping_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
};

} // namespace service
