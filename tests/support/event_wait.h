// Waiting on the main event loop in tests, always with a bound.
#pragma once

#include <chrono>
#include <functional>

namespace tidepool::test {

// Runs the event loop until `condition` holds or `timeout` passes; whether it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Returns once every main-thread job queued before the call has run.
void drainMainThreadJobs();

// Waits until no more than `stillBlocked` background tasks are running, then drains the jobs the
// ended ones queued.
void settleBackgroundTasks(int stillBlocked = 0);

} // namespace tidepool::test
