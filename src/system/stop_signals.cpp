#include "system/stop_signals.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tidepool {

namespace {

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

StopSignals::StopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = stopSet();
    if (sigprocmask(SIG_BLOCK, &set, nullptr) == 0) {
        fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ < 0) {
            // Held back with nothing to read them, they would never end the program.
            sigprocmask(SIG_UNBLOCK, &set, nullptr);
        }
    }
}

bool StopSignals::arrived() {
    bool any = false;
    signalfd_siginfo info;
    while (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        any = true;
    }
    return any;
}

StopSignals::~StopSignals() {
    if (fd_ >= 0) {
        close(fd_);
        const sigset_t set = stopSet();
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
}

} // namespace tidepool
