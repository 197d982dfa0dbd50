// runOnMainThread: queued invocations on a receiver that lives exactly as long as the application.
#include "event_loop/main_thread_job.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace tidepool {
namespace {

// The receiver is created when the application starts and deleted when it ends; the mutex
// keeps a background thread from queueing onto it while it is being deleted.
struct MainThreadReceiver {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

// Never destroyed: a detached thread may still queue a job while static objects are being
// destroyed at process exit.
MainThreadReceiver& mainThreadReceiver() {
    static MainThreadReceiver* const instance = new MainThreadReceiver;
    return *instance;
}

void closeMainThreadReceiver() {
    MainThreadReceiver& state = mainThreadReceiver();
    QObject* receiver = nullptr;
    {
        const std::lock_guard lock(state.mutex);
        receiver = std::exchange(state.receiver, nullptr);
    }
    delete receiver;
}

void openMainThreadReceiver() {
    MainThreadReceiver& state = mainThreadReceiver();
    {
        const std::lock_guard lock(state.mutex);
        if (state.receiver == nullptr) {
            state.receiver = new QObject;
        }
    }
    qAddPostRoutine(closeMainThreadReceiver);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(openMainThreadReceiver)

void runOnMainThread(std::function<void()> job) {
    MainThreadReceiver& state = mainThreadReceiver();
    const std::lock_guard lock(state.mutex);
    if (state.receiver != nullptr) {
        QMetaObject::invokeMethod(state.receiver, std::move(job), Qt::QueuedConnection);
    }
}

} // namespace tidepool
