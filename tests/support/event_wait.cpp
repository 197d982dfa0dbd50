// Bounded waits on the main event loop.
#include "event_wait.h"

#include "event_loop/background_task.h"
#include "event_loop/main_thread_job.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace tidepool::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so one that already holds, or came to hold in
    // the last pass of events, succeeds even when time is up.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void drainMainThreadJobs() {
    // Shared with the job, which may still run after a timed-out wait has left this function.
    const auto reached = std::make_shared<bool>(false);
    runOnMainThread([reached] { *reached = true; });
    ASSERT_TRUE(waitUntil([&] { return *reached; }));
}

void settleBackgroundTasks(int stillBlocked) {
    // The pool comes first: draining earlier would miss jobs queued by tasks still running.
    ASSERT_TRUE(
        waitUntil([&] { return backgroundTaskPool().activeThreadCount() <= stillBlocked; }));
    drainMainThreadJobs();
}

} // namespace tidepool::test
