// Background tasks on a thread pool of the application's own and on detached standard threads.
#include "event_loop/background_task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <thread>
#include <utility>

namespace tidepool {
TaskHandle::TaskHandle() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

void TaskHandle::cancel() const {
    cancelled_->store(true);
}

bool TaskHandle::isCancelled() const {
    return cancelled_->load();
}

CancelToken TaskHandle::cancelToken() const {
    return CancelToken(cancelled_.get());
}

TaskHandle startBackgroundTask(std::function<void(const TaskHandle&)> job) {
    TaskHandle handle;
    backgroundTaskPool().start([handle, job = std::move(job)] { job(handle); });
    return handle;
}

QThreadPool& backgroundTaskPool() {
    // A child of the application, so deleting it as the application ends waits for its jobs.
    static QPointer<QThreadPool> pool;
    if (pool == nullptr) {
        pool = new QThreadPool(QCoreApplication::instance());
    }
    return *pool;
}

void startDetachedThread(std::function<void()> job) {
    std::thread(std::move(job)).detach();
}

} // namespace tidepool
