// A request to stop long work early, read by the work at the points where it can stop.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>

namespace tidepool {

// Views a flag that whoever started the work owns and may raise from any thread; the flag must
// outlive the work. A token may also carry a deadline, after which it counts as raised. A
// default-made token is never cancelled.
class CancelToken {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    CancelToken() = default;
    explicit CancelToken(const std::atomic<bool>* flag) : flag_(flag) {}

    bool isCancelled() const {
        return (flag_ != nullptr && flag_->load(std::memory_order_relaxed)) ||
               (deadline_ != Deadline::max() && std::chrono::steady_clock::now() >= deadline_);
    }

    // The same flag, also raised at `deadline` (or at this token's own, when earlier).
    CancelToken withDeadline(Deadline deadline) const {
        CancelToken bounded = *this;
        bounded.deadline_ = std::min(deadline_, deadline);
        return bounded;
    }

private:
    const std::atomic<bool>* flag_ = nullptr;
    Deadline deadline_ = Deadline::max(); // none
};

} // namespace tidepool
