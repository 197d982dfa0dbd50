#include "usage/status_line_read.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tidepool {

std::optional<std::string> readBounded(int fd, size_t limit) {
    constexpr size_t chunk = 64 * 1024;
    std::string text;
    for (;;) {
        const size_t filled = text.size();
        // One byte beyond the limit tells an input of exactly `limit` bytes from a longer one.
        const size_t wanted = std::min(chunk, limit + 1 - filled);
        text.resize(filled + wanted);
        const ssize_t got = read(fd, text.data() + filled, wanted);
        if (got < 0 && errno == EINTR) {
            text.resize(filled);
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        text.resize(filled + static_cast<size_t>(got));
        if (got == 0) {
            return text;
        }
        if (text.size() > limit) {
            return std::nullopt;
        }
    }
}

} // namespace tidepool
