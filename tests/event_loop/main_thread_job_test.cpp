// Main-thread jobs: run later, in queue order, from any thread.
#include "event_loop/main_thread_job.h"

#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tidepool::test {
namespace {

// Posts three jobs, one of them from a second thread, and checks that the first does not run
// inside the call that posts it and that waiting on the event loop then runs them in posting
// order.
TEST(MainThreadJobTest, RunsLaterInQueueOrderFromAnyThread) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    runOnMainThread([&] {
        order.push_back(1);
        threads.push_back(std::this_thread::get_id());
    });
    EXPECT_TRUE(order.empty());
    std::thread([&] {
        runOnMainThread([&] {
            order.push_back(2);
            threads.push_back(std::this_thread::get_id());
        });
    }).join();
    // Posted only after the join, so the order 1, 2, 3 is fixed; this job records no thread.
    runOnMainThread([&] { order.push_back(3); });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (const std::thread::id thread : threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

} // namespace
} // namespace tidepool::test
