// The Crab against a recording status item and a screen lock the test turns: its frames at each
// mood's pace, and its rest while locked or kept still.
#include "fake_status_item.h"
#include "support/event_wait.h"

#include "shell/crab/crab.h"
#include "shell/crab/crab_qimage.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tidepool {
namespace {

using test::FakeStatusItem;
using test::StatusItemLog;

class FakeScreenLock : public ScreenLock {
public:
    using ScreenLock::setLocked;
};

QImage frame(const SpriteFrames& frames, size_t index) {
    return crabQImage(frames[index], FakeStatusItem::SCALE);
}

class CrabTest : public testing::Test {
protected:
    // Starts a crab that animates or not, with the fake lock.
    void start(bool animates) {
        crab = std::make_unique<Crab>(item, animates);
        auto lock = std::make_unique<FakeScreenLock>();
        screenLock = lock.get();
        crab->start(std::move(lock));
    }

    // The crab's timers that would still step it.
    int runningTimers() const {
        int running = 0;
        for (const QTimer* timer : crab->findChildren<QTimer*>()) {
            running += timer->isActive() ? 1 : 0;
        }
        return running;
    }

    std::vector<QImage> images() const { return log->images(); }

    std::shared_ptr<StatusItemLog> log = std::make_shared<StatusItemLog>();
    FakeStatusItem item{log};
    FakeScreenLock* screenLock = nullptr;
    std::unique_ptr<Crab> crab;
};

TEST_F(CrabTest, BusyCrabStepsThroughItsThreeFramesAndWraps) {
    start(true);
    crab->setMood(CrabState::busy);
    ASSERT_EQ(images().size(), 3u);
    ASSERT_EQ(images()[2], frame(crabBusyFrames, 0));
    ASSERT_TRUE(test::waitUntil([&] { return images().size() >= 7; }));
    const std::vector<QImage> shown = images();
    EXPECT_EQ(shown[3], frame(crabBusyFrames, 1));
    EXPECT_EQ(shown[4], frame(crabBusyFrames, 2));
    EXPECT_EQ(shown[5], frame(crabBusyFrames, 0));
    EXPECT_EQ(shown[6], frame(crabBusyFrames, 1));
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
    // The two relaxed frames of its start, then one per mood.
    EXPECT_EQ(images().size(), 4u);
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

TEST_F(CrabTest, NothingMovesBeforeStart) {
    crab = std::make_unique<Crab>(item, true);
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images()[0], frame(crabRelaxedFrames, 0));
    crab->setAnimates(true);
    EXPECT_EQ(runningTimers(), 0);
}

} // namespace
} // namespace tidepool
