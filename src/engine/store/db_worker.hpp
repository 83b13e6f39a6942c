#pragma once
// A thread of its own for work that may wait on the disk (a synced database commit), so the
// main thread never does. Jobs run one at a time in the order they were posted; a job's
// completion runs on the main thread during a later drain of the main queue, and counts as
// work in flight until then.
#include "engine/core/job_thread.hpp"

namespace engine::store {

class DbWorker {
public:
    using Job = std::function<void()>;
    // `queue` must outlive the worker.
    explicit DbWorker(MainQueue& queue) : thread_(queue, JobThread::AtStop::RunPending) {}
    // Runs every job already posted (their completions are posted but may never run), then stops.
    ~DbWorker() = default;

    // Main thread. What `job` throws is swallowed (jobs report their own failures); `done`
    // runs either way.
    void post(Job job, MainQueue::Job done = {}) {
        thread_.post([job = std::move(job), done = std::move(done)]() mutable {
            try {
                if (job) job();
            } catch (...) {
            }
            return std::move(done);
        });
    }

    // Work posted at every sample, made once: see JobThread::Standing.
    using Standing = JobThread::Standing;
    void post(const std::shared_ptr<Standing>& standing) { thread_.post(standing); }

private:
    JobThread thread_;
};

} // namespace engine::store
