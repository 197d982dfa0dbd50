// A plain scanner of one window of a transcript tree, written for the tests alone: it shares no
// code with the usage core, so that what the core counts can be checked against it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace tidepool::test {

struct PlainWindow {
    int64_t tokens = 0;
    int64_t messages = 0;
    // One row per model identifier: its tokens and the name shown for it, in ascending order.
    std::vector<std::tuple<int64_t, std::string>> rows;

    bool operator==(const PlainWindow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PlainWindow& window);

// The window of `hours` hours before `now` (and anything stamped after it) of the transcripts
// below `root`, by the transcript rules: every `.jsonl` file at any depth that is neither hidden
// nor in a hidden folder, not last modified before the window, readable and UTF-8 as a whole;
// each assistant line with a timestamp in the window is a message, and the input, output and
// cache creation figures of its usage count for its model.
PlainWindow plainWindow(const std::string& root, int64_t hours,
                        std::chrono::sys_time<std::chrono::microseconds> now);

} // namespace tidepool::test
