// JSON and UTF-8 validation: simdjson first, the grammar check where it refuses.
#include "system/json_document.h"

#include "system/json_grammar.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tidepool {

bool isValidJson(simdjson::dom::parser& parser, const char* data, size_t length) {
    simdjson::dom::element root;
    const auto error =
        parser.parse(reinterpret_cast<const uint8_t*>(data), length, false).get(root);
    if (error == simdjson::SUCCESS) {
        return true;
    }
    return mayBeNumberBeyondSimdjson(error) && isJsonText(std::string_view(data, length));
}

namespace {

// BIGINT_ERROR where the simdjson release has it, which older releases lack.
template <typename ErrorCode> bool isBigIntegerError(ErrorCode error) {
    if constexpr (requires { ErrorCode::BIGINT_ERROR; }) {
        return error == ErrorCode::BIGINT_ERROR;
    } else {
        return false;
    }
}

} // namespace

bool mayBeNumberBeyondSimdjson(simdjson::error_code error) {
    return error == simdjson::NUMBER_ERROR || isBigIntegerError(error);
}

bool isValidUtf8(const char* data, size_t length) {
    return simdjson::validate_utf8(data, length);
}

namespace {

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

// The text is checked in runs cut just before a byte that starts a character: a run that starts
// there is valid exactly when its characters are, so valid runs make valid text and one invalid
// run makes it invalid. At most the last four bytes of a part wait for the next one.
bool Utf8Check::add(const char* data, size_t length) {
    if (!valid_) {
        return false;
    }
    if (carried_ > 0) {
        while (length > 0 && carried_ < sizeof carry_ && isContinuation(*data)) {
            carry_[carried_++] = *data++;
            --length;
        }
        if (length == 0 && carried_ < sizeof carry_) {
            return true;
        }
        if (!atEnd()) {
            return false;
        }
    }
    size_t cut = length;
    for (size_t back = 1; back <= std::min<size_t>(length, sizeof carry_); ++back) {
        if (!isContinuation(data[length - back])) {
            cut = length - back;
            break;
        }
    }
    valid_ = isValidUtf8(data, cut);
    carried_ = length - cut;
    if (carried_ > 0) {
        std::memcpy(carry_, data + cut, carried_);
    }
    return valid_;
}

bool Utf8Check::atEnd() {
    if (carried_ > 0) {
        valid_ = valid_ && isValidUtf8(carry_, carried_);
        carried_ = 0;
    }
    return valid_;
}

} // namespace tidepool
