#include "engine/store/db_worker.hpp"

namespace engine::store {

DbWorker::DbWorker(MainQueue& queue) : queue_(queue), thread_([this] { run(); }) {}

DbWorker::~DbWorker() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DbWorker::post(Job job, MainQueue::Job done) {
    {
        std::lock_guard lock(mu_);
        jobs_.push_back({std::move(job), std::move(done), std::make_shared<MainQueue::Activity>(queue_), nullptr});
    }
    wake_.notify_one();
}

void DbWorker::post(const std::shared_ptr<Standing>& s) {
    bool queued = false;
    {
        std::lock_guard lock(mu_);
        if (!s->queued) {
            s->queued = queued = true;
            jobs_.push_back({{}, {}, nullptr, s});
        }
    }
    if (!queued) return;
    if (s->unfinished++ == 0) s->activity.emplace(queue_);
    wake_.notify_one();
}

void DbWorker::run() {
    for (;;) {
        Entry e;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;   // stopping, and nothing left to write
            e = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (e.standing) {
            {
                // Posted again from here on, it runs again: what comes meanwhile is written too.
                std::lock_guard lock(mu_);
                e.standing->queued = false;
            }
            try {
                if (e.standing->job) e.standing->job();
            } catch (...) {
            }
            queue_.post([s = std::move(e.standing)] {
                if (s->done) s->done();
                if (--s->unfinished == 0) s->activity.reset();
            });
            continue;
        }
        try {
            if (e.job) e.job();
        } catch (...) {
        }
        // The activity is handed on, so the work counts as in flight until `done` has run.
        queue_.post([done = std::move(e.done), activity = std::move(e.activity)] {
            if (done) done();
        });
    }
}

} // namespace engine::store
