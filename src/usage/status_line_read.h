// Reading a whole input stream, bounded in size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tidepool {

// Everything `fd` yields up to its end; absent when it yields more than `limit` bytes or a
// read fails. Stops reading at the first byte beyond the limit.
std::optional<std::string> readBounded(int fd, size_t limit);

} // namespace tidepool
