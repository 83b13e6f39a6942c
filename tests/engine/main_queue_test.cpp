/*
 * Checks that a MainQueue keeps posted jobs until drain runs them on the calling thread, and that
 * waiting and activity tokens work beside that.
 */
#include "engine/core/main_queue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using engine::MainQueue;

TEST(MainQueue, RunsJobsFromOtherThreadsInArrivalOrderOnDrain) {
    MainQueue q;
    std::vector<int> seen;
    std::thread t([&] { for (int i = 0; i < 100; ++i) q.post([&seen, i] { seen.push_back(i); }); });
    // Joined before the drain, so all 100 jobs are queued and the count is exact.
    t.join();
    EXPECT_EQ(q.drain(), 100u);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[std::size_t(i)], i);
}

TEST(MainQueue, JobPostedWhileDrainingWaitsForTheNextDrain) {
    MainQueue q;
    int runs = 0;
    // The outer job posts the inner one during the drain, which therefore returns 1 and leaves one
    // job queued.
    q.post([&] { ++runs; q.post([&] { ++runs; }); });
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(q.empty());
    q.drain();
    EXPECT_EQ(runs, 2);
}

TEST(MainQueue, ActivityTokensMakeTheQueueBusy) {
    MainQueue q;
    EXPECT_TRUE(q.idle());
    {
        MainQueue::Activity a(q);
        // The move hands the activity over instead of adding one, so busy() is 1, not 2.
        MainQueue::Activity b = std::move(a);
        EXPECT_EQ(q.busy(), 1);
    }
    EXPECT_TRUE(q.idle());
}

TEST(MainQueue, WaitingWakesForAJobFromAnotherThreadAndTimesOutWithoutOne) {
    MainQueue q;
    EXPECT_FALSE(q.waitForJob(std::chrono::milliseconds(5)));
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        q.post([] {});
    });
    // Bounded far above the producer's delay: only a lost wake-up would reach it.
    EXPECT_TRUE(q.waitForJob(std::chrono::seconds(20)));
    producer.join();
    EXPECT_EQ(q.drain(), 1u);
    // A job already queued is no reason to sleep.
    q.post([] {});
    EXPECT_TRUE(q.waitForJob(std::chrono::seconds(0)));
}
