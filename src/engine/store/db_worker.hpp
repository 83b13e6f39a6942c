#pragma once
// A thread of its own for work that may wait on the disk (a synced database commit), so the
// main thread never does. Jobs run one at a time in the order they were posted; a job's
// completion runs on the main thread during a later drain of the main queue, and counts as
// work in flight until then.
#include "engine/core/main_queue.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

    // A job posted again and again (the journal of the ride in progress, rewritten at every
    // sample), made once so that posting it allocates nothing. Posted while it still waits to
    // run, it runs once: the job itself takes whatever is newest when it runs. It keeps its
    // place in the order among the other jobs from its first post on.
    struct Standing {
        Job job;
        MainQueue::Job done;
    private:
        friend class DbWorker;
        bool queued = false;                         // under the worker's lock
        int unfinished = 0;                          // main thread: runs whose done has not run
        std::optional<MainQueue::Activity> activity; // main thread: while unfinished
    };
    void post(const std::shared_ptr<Standing>& standing);

private:
    struct Entry {
        Job job;
        MainQueue::Job done;
        std::shared_ptr<MainQueue::Activity> activity;
        std::shared_ptr<Standing> standing;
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
