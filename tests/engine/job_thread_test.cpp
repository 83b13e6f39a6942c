#include "engine/core/job_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using engine::JobThread;
using engine::MainQueue;

// Jobs run in order off the main thread; each completion runs on the main queue's drain, and
// the work counts as in flight from the post until its completion has run.
TEST(JobThread, RunsInOrderAndCountsAsInFlightUntilTheCompletionRan) {
    MainQueue q;
    std::vector<int> ran, completed;
    {
        JobThread t(q, JobThread::AtStop::RunPending);
        for (int i = 0; i < 5; ++i)
            t.post([&ran, &completed, i]() -> MainQueue::Job {
                ran.push_back(i);
                if (i == 2) throw std::runtime_error("a job that fails");
                return [&completed, i] { completed.push_back(i); };
            });
        EXPECT_GT(q.busy(), 0);
    }   // RunPending: every job posted has run when the thread is gone
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_GT(q.busy(), 0) << "completions waiting on the queue still count";
    q.drain();
    EXPECT_EQ(completed, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_TRUE(q.idle());
}

TEST(JobThread, DropPendingLetsTheJobUnderWayFinishAndDropsTheRest) {
    MainQueue q;
    std::promise<void> begun, release;
    std::atomic<int> ran{0};
    std::thread releaser;
    {
        JobThread t(q, JobThread::AtStop::DropPending);
        t.post([&]() -> MainQueue::Job {
            begun.set_value();
            release.get_future().wait();
            ++ran;
            return {};
        });
        for (int i = 0; i < 3; ++i) t.post([&]() -> MainQueue::Job { ++ran; return {}; });
        begun.get_future().wait();
        // Lets the job go once the thread's end has begun below (it waits for the job).
        releaser = std::thread([&] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); release.set_value(); });
    }
    releaser.join();
    EXPECT_EQ(ran.load(), 1);
    q.drain();
    EXPECT_TRUE(q.idle()) << "dropped jobs no longer count as in flight";
}
