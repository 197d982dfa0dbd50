// A value computed on a detached worker, waited for until a deadline and left behind when the
// worker stays blocked (a mount that stopped answering).
#pragma once

#include "system/cancel_token.h"
#include "system/detached_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tidepool {

// A handle on the value of one job; copies share it. The worker holds a share of what it writes
// to, so every handle may go at any time: a worker that ends after them writes its value into a
// state that only it holds, and frees it.
template <typename T> class DetachedResult {
public:
    // Runs `job`, a callable taking the CancelToken that cancel() raises and giving a T, on a
    // thread of its own (startDetachedWorker); at once on the calling thread when no thread can
    // be started.
    template <typename Job> static DetachedResult start(Job job) {
        DetachedResult result;
        // Shared, so that a job that cannot be copied still fits in the worker's function.
        const auto work = [state = result.state_, job = std::make_shared<Job>(std::move(job))] {
            T value = (*job)(CancelToken(&state->cancelled));
            const std::lock_guard hold(state->lock);
            state->value.emplace(std::move(value));
            state->arrivedSignal.notify_all();
        };
        if (!startDetachedWorker(work)) {
            work();
        }
        return result;
    }

    // Whether the value has arrived, waiting for it until `until` at most.
    bool arrivedBy(std::chrono::steady_clock::time_point until) const {
        std::unique_lock hold(state_->lock);
        return state_->arrivedSignal.wait_until(hold, until,
                                                [this] { return state_->value.has_value(); });
    }

    // Once arrivedBy() said so: the value, which the worker touches no more; to read, or to move
    // from.
    T& value() const { return *state_->value; }

    // Raises the job's token: the job ends early where it looks at it, and its value still
    // arrives.
    void cancel() const { state_->cancelled.store(true, std::memory_order_relaxed); }

    // Whether both handles are on the same job.
    bool operator==(const DetachedResult&) const = default;

private:
    struct State {
        std::mutex lock;
        std::condition_variable arrivedSignal;
        std::optional<T> value;
        std::atomic<bool> cancelled{false};
    };

    DetachedResult() : state_(std::make_shared<State>()) {}

    std::shared_ptr<State> state_;
};

} // namespace tidepool
