// A strict check of the JSON grammar (RFC 8259) that, unlike simdjson, accepts numbers of any
// magnitude. Limits and string rules match simdjson's so that both agree on everything else.
#pragma once

#include <cstddef>
#include <string_view>

namespace tidepool {

// The deepest nesting of arrays and objects that simdjson's default parser accepts.
constexpr size_t JSON_MAX_DEPTH = 1023;

// Whether `text` (already valid UTF-8) is exactly one JSON value with optional blank space
// around it.
bool isJsonText(std::string_view text);

} // namespace tidepool
