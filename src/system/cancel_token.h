// A request to stop long work early, read by the work at the points where it can stop.
#pragma once

#include <atomic>

namespace tidepool {

// Views a flag that whoever started the work owns and may raise from any thread; the flag must
// outlive the work. A default-made token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;
    explicit CancelToken(const std::atomic<bool>* flag) : flag_(flag) {}

    bool isCancelled() const { return flag_ != nullptr && flag_->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>* flag_ = nullptr;
};

} // namespace tidepool
