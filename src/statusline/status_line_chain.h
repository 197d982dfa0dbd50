// Running the user's own status-line command after ours, on the same input.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

// Output beyond this is read and dropped: a status line is a few hundred bytes.
constexpr size_t CHAINED_OUTPUT_LIMIT = 1024 * 1024;

struct ChainBounds {
    // From the start until the command is sent SIGTERM.
    std::chrono::milliseconds run{10000};
    // From SIGTERM until SIGKILL.
    std::chrono::milliseconds grace{500};
    // From the start until the command's input is closed, though `moreInput` is still open.
    std::chrono::milliseconds input{5000};
};

// Runs `command` (its first element looked up in PATH when it has no "/", no shell) in a process
// group of its own, with standard error inherited. Its standard input is `held` followed by
// what `moreInput` yields up to its end (−1: nothing more), streamed as it comes; its standard
// output is returned. A command still running after `bounds.run`, or when `stop` (−1: none)
// turns readable, is ended, together with what it started (SIGTERM to its group, SIGKILL after
// `bounds.grace`), and the output it gave until then is returned. Absent when it cannot be
// started.
std::optional<std::string> runChained(const std::vector<std::string>& command,
                                      std::string_view held, int moreInput,
                                      const ChainBounds& bounds, int stop = -1);

} // namespace tidepool
