// A small JSON writer: objects, arrays, strings, integers, booleans and round-trip doubles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The next member's key; a value call must follow.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(int64_t number);
    // The shortest text that reads back as the same double, always with a fraction or
    // exponent; null for a value that is not finite.
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // A value that is already JSON text, written as it stands.
    JsonWriter& raw(std::string_view json);

    const std::string& text() const { return out_; }

private:
    void beforeValue();

    std::string out_;
    std::vector<bool> hasItems_;
    bool afterKey_ = false;
};

// `text` as a JSON string literal; control characters escaped, well-formed UTF-8 kept, and each
// maximal subpart of an ill-formed sequence (Unicode's recommended practice) replaced by U+FFFD.
std::string jsonQuoted(std::string_view text);

} // namespace tidepool
