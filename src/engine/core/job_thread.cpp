/*
 * One worker takes entries in order from a list guarded by mu_, runs each with the lock released,
 * and posts its completion to the main queue, holding an Activity until that has run. A Standing
 * entry waits in the list at most once, and its overlapping runs share one Activity.
 */
#include "engine/core/job_thread.hpp"

namespace engine {

JobThread::JobThread(MainQueue& queue, AtStop atStop) : queue_(queue), atStop_(atStop), thread_([this] { run(); }) {}

JobThread::~JobThread() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        // With the list emptied under the lock, the worker returns at its next wait; otherwise it
        // drains the list first.
        if (atStop_ == AtStop::DropPending) jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void JobThread::post(Work work) {
    {
        std::lock_guard lock(mu_);
        jobs_.push_back({std::move(work), std::make_shared<MainQueue::Activity>(queue_), nullptr});
    }
    wake_.notify_one();
}

void JobThread::post(const std::shared_ptr<Standing>& s) {
    bool queued = false;
    {
        std::lock_guard lock(mu_);
        if (!s->queued) {
            s->queued = queued = true;
            jobs_.push_back({{}, nullptr, s});
        }
    }
    if (!queued) return;
    // Needs no lock: the completion that lowers the count also runs on the main thread, so never
    // before this line. Going 0 to 1 makes the activity, 1 to 2 keeps it.
    if (s->unfinished++ == 0) s->activity.emplace(queue_);
    wake_.notify_one();
}

void JobThread::run() {
    for (;;) {
        Entry e;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;   // stopping, and nothing left to run
            e = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (e.standing) {
            {
                // Posted again from here on, it runs again: what comes meanwhile is not lost.
                std::lock_guard lock(mu_);
                e.standing->queued = false;
            }
            MainQueue::Job done;
            // A throw leaves done empty, but the post still happens, so unfinished drops again.
            try {
                if (e.standing->work) done = e.standing->work();
            } catch (...) {
            }
            queue_.post([s = std::move(e.standing), done = std::move(done)] {
                if (done) done();
                if (--s->unfinished == 0) s->activity.reset();
            });
            continue;
        }
        MainQueue::Job done;
        try {
            if (e.work) done = e.work();
        } catch (...) {
        }
        // The activity goes with the completion, so the queue never looks idle in between.
        queue_.post([done = std::move(done), activity = std::move(e.activity)] {
            if (done) done();
        });
    }
}

} // namespace engine
