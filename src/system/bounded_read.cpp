// readBounded on poll and read.
#include "system/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace tidepool {

// Reads a descriptor piece by piece under one deadline. readBounded works out the time left, has
// waitReadable poll for that long, and then makes a single read. Both use the steady clock, so
// setting the system time neither stretches nor cuts the wait.
bool waitReadable(int fd, std::chrono::milliseconds timeout) {
    // poll ignores a negative descriptor; the read that follows reports it.
    if (fd < 0) {
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Rounded up: with 0.4 ms left, poll waits 1 ms instead of spinning on a timeout of 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero()));
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        // A poll failure also counts as readable, so that the read after it meets the error.
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return true;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            return false;
        }
    }
}

BoundedInput readBounded(int fd, size_t limit, std::chrono::milliseconds within) {
    using Clock = std::chrono::steady_clock;
    constexpr size_t chunk = 64 * 1024;
    const auto deadline = Clock::now() + within;
    BoundedInput input;
    std::string& text = input.bytes;
    for (;;) {
        const auto now = Clock::now();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // The clock is tested even when data is ready, so a writer that never pauses is stopped
        // too.
        if (now >= deadline || !waitReadable(fd, left)) {
            input.end = InputEnd::timeUp;
            return input;
        }
        const size_t filled = text.size();
        // One byte beyond the limit tells an input of exactly `limit` bytes from a longer one.
        const size_t wanted = std::min(chunk, limit + 1 - filled);
        // Grown for the read, then cut to what came. With a limit of 10 and 8 bytes held, up to 3
        // are asked for; getting all 3 makes 11, which is over the limit.
        text.resize(filled + wanted);
        const ssize_t got = read(fd, text.data() + filled, wanted);
        if (got < 0 && errno == EINTR) {
            text.resize(filled);
            continue;
        }
        if (got < 0) {
            text.resize(filled);
            input.end = InputEnd::error;
            return input;
        }
        text.resize(filled + static_cast<size_t>(got));
        if (got == 0) {
            input.end = InputEnd::endOfInput;
            return input;
        }
        if (text.size() > limit) {
            input.end = InputEnd::overLimit;
            return input;
        }
    }
}

} // namespace tidepool
