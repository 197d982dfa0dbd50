// Background tasks on QThreadPool's global pool and on detached standard threads.
#include "system/event_loop/background_task.h"

#include <QThreadPool>

#include <thread>
#include <utility>

namespace tidepool {

// Runs jobs away from the calling thread, either on Qt's shared pool with a cancel flag that the
// job has to poll, or on a detached thread without one.
TaskHandle::TaskHandle() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

void TaskHandle::cancel() const {
    cancelled_->store(true);
}

bool TaskHandle::isCancelled() const {
    return cancelled_->load();
}

TaskHandle startBackgroundTask(std::function<void(const TaskHandle&)> job) {
    TaskHandle handle;
    // The job's copy of the handle shares one flag with the returned copy.
    QThreadPool::globalInstance()->start([handle, job = std::move(job)] { job(handle); });
    return handle;
}

void startDetachedThread(std::function<void()> job) {
    std::thread(std::move(job)).detach();
}

} // namespace tidepool
