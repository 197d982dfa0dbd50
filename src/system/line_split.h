// Splitting text at line feeds.
#pragma once

#include <cstddef>
#include <functional>

namespace tidepool {

// Calls `line` with each non-empty piece of [data, data + length) between line feeds, in order,
// without its line feed.
void forEachLine(const char* data, size_t length,
                 const std::function<void(const char* line, size_t length)>& line);

} // namespace tidepool
