#pragma once
// A thread of its own that runs posted work one job at a time, in the order posted, so the main
// thread never waits on it. Each job hands back what is to run on the main thread afterwards;
// that goes through the main queue and counts as work in flight (an `Activity`) from the post
// until it has run there.
#include "engine/core/main_queue.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

class JobThread {
public:
    // Runs on the thread; returns the completion for the main thread (empty: none). What it
    // throws is swallowed: a job reports its own failures through its completion.
    using Work = std::function<MainQueue::Job()>;
    // At the end: jobs not yet begun are dropped, or all run first.
    enum class AtStop { DropPending, RunPending };

    // `queue` must outlive the thread.
    JobThread(MainQueue& queue, AtStop atStop);
    // A job under way always finishes; completions posted may never run.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Main thread. Returns at once.
    void post(Work work);

private:
    struct Entry {
        Work work;
        std::shared_ptr<MainQueue::Activity> activity;
    };
    void run();

    MainQueue& queue_;
    const AtStop atStop_;
    std::mutex mu_;
    std::condition_variable wake_;
    std::deque<Entry> jobs_;
    bool stop_ = false;
    std::thread thread_;   // last: starts once everything above is made
};

} // namespace engine
