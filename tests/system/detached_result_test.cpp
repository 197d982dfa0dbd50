// A detached result through a job held at a gate: arriving in time, late, never while its owner
// lives, and cancelled.
#include "system/detached_result.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

namespace tidepool {
namespace {

using std::chrono::steady_clock;

// Long enough for a job let go to end on a loaded machine; only a fault waits it out.
constexpr std::chrono::seconds BOUND{20};

struct Gate {
    std::mutex lock;
    std::condition_variable openSignal;
    bool isOpen = false;

    void open() {
        const std::lock_guard hold(lock);
        isOpen = true;
        openSignal.notify_all();
    }
    bool openBy(steady_clock::time_point until) {
        std::unique_lock hold(lock);
        return openSignal.wait_until(hold, until, [this] { return isOpen; });
    }
};

// A value that says when the last share of it goes, wherever that is.
struct Marker {
    Marker(std::string word, Gate* gone) : word(std::move(word)), gone(gone) {}
    ~Marker() { gone->open(); }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;

    std::string word;
    Gate* gone;
};
using Value = std::shared_ptr<Marker>;

enum class Release { beforeFirstWait, afterFirstWait, afterOwnerGone, never };

struct Case {
    const char* name;
    Release release;     // when the test lets the job end
    bool cancel;         // cancel() after the first wait
    const char* arrived; // the word taken at the second wait; none when the owner went first
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class DetachedResultTest : public testing::TestWithParam<Case> {};

TEST_P(DetachedResultTest, WaitsUntilTheDeadlineAndTakesWhatArrived) {
    const Case& c = GetParam();
    Gate release;
    Gate markerGone;
    Gate jobEnded;
    {
        const auto result = DetachedResult<Value>::start([&](const CancelToken& token) {
            while (!release.openBy(steady_clock::now() + std::chrono::milliseconds(10))) {
                if (token.isCancelled()) {
                    jobEnded.open();
                    return std::make_shared<Marker>("cancelled", &markerGone);
                }
            }
            jobEnded.open();
            return std::make_shared<Marker>("done", &markerGone);
        });
        if (c.release == Release::beforeFirstWait) {
            release.open();
            ASSERT_TRUE(result.arrivedBy(steady_clock::now() + BOUND));
        } else {
            EXPECT_FALSE(result.arrivedBy(steady_clock::now() + std::chrono::milliseconds(50)));
            if (c.release == Release::afterOwnerGone) {
                // The worker still runs; its value has nowhere to go but its own share.
                ASSERT_FALSE(jobEnded.openBy(steady_clock::now()));
            }
        }
        if (c.cancel) {
            result.cancel();
        }
        if (c.release == Release::afterFirstWait) {
            release.open();
        }
        if (c.arrived != nullptr) {
            ASSERT_TRUE(result.arrivedBy(steady_clock::now() + BOUND));
            const DetachedResult<Value> copy = result;
            EXPECT_EQ(copy, result);
            EXPECT_EQ(copy.value()->word, c.arrived);
            Value taken = std::move(result.value());
            EXPECT_EQ(taken->word, c.arrived);
            EXPECT_EQ(result.value(), nullptr) << "taken, not copied";
            EXPECT_FALSE(markerGone.openBy(steady_clock::now()));
        }
    }
    if (c.release == Release::afterOwnerGone) {
        EXPECT_FALSE(markerGone.openBy(steady_clock::now()));
        release.open();
    }
    // Every share of the value has gone: the worker's with its state, once it ended.
    EXPECT_TRUE(jobEnded.openBy(steady_clock::now() + BOUND));
    EXPECT_TRUE(markerGone.openBy(steady_clock::now() + BOUND));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetachedResultTest,
    testing::Values(
        Case{"arrives in time", Release::beforeFirstWait, false, "done"},
        Case{"arrives late, taken at the next wait", Release::afterFirstWait, false, "done"},
        Case{"never arrives while the owner lives", Release::afterOwnerGone, false, nullptr},
        Case{"cancelled: the job ends early, and its value arrives", Release::never, true,
             "cancelled"}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* at = info.param.name; *at != '\0'; ++at) {
            if (std::isalnum(static_cast<unsigned char>(*at))) {
                name += *at;
            } else if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        }
        return name;
    });

// Two waits on one job that is not there yet: each owner keeps its own deadline.
TEST(DetachedResult, EachWaitKeepsItsOwnDeadline) {
    Gate release;
    const auto result = DetachedResult<int>::start([&](const CancelToken&) {
        release.openBy(steady_clock::now() + BOUND);
        return 7;
    });
    const auto before = steady_clock::now();
    EXPECT_FALSE(result.arrivedBy(before));
    EXPECT_FALSE(result.arrivedBy(before + std::chrono::milliseconds(30)));
    EXPECT_GE(steady_clock::now() - before, std::chrono::milliseconds(30));
    release.open();
    ASSERT_TRUE(result.arrivedBy(steady_clock::now() + BOUND));
    EXPECT_EQ(result.value(), 7);
    EXPECT_TRUE(result.arrivedBy(before)) << "once arrived, a deadline passed no longer counts";
}

} // namespace
} // namespace tidepool
