// Validates a test's text as the product validates what it reads.
#include "support/json_text.h"

#include "system/json_document.h"

#include <simdjson.h>

namespace tidepool::test {

bool isJsonText(const std::string& text) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    return isValidJson(parser, padded.data(), padded.size());
}

} // namespace tidepool::test
