// Background tasks: off the main thread, with a cancel flag of their own, leaving painting free.
#include "event_loop/background_task.h"
#include "event_loop/main_thread_job.h"

#include "support/event_wait.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tidepool::test {
namespace {

using namespace std::chrono_literals;

// A flag that a background job waits on, so the test decides when it goes on.
struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void release() {
        {
            // Set under the mutex, so the change cannot fall between a waiter's check of open and
            // its going to sleep, which would lose the wake-up.
            const std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate makes a wait after release() return at once, and a spurious wake-up go
        // back to waiting. open is never reset, so one release lets every waiter through.
        changed.wait(lock, [&] { return open; });
    }
};

TEST(BackgroundTaskTest, RunsOffTheMainThreadAndSeesACancelRequestWithoutBeingStopped) {
    const auto latch = std::make_shared<Latch>();
    const auto started = std::make_shared<std::atomic<bool>>(false);
    // Starts true, the opposite of what the job should store, so the check below fails if the job
    // never wrote it.
    const auto cancelledAtStart = std::make_shared<std::atomic<bool>>(true);
    const auto cancelledAtEnd = std::make_shared<std::atomic<bool>>(false);
    const auto thread = std::make_shared<std::thread::id>();
    // The job copies the shared pointers, so the flags outlive this test body if an assertion
    // leaves it early.
    const TaskHandle handle = startBackgroundTask([=](const TaskHandle& task) {
        *thread = std::this_thread::get_id();
        *cancelledAtStart = task.isCancelled();
        *started = true;
        latch->wait();
        *cancelledAtEnd = task.isCancelled();
    });
    // The job must have read the flag before cancel() below, or cancelledAtStart could be true.
    ASSERT_TRUE(waitUntil([&] { return started->load(); }));
    EXPECT_FALSE(handle.isCancelled());
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    latch->release();
    settleBackgroundTasks();
    EXPECT_FALSE(*cancelledAtStart);
    EXPECT_TRUE(*cancelledAtEnd);
    EXPECT_NE(*thread, std::this_thread::get_id());
}

TEST(BackgroundTaskTest, TheTokenSeesTheHandlesCancel) {
    const auto latch = std::make_shared<Latch>();
    // -1 means the job has not written yet, so the final check tells a job that never ran from one
    // that saw no cancel.
    const auto seen = std::make_shared<std::atomic<int>>(-1);
    const TaskHandle handle = startBackgroundTask([=](const TaskHandle& task) {
        const CancelToken token = task.cancelToken();
        latch->wait();
        *seen = token.isCancelled() ? 1 : 0;
    });
    EXPECT_FALSE(handle.cancelToken().isCancelled());
    // Nothing waits for the job to start, so the token may be taken before or after this cancel;
    // it must report it either way.
    handle.cancel();
    latch->release();
    settleBackgroundTasks();
    EXPECT_EQ(*seen, 1);
    EXPECT_FALSE(CancelToken().isCancelled());
}

// Qt's raster engine splits a large fill over QThreadPool's global pool and waits for the parts.
// Jobs that hold every thread of that pool would stall painting until they end.
TEST(BackgroundTaskTest, BlockedTasksLeavePaintingFree) {
    const auto latch = std::make_shared<Latch>();
    const int blocked = QThreadPool::globalInstance()->maxThreadCount();
    const auto started = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < blocked; ++i) {
        startBackgroundTask([=](const TaskHandle&) {
            ++*started;
            latch->wait();
        });
    }
    // Kept and checked only at the end: an early return here would leave the jobs blocked on the
    // latch.
    const bool allStarted = waitUntil([&] { return *started == blocked; });

    std::atomic<bool> painted = false;
    std::thread painter([&] {
        QImage image(1200, 1200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painting(&image);
        painting.setRenderHint(QPainter::Antialiasing);
        painting.setBrush(QColor(0xD7, 0x77, 0x57, 0xC0));
        painting.drawEllipse(QRectF(10, 10, 1180, 1180));
        painting.end();
        // The centre lies inside the ellipse, so its alpha is above 0 only if the fill was drawn
        // over the transparent image.
        painted = image.pixelColor(600, 600).alpha() > 0;
    });
    const bool paintedInTime = waitUntil([&] { return painted.load(); }, 10s);
    // Released before the join: if painting were stuck behind the blocked jobs, the join would
    // otherwise never return.
    latch->release();
    painter.join();
    settleBackgroundTasks();
    EXPECT_TRUE(allStarted);
    EXPECT_TRUE(paintedInTime);
}

TEST(BackgroundTaskTest, EachTaskHasItsOwnFlag) {
    const TaskHandle first = startBackgroundTask([](const TaskHandle&) {});
    const TaskHandle second = startBackgroundTask([](const TaskHandle&) {});
    first.cancel();
    EXPECT_FALSE(second.isCancelled());
    settleBackgroundTasks();
}

TEST(BackgroundTaskTest, ADetachedThreadRunsOffTheMainThread) {
    const auto thread = std::make_shared<std::thread::id>();
    const auto done = std::make_shared<std::atomic<bool>>(false);
    startDetachedThread([=] {
        *thread = std::this_thread::get_id();
        // Posted after the id was written, so once done is seen, thread can be read.
        runOnMainThread([=] { *done = true; });
    });
    ASSERT_TRUE(waitUntil([&] { return done->load(); }));
    EXPECT_NE(*thread, std::this_thread::get_id());
}

} // namespace
} // namespace tidepool::test
