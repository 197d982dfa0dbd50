// JSON validation as the program reads JSON: simdjson first, the own grammar check for the
// numbers simdjson cannot hold.
#pragma once

#include <cstddef>
#include <simdjson.h>

namespace tidepool {

// Whether [data, data + length) is one valid JSON text. SIMDJSON_PADDING readable bytes must
// follow it. Numbers out of the 64-bit and double ranges are valid JSON and pass.
bool isValidJson(simdjson::dom::parser& parser, const char* data, size_t length);

// Whether simdjson may have refused a text only for a number it cannot hold, so that the own
// grammar check decides. simdjson 3.0 reports every such number as NUMBER_ERROR (which also
// stands for a malformed one); 3.8 and later report most integers beyond 64 bits as
// BIGINT_ERROR, but positive 20-digit ones still as NUMBER_ERROR.
bool mayBeNumberBeyondSimdjson(simdjson::error_code error);

// Whether the bytes are valid UTF-8.
bool isValidUtf8(const char* data, size_t length);

// Whether text that arrives in parts, cut anywhere (also inside a character), is valid UTF-8,
// without keeping more of it than an unfinished character.
class Utf8Check {
public:
    // The next bytes; false once the text so far cannot be valid.
    bool add(const char* data, size_t length);
    // Whether the text added up to here is valid as a whole (no unfinished character either).
    bool atEnd();

private:
    bool valid_ = true;
    size_t carried_ = 0;
    char carry_[4] = {};
};

} // namespace tidepool
