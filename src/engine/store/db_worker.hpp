#pragma once
// A thread of its own for work that may wait on the disk (a synced database commit), so the
// main thread never does. Jobs run one at a time in the order they were posted; a job's
// completion runs on the main thread during a later drain of the main queue, and counts as
// work in flight until then.
#include "engine/core/main_queue.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine::store {

class DbWorker {
public:
    using Job = std::function<void()>;

    // `queue` must outlive the worker.
    explicit DbWorker(MainQueue& queue);
    // Runs every job already posted (their completions are posted but may never run), then stops.
    ~DbWorker();
    DbWorker(const DbWorker&) = delete;
    DbWorker& operator=(const DbWorker&) = delete;

    // Main thread. What `job` throws is swallowed: jobs report their own failures.
    void post(Job job, MainQueue::Job done = {});

private:
    struct Entry {
        Job job;
        MainQueue::Job done;
        std::shared_ptr<MainQueue::Activity> activity;
    };
    void run();

    MainQueue& queue_;
    std::mutex mu_;
    std::condition_variable wake_;
    std::deque<Entry> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace engine::store
