// JsonSpans: a walk that trusts the text to be valid JSON and only counts brackets and quotes.
#include "system/json_spans.h"

namespace tidepool {

// Finds where strings, values and members end in a text, checking none of its grammar. Each skip
// method takes a position and returns the one just past what it skipped, and the member walk
// chains them from key to value to comma. Strings and containers are followed to their closing
// character without a test for the end of the text, so validity must be established beforehand.
size_t JsonSpans::skipBlanks(size_t at) const {
    while (at < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at]) != std::string_view::npos) {
        ++at;
    }
    return at;
}

size_t JsonSpans::skipString(size_t at) const {
    for (++at; text_[at] != '"'; ++at) {
        if (text_[at] == '\\') {
            // Steps over the escaped character, so that the quote in `\"` does not end the string.
            ++at;
        }
    }
    return at + 1;
}

size_t JsonSpans::skipValue(size_t at) const {
    if (text_[at] == '"') {
        return skipString(at);
    }
    if (text_[at] != '{' && text_[at] != '[') {
        while (at < text_.size() &&
               std::string_view(",}] \t\r\n").find(text_[at]) == std::string_view::npos) {
            ++at;
        }
        return at;
    }
    size_t depth = 0;
    do {
        const char c = text_[at];
        if (c == '"') {
            // Brackets inside a string must not count. The loop condition still holds after the
            // continue, since the first character was a bracket and depth is at least 1.
            at = skipString(at);
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
        ++at;
    } while (depth > 0);
    return at;
}

std::vector<JsonMember> JsonSpans::members(size_t open) const {
    std::vector<JsonMember> found;
    size_t at = skipBlanks(open + 1);
    while (text_[at] == '"') {
        JsonMember member{};
        member.keyBegin = at;
        member.keyEnd = skipString(at);
        // In `{"a": 1}` with `open` at 0 the key spans 1 to 4, the colon is at 4 and the value
        // spans 6 to 7.
        member.valueBegin = skipBlanks(skipBlanks(member.keyEnd) + 1);
        member.valueEnd = skipValue(member.valueBegin);
        found.push_back(member);
        at = skipBlanks(member.valueEnd);
        if (text_[at] == ',') {
            at = skipBlanks(at + 1);
        }
    }
    return found;
}

} // namespace tidepool
