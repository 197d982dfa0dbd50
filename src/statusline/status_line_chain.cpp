// runChained: one poll loop feeds the command's input and drains its output, so that neither
// side can block the other however much each of them holds.
#include "statusline/status_line_chain.h"

#include "system/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tidepool {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t CHUNK = 64 * 1024;

int millisecondsUntil(Clock::time_point deadline, Clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// The feeding side: `held`, then pieces of `moreInput` as they arrive.
class InputFeed {
public:
    InputFeed(std::string_view held, int moreInput) : pending_(held), more_(moreInput) {}

    bool hasPending() const { return !pending_.empty(); }
    bool waitsForMore() const { return pending_.empty() && more_ >= 0; }
    bool done() const { return pending_.empty() && more_ < 0; }
    int more() const { return more_; }

    // Writes what it can without blocking; false when the command no longer takes input.
    bool writeTo(int fd) {
        const ssize_t written = write(fd, pending_.data(), pending_.size());
        if (written < 0) {
            return errno == EAGAIN || errno == EINTR;
        }
        pending_.remove_prefix(static_cast<size_t>(written));
        return true;
    }

    void readMore() {
        buffer_.resize(CHUNK);
        const ssize_t got = read(more_, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR) {
            return;
        }
        if (got <= 0) {
            stopReading();
            return;
        }
        pending_ = std::string_view(buffer_.data(), static_cast<size_t>(got));
    }

    void stopReading() { more_ = -1; }
    void drop() {
        pending_ = {};
        stopReading();
    }

private:
    std::string_view pending_;
    int more_;
    std::string buffer_;
};

// Reads what is there; false at end of file or on an error.
bool readOutput(int fd, std::string& output) {
    char piece[CHUNK];
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (got == 0) {
        return false;
    }
    const size_t room = CHAINED_OUTPUT_LIMIT - std::min(CHAINED_OUTPUT_LIMIT, output.size());
    output.append(piece, std::min(room, static_cast<size_t>(got)));
    return true;
}

} // namespace

std::optional<std::string> runChained(const std::vector<std::string>& command,
                                      std::string_view held, int moreInput,
                                      const ChainBounds& bounds, int stop) {
    if (command.empty()) {
        return std::nullopt;
    }
    ChildProcess child(command.front(), {command.begin() + 1, command.end()},
                       {.input = ChildInput::pipe,
                        .output = ChildOutput::pipe,
                        .searchPath = true,
                        .ownGroup = true});
    if (!child.launch()) {
        return std::nullopt;
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + bounds.run;
    const Clock::time_point inputDeadline = start + bounds.input;
    // The loop must never block in a write to a command that is not reading.
    fcntl(child.inputFd(), F_SETFL, fcntl(child.inputFd(), F_GETFL) | O_NONBLOCK);
    InputFeed feed(held, moreInput);
    std::string output;
    bool endCommand = false;
    for (;;) {
        if (child.inputFd() >= 0 && feed.done()) {
            child.closeInput();
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            endCommand = true;
            break;
        }
        int timeout = millisecondsUntil(deadline, now);
        pollfd watched[3] = {{child.outputFd(), POLLIN, 0}, {-1, 0, 0}, {stop, POLLIN, 0}};
        if (child.inputFd() >= 0 && feed.hasPending()) {
            watched[1] = {child.inputFd(), POLLOUT, 0};
        } else if (child.inputFd() >= 0 && feed.waitsForMore()) {
            watched[1] = {feed.more(), POLLIN, 0};
            timeout = std::min(timeout, millisecondsUntil(inputDeadline, now));
        }
        // `stop` turns readable when the program is asked to end.
        if (poll(watched, 3, timeout) < 0 && errno != EINTR) {
            endCommand = true;
            break;
        }
        if (watched[1].fd >= 0 && watched[1].revents != 0) {
            if (watched[1].fd == child.inputFd()) {
                if (!feed.writeTo(child.inputFd())) {
                    feed.drop();
                }
            } else {
                feed.readMore();
            }
        }
        if (feed.waitsForMore() && Clock::now() >= inputDeadline) {
            // Input still open when its time is up is taken as ended.
            feed.stopReading();
        }
        if (watched[0].revents != 0 && !readOutput(child.outputFd(), output)) {
            // Its output is complete; what it would still read cannot change it.
            child.closeInput();
            break;
        }
        // After the output that came with it, so that what the command gave so far is kept.
        if (watched[2].revents != 0) {
            endCommand = true;
            break;
        }
    }
    if (endCommand || !child.waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::max(deadline - Clock::now(), Clock::duration::zero())))) {
        child.signal(SIGTERM);
        if (!child.waitForExit(bounds.grace)) {
            child.signal(SIGKILL);
            child.waitUntilExit();
        }
    }
    return output;
}

} // namespace tidepool
