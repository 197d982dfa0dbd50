// Detached threads for work that may block for as long as a mount stops answering.
#pragma once

#include <functional>

namespace tidepool {

// Runs `job` on a thread of its own that nothing joins. The thread takes no signals: a stop
// signal reaches the thread that waits for it (StopSignals), or ends the program by its default
// action, whatever the thread is blocked in. False, and `job` not run, when no thread could be
// started.
bool startDetachedWorker(std::function<void()> job);

} // namespace tidepool
