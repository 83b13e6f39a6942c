#include "engine/store/db_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

using engine::MainQueue;
using engine::store::DbWorker;

namespace {
// Drains the main queue until `done` or a bound of two seconds.
template <class Pred> bool drainUntil(MainQueue& q, Pred done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (q.drain() == 0) q.waitForJob(std::chrono::milliseconds(10));
    }
    return true;
}
}

// A standing job posted many times while it waits runs once, in the place of its first post,
// and counts as work in flight until its completion has run.
TEST(DbWorker, AStandingJobPostedWhileItWaitsRunsOnceInItsPlace) {
    MainQueue q;
    std::vector<std::string> ran;   // written on the worker thread, read after it is idle
    int done = 0;
    std::promise<void> release;
    auto gate = release.get_future().share();
    auto standing = std::make_shared<DbWorker::Standing>([&] {
        ran.push_back("standing");
        return MainQueue::Job([&] { ++done; });
    });
    {
        DbWorker w(q);
        w.post([gate, &ran] { gate.wait(); ran.push_back("first"); });   // holds the worker
        for (int i = 0; i < 5; ++i) w.post(standing);
        w.post([&ran] { ran.push_back("after"); });
        release.set_value();
        ASSERT_TRUE(drainUntil(q, [&] { return q.idle(); }));
        EXPECT_EQ(ran, (std::vector<std::string>{"first", "standing", "after"}));
        EXPECT_EQ(done, 1);
        // Posted again once it ran, it runs again.
        w.post(standing);
        ASSERT_TRUE(drainUntil(q, [&] { return q.idle(); }));
        EXPECT_EQ(ran.back(), "standing");
        EXPECT_EQ(done, 2);
    }
}
