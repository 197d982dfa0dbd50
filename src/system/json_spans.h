// Where the pieces of a valid JSON text begin and end, for edits that splice into the text and
// leave every other byte as it was.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tidepool {

// One member of an object: the spans of its key (with the quotes) and of its value.
struct JsonMember {
    size_t keyBegin;
    size_t keyEnd;
    size_t valueBegin;
    size_t valueEnd;
};

// Walks text that is known to be valid JSON, so that it only has to tell where things end.
// Every position passed in must be the start of a value or of blank space.
class JsonSpans {
public:
    explicit JsonSpans(std::string_view text) : text_(text) {}

    // The first position at or after `at` that is not blank space.
    size_t skipBlanks(size_t at) const;
    // Just past the string literal that opens at `at`.
    size_t skipString(size_t at) const;
    // Just past the value that starts at `at`.
    size_t skipValue(size_t at) const;
    // The members of the object that opens at `open`, in the order written.
    std::vector<JsonMember> members(size_t open) const;

private:
    std::string_view text_;
};

} // namespace tidepool
