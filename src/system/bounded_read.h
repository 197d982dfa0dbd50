// Reading an input stream up to its end, bounded in size and in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tidepool {

enum class InputEnd {
    // The stream ended: everything it held was read.
    endOfInput,
    // It held more than the limit: `bytes` has the limit plus one byte, the rest is unread.
    overLimit,
    // The time was up before the end: `bytes` has what came until then.
    timeUp,
    // A read failed.
    error,
};

struct BoundedInput {
    std::string bytes;
    InputEnd end = InputEnd::endOfInput;
};

// What `fd` yields until its end, until more than `limit` bytes have come, or until `within` has
// passed since the call, whichever happens first. The time counts from the start, so that a
// writer that trickles bytes cannot hold the reader for ever.
BoundedInput readBounded(int fd, size_t limit, std::chrono::milliseconds within);

// Waits up to `timeout` for `fd` to be readable (or at its end, or failed); false on timeout.
bool waitReadable(int fd, std::chrono::milliseconds timeout);

} // namespace tidepool
