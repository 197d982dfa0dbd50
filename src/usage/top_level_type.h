// A quick look at a transcript line's top-level "type" member that decides, without parsing the
// whole line, that most lines cannot be assistant lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tidepool {

enum class TypeGuess {
    notAssistant, // the line cannot count: it is no object, or its first "type" member is not
                  // the string "assistant", or it is not valid JSON
    maybe,        // only a full parse can tell
};

// The guess over a line that arrives in parts, so that a long line can be turned away after its
// first bytes without being kept. It passes over the values of members before "type", nested
// ones too, so that a line whose "type" follows a long value is still turned away. Feeding a
// line in any number of parts decides as feeding it whole does.
class TopLevelTypeGuesser {
public:
    // The next bytes of the line (never a line feed that ends it).
    void feed(std::string_view bytes);
    // What the bytes fed so far decide, whatever follows them; nothing while it depends on them.
    std::optional<TypeGuess> decided() const { return decided_; }
    // The guess for the line when it ends here.
    TypeGuess atLineEnd() const { return decided_.value_or(TypeGuess::notAssistant); }

    // Makes an object or array value before the "type" member decide Maybe instead of being
    // passed over.
    void stopAtNestedValues() { stopAtNested_ = true; }

private:
    enum class State {
        start,
        beforeKey,
        key,
        afterKey,
        beforeValue,
        typeValue,
        stringValue,
        container,
        containerString,
        scalar,
        afterValue,
    };
    // Enough of a key or the type value to compare it with "type" and "assistant".
    static constexpr size_t KEPT_TEXT = 10;

    bool readString(const char*& p, const char* end, bool noteEscapes);
    void keepText(const char* from, const char* to);
    bool keptTextIs(std::string_view text) const;

    std::optional<TypeGuess> decided_;
    bool stopAtNested_ = false;
    State state_ = State::start;
    size_t depth_ = 0;
    bool escapeNext_ = false; // the bytes so far end inside a string on an escaping backslash
    bool escaped_ = false;    // the current key or type value holds a backslash
    size_t textLength_ = 0;
    char text_[KEPT_TEXT] = {};
};

// The guess for a whole line in hand, which is cheaper than the guesser's: an object or array
// value before the "type" member gives Maybe at once, since an assistant line, which holds its
// message before its type, is then parsed anyway, and passing over the message first would read
// it twice. Sound for valid JSON, as the guesser is: a valid object whose first top-level "type"
// member is the string "assistant" is never guessed NotAssistant. Keys or a type value written
// with escapes give Maybe.
TypeGuess guessTopLevelType(std::string_view line);

} // namespace tidepool
