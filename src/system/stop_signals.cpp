// StopSignals on a signalfd: the signals are blocked and read from the descriptor.
#include "system/stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace tidepool {

StopSignals::StopSignals(std::initializer_list<int> signals) {
    std::signal(SIGPIPE, SIG_IGN);
    sigemptyset(&set_);
    for (const int signal : signals) {
        sigaddset(&set_, signal);
    }
    if (sigprocmask(SIG_BLOCK, &set_, nullptr) == 0) {
        fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ < 0) {
            // Held back with nothing to read them, they would never end the program.
            sigprocmask(SIG_UNBLOCK, &set_, nullptr);
        }
    }
}

bool StopSignals::arrived() {
    return take() != 0;
}

int StopSignals::take() {
    int first = 0;
    signalfd_siginfo info;
    while (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (first == 0) {
            first = static_cast<int>(info.ssi_signo);
        }
    }
    return first;
}

StopSignals::~StopSignals() {
    if (fd_ >= 0) {
        close(fd_);
        sigprocmask(SIG_UNBLOCK, &set_, nullptr);
    }
}

} // namespace tidepool
