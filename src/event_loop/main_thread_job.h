// Jobs handed to the main thread's event loop from any thread.
#pragma once

#include <functional>

namespace tidepool {

// Queues `job` to run on the main thread on a later turn of its event loop, after the work in
// hand; jobs run in the order they were queued. Callable from any thread while a
// QCoreApplication exists. Once the application is being torn down, jobs are dropped unrun.
void runOnMainThread(std::function<void()> job);

} // namespace tidepool
