// Background tasks away from the main thread, with a cooperative cancel request.
#pragma once

#include "system/cancel_token.h"

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace tidepool {

// Shared between a task and whoever started it. Cancelling only raises the flag; the task
// reads it when it chooses to.
class TaskHandle {
public:
    TaskHandle();

    void cancel() const;
    bool isCancelled() const;
    // The flag as code without Qt reads it; valid while a copy of this handle lives.
    CancelToken cancelToken() const;

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Runs `job` on a thread of the application's own task pool; the job gets its own task's handle.
// Not QThreadPool's global pool: Qt's painting splits large fills over that one and waits for
// them, so a long job there would stall drawing until it ends. The application waits for
// running jobs while it is torn down, so a job never outlives QCoreApplication. Meant for jobs
// that end by themselves. Main thread only, while a QCoreApplication exists.
TaskHandle startBackgroundTask(std::function<void(const TaskHandle&)> job);

// The pool startBackgroundTask runs its jobs on, made on first use. Main thread only, while a
// QCoreApplication exists.
QThreadPool& backgroundTaskPool();

// Runs `job` on a thread of its own that nothing waits for, for jobs that may block as long as
// a child process runs; such a job must not touch objects that the application owns.
void startDetachedThread(std::function<void()> job);

} // namespace tidepool
