// Whether a text in a test is JSON, by the product's own validation.
#pragma once

#include <string>

namespace tidepool::test {

// Whether `text` is one valid JSON document (isValidJson, numbers of any size included).
bool isJsonText(const std::string& text);

} // namespace tidepool::test
