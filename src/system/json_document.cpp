#include "system/json_document.h"

#include "system/json_grammar.h"

#include <string_view>

namespace tidepool {

bool isValidJson(simdjson::dom::parser& parser, const char* data, size_t length) {
    simdjson::dom::element root;
    const auto error =
        parser.parse(reinterpret_cast<const uint8_t*>(data), length, false).get(root);
    if (error == simdjson::SUCCESS) {
        return true;
    }
    if (error == simdjson::NUMBER_ERROR) {
        return isJsonText(std::string_view(data, length));
    }
    return false;
}

bool isValidUtf8(const char* data, size_t length) {
    return simdjson::validate_utf8(data, length);
}

} // namespace tidepool
