// Cancel tokens: a flag, a deadline, or both.
#include "system/cancel_token.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Checks that a token counts as cancelled once its flag is set or its deadline has passed,
// whichever comes first.
TEST(CancelToken, FlagOrDeadline) {
    using std::chrono::steady_clock;
    const auto past = steady_clock::now() - std::chrono::seconds(1);
    const auto future = steady_clock::now() + std::chrono::hours(1);
    std::atomic<bool> flag{false};
    const CancelToken token(&flag);
    EXPECT_FALSE(token.withDeadline(future).isCancelled());
    EXPECT_TRUE(token.withDeadline(past).isCancelled());
    // A later deadline cannot extend an earlier one.
    EXPECT_TRUE(token.withDeadline(past).withDeadline(future).isCancelled()) << "earlier stays";
    EXPECT_TRUE(CancelToken().withDeadline(past).isCancelled());
    // Derived while the flag is still false, so the last check shows that the flag is read at the
    // time of asking.
    const CancelToken bounded = token.withDeadline(future);
    flag = true;
    EXPECT_TRUE(bounded.isCancelled()) << "the flag still counts";
}

} // namespace
} // namespace tidepool
