// A small JSON reader written for the plain transcript scanner alone: the whole grammar checked,
// and the values a transcript line's reading needs kept as a tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool::test {

struct PlainJson {
    enum class Kind { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    // A string's unescaped text; a number as written.
    std::string text;
    // An object's members in the order written, duplicates kept: the names, and the values at the
    // same places.
    std::vector<std::string> names;
    std::vector<PlainJson> values;

    // The first member named `key`, or null when there is none or this is not an object.
    const PlainJson* member(std::string_view key) const;
    // A number written as an integer (no fraction, no exponent) within the signed 64-bit range.
    std::optional<int64_t> integer() const;
};

// The value of a whole JSON text (blanks around it allowed), or nothing when the text is not JSON.
std::optional<PlainJson> parsePlainJson(std::string_view text);

// Whether the bytes are UTF-8: no stray continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool isPlainUtf8(std::string_view bytes);

} // namespace tidepool::test
