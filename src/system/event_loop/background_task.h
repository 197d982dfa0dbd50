// Background tasks away from the main thread, with a cooperative cancel request.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace tidepool {

// Shared between a task and whoever started it. Cancelling only raises the flag; the task
// reads it when it chooses to.
class TaskHandle {
public:
    TaskHandle();

    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Runs `job` on a thread of the application's shared pool; the job gets its own task's handle.
// The application waits for running jobs while it is torn down, so a job never outlives
// QCoreApplication. Meant for jobs that end by themselves.
TaskHandle startBackgroundTask(std::function<void(const TaskHandle&)> job);

// Runs `job` on a thread of its own that nothing waits for, for jobs that may block as long as
// a child process runs; such a job must not touch objects that the application owns.
void startDetachedThread(std::function<void()> job);

} // namespace tidepool
