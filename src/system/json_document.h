// JSON validation as the program reads JSON: simdjson first, the own grammar check for the
// numbers simdjson cannot hold.
#pragma once

#include <cstddef>
#include <simdjson.h>

namespace tidepool {

// Whether [data, data + length) is one valid JSON text. SIMDJSON_PADDING readable bytes must
// follow it. Numbers out of the 64-bit and double ranges are valid JSON and pass.
bool isValidJson(simdjson::dom::parser& parser, const char* data, size_t length);

// Whether the bytes are valid UTF-8.
bool isValidUtf8(const char* data, size_t length);

} // namespace tidepool
