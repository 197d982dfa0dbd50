// SIGTERM and SIGINT as a descriptor to wait on, for a program that ends cleanly when asked to.
#pragma once

#include <csignal>
#include <initializer_list>

namespace tidepool {

// While it lives, the stop signals (SIGTERM and SIGINT unless given) are held back from their
// default action and wait to be read at descriptor(); SIGPIPE is ignored, so that writing to
// closed output fails with EPIPE instead of ending the program. Child processes started through
// ChildProcess get them back unblocked.
class StopSignals {
public:
    explicit StopSignals(std::initializer_list<int> signals = {SIGTERM, SIGINT});
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a stop signal arrived; −1 when none could be set up.
    int descriptor() const { return fd_; }
    // Takes the signals that arrived, without blocking: whether there was one. One left
    // untaken would end the program by its default action once held back no more.
    bool arrived();
    // The same, giving the first signal that arrived, or 0.
    int take();

private:
    sigset_t set_;
    int fd_ = -1;
};

} // namespace tidepool
