// A quick look at a transcript line's top-level "type" member that decides, without parsing the
// whole line, that most lines cannot be assistant lines.
#pragma once

#include <string_view>

namespace tidepool {

enum class TypeGuess {
    NotAssistant, // the line cannot count: it is no object, or its first "type" member is not
                  // the string "assistant", or it is not valid JSON
    Maybe,        // only a full parse can tell
};

// Sound for valid JSON: a valid object whose first top-level "type" member is the string
// "assistant" is never guessed NotAssistant. Keys or a type value written with escapes give
// Maybe.
TypeGuess guessTopLevelType(std::string_view line);

} // namespace tidepool
