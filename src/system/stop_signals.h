// SIGTERM and SIGINT as a descriptor to wait on, for a program that ends cleanly when asked to.
#pragma once

namespace tidepool {

// While it lives, SIGTERM and SIGINT are held back from their default action and wait to be
// read at descriptor(); SIGPIPE is ignored, so that writing to closed output fails with EPIPE
// instead of ending the program.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a stop signal arrived; −1 when none could be set up.
    int descriptor() const { return fd_; }
    // Takes the signals that arrived, without blocking: whether there was one. One left
    // untaken would end the program by its default action once held back no more.
    bool arrived();

private:
    int fd_ = -1;
};

} // namespace tidepool
