// The Crab against a recording status item, a screen lock the test turns and an idle time the test
// sets: its frames at each mood's pace, and its rest while locked, idle or kept still.
#include "fake_status_item.h"
#include "support/event_wait.h"

#include "shell/crab/crab.h"
#include "shell/crab/crab_qimage.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tidepool {
namespace {

using test::FakeStatusItem;
using test::StatusItemLog;

class FakeScreenLock : public ScreenLock {
public:
    using ScreenLock::setLocked;
};

// Answers at once with the idle time the test set, and counts the questions.
class FakeSessionIdle : public SessionIdle {
public:
    void ask(Answer answer) override {
        ++asked;
        answer(idleTime);
    }

    std::optional<std::chrono::milliseconds> idleTime;
    int asked = 0;
};

QImage frame(const SpriteFrames& frames, size_t index) {
    return crabQImage(frames[index], FakeStatusItem::SCALE);
}

class CrabTest : public testing::Test {
protected:
    // Starts a crab that animates or not, with the fake lock and idle time.
    void start(bool animates, std::chrono::minutes restAfter = std::chrono::minutes(5)) {
        crab = std::make_unique<Crab>(item, animates);
        auto lock = std::make_unique<FakeScreenLock>();
        screenLock = lock.get();
        auto idleSource = std::make_unique<FakeSessionIdle>();
        idle = idleSource.get();
        idle->idleTime = startIdle;
        crab->start(std::move(lock), std::move(idleSource), restAfter);
    }

    // The crab's timers that would still step it.
    int runningTimers() const {
        int running = 0;
        for (const QTimer* timer : crab->findChildren<QTimer*>(QStringLiteral("crabFrames"))) {
            running += timer->isActive() ? 1 : 0;
        }
        return running;
    }

    std::vector<QImage> images() const { return log->images(); }

    std::shared_ptr<StatusItemLog> log = std::make_shared<StatusItemLog>();
    FakeStatusItem item{log};
    FakeScreenLock* screenLock = nullptr;
    FakeSessionIdle* idle = nullptr;
    std::optional<std::chrono::milliseconds> startIdle = std::chrono::milliseconds(0);
    std::unique_ptr<Crab> crab;
};

TEST_F(CrabTest, BusyCrabStepsThroughItsThreeFramesAndWraps) {
    start(true);
    crab->setMood(CrabState::busy);
    ASSERT_EQ(images().size(), 2u);
    ASSERT_EQ(images()[1], frame(crabBusyFrames, 0));
    ASSERT_TRUE(test::waitUntil([&] { return images().size() >= 6; }));
    const std::vector<QImage> shown = images();
    EXPECT_EQ(shown[2], frame(crabBusyFrames, 1));
    EXPECT_EQ(shown[3], frame(crabBusyFrames, 2));
    EXPECT_EQ(shown[4], frame(crabBusyFrames, 0));
    EXPECT_EQ(shown[5], frame(crabBusyFrames, 1));
}

TEST_F(CrabTest, TheItemGetsNoFrameIdenticalToTheOneShown) {
    // The constructor shows the relaxed crab's first frame, and so would its start, the same
    // mood again, a lock and an unlock on that frame and a still crab resting on it.
    start(true);
    crab->setMood(CrabState::relaxed);
    screenLock->setLocked(true);
    screenLock->setLocked(false);
    crab->setAnimates(false);
    crab->setAnimates(true);
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images()[0], frame(crabRelaxedFrames, 0));

    // Each mood's first frame differs from the last one shown; each step differs from the one
    // before it.
    crab->setMood(CrabState::busy);
    ASSERT_TRUE(test::waitUntil([&] { return images().size() >= 5; }));
    crab->setMood(CrabState::exhausted);
    const std::vector<QImage> shown = images();
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_NE(shown[i], shown[i - 1]) << "frame " << i;
    }
    EXPECT_EQ(shown.back(), frame(crabExhaustedFrames, 0));
}

