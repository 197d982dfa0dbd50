// Trimming white space and line breaks from the ends of UTF-8 text.
#pragma once

#include <string_view>

namespace tidepool {

// `utf8` without leading and trailing white space and line breaks: the ASCII tab, line feed,
// vertical tab, form feed, carriage return and space, and the Unicode separators U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
// `utf8` must be valid UTF-8.
std::string_view trimWhitespaceAndNewlines(std::string_view utf8);

} // namespace tidepool
