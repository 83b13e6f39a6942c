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
#include <optional>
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

    // Work posted again and again (the journal of the ride in progress, rewritten at every
    // sample), made once so that posting it allocates nothing. Posted while it still waits to
    // run, it runs once: the work takes whatever is newest when it runs. It keeps the place of
    // the post that queued it among the other jobs.
    class Standing {
    public:
        explicit Standing(Work w) : work(std::move(w)) {}
        Work work;

    private:
        friend class JobThread;
        bool queued = false;                          // under the thread's lock
        int unfinished = 0;                           // main thread: runs whose completion has not run
        std::optional<MainQueue::Activity> activity;  // main thread: while unfinished
    };
    void post(const std::shared_ptr<Standing>& standing);

private:
    struct Entry {
        Work work;
        std::shared_ptr<MainQueue::Activity> activity;
        std::shared_ptr<Standing> standing;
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