TEST_F(CrabTest, RestsOnItsMoodsFirstFrameWhileTheScreenIsLocked) {
    start(true);
    crab->setMood(CrabState::busy);
    ASSERT_EQ(runningTimers(), 1);

    // Locked on a frame other than the first: frame 0 once, then nothing.
    ASSERT_TRUE(test::waitUntil([&] { return images().back() != frame(crabBusyFrames, 0); }));
    screenLock->setLocked(true);
    EXPECT_EQ(runningTimers(), 0);
    EXPECT_EQ(images().back(), frame(crabBusyFrames, 0));
    const size_t atRest = images().size();

    // A change of mood while locked shows the new mood's first frame and stays still.
    crab->setMood(CrabState::exhausted);
    EXPECT_EQ(runningTimers(), 0);
    ASSERT_EQ(images().size(), atRest + 1);
    EXPECT_EQ(images().back(), frame(crabExhaustedFrames, 0));
    crab->setMood(CrabState::busy);
    EXPECT_EQ(runningTimers(), 0);
    ASSERT_EQ(images().size(), atRest + 2);

    // Unlocked, it moves on from there.
    screenLock->setLocked(false);
    EXPECT_EQ(runningTimers(), 1);
    EXPECT_EQ(images().size(), atRest + 2);
    ASSERT_TRUE(test::waitUntil([&] { return images().size() > atRest + 2; }));
    EXPECT_EQ(images().back(), frame(crabBusyFrames, 1));

    // Once stopped, an unlock starts nothing.
    screenLock->setLocked(true);
    crab->stop();
    screenLock->setLocked(false);
    EXPECT_EQ(runningTimers(), 0);
}

TEST_F(CrabTest, AStillCrabRunsNoTimerAndStillChangesMood) {
    start(false);
    EXPECT_EQ(runningTimers(), 0);
    crab->setMood(CrabState::busy);
    EXPECT_EQ(runningTimers(), 0);
    EXPECT_EQ(images().back(), frame(crabBusyFrames, 0));
    crab->setMood(CrabState::exhausted);
    EXPECT_EQ(images().back(), frame(crabExhaustedFrames, 0));
    // Nor does the screen lock's end set it going.
    screenLock->setLocked(true);
    screenLock->setLocked(false);
    EXPECT_EQ(runningTimers(), 0);
    // The relaxed frame of its start, then one per mood.
    EXPECT_EQ(images().size(), 3u);
}

TEST_F(CrabTest, LettingAStillCrabAnimateSetsItGoingAndStillingItRestsIt) {
    start(false);
    crab->setMood(CrabState::busy);
    crab->setAnimates(true);
    EXPECT_EQ(runningTimers(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return images().back() != frame(crabBusyFrames, 0); }));
    crab->setAnimates(false);
    EXPECT_EQ(runningTimers(), 0);
    EXPECT_EQ(images().back(), frame(crabBusyFrames, 0));
}

TEST_F(CrabTest, RestsWhileTheUserIsIdleAndMovesAgainOnInput) {
    using std::chrono::milliseconds;
    startIdle = milliseconds(301'000);
    start(true);
    crab->setMood(CrabState::busy);
    EXPECT_EQ(runningTimers(), 0);
    EXPECT_EQ(images().back(), frame(crabBusyFrames, 0));
    const size_t atRest = images().size();

    // Input: within a resume look the frames come again.
    idle->idleTime = milliseconds(200);
    ASSERT_TRUE(test::waitUntil([&] { return images().size() > atRest; }));
    EXPECT_EQ(images()[atRest], frame(crabBusyFrames, 1));

    // Idle again, caught at the next look, on a frame other than the first: back to frame 0.
    ASSERT_TRUE(test::waitUntil([&] { return images().back() != frame(crabBusyFrames, 0); }));
    idle->idleTime = milliseconds(600'000);
    crab->setRestAfter(std::chrono::minutes(5));
    EXPECT_EQ(images().back(), frame(crabBusyFrames, 0));
    const size_t restingAgain = images().size();
    crab->setMood(CrabState::exhausted);
    EXPECT_EQ(images().size(), restingAgain + 1);

    // A rest_after of zero never rests and stops asking.
    const int asked = idle->asked;
    crab->setRestAfter(std::chrono::minutes(0));
    EXPECT_EQ(runningTimers(), 1);
    EXPECT_EQ(idle->asked, asked);
}

TEST_F(CrabTest, AnIdleTimeNobodyKnowsLetsTheCrabMove) {
    startIdle = std::nullopt;
    start(true);
    crab->setMood(CrabState::busy);
    EXPECT_EQ(idle->asked, 1);
    ASSERT_TRUE(test::waitUntil([&] { return images().size() >= 5; }));
}

TEST_F(CrabTest, NothingMovesBeforeStart) {
    crab = std::make_unique<Crab>(item, true);
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images()[0], frame(crabRelaxedFrames, 0));
    crab->setAnimates(true);
    EXPECT_EQ(runningTimers(), 0);
}

} // namespace
} // namespace tidepool
