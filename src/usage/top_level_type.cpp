// The line-type guess as a small state machine over the line's first bytes.
#include "usage/top_level_type.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tidepool {

namespace {

// Guesses from a JSON line's first bytes whether its top-level "type" can be "assistant", without
// parsing the line in full. feed() steps through the states and keeps its place in members, so a
// line may arrive in pieces cut anywhere, even inside an escape. It stops once decided_ is set:
// notAssistant where the bytes rule the type out or break the expected form, maybe where they do
// not settle it against. Keys and the type value are kept and compared; other values are only
// passed over.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the value of a member other than "type" ends when it is a number or a literal.
bool endsScalar(char c) {
    return c == ',' || c == '}' || c == ']' || isBlank(c);
}

void skipBlank(const char*& p, const char* end) {
    while (p < end && isBlank(*p)) {
        ++p;
    }
}

} // namespace

// In a string: moves past its closing quote and gives true, or to `end` and gives false. Only the
// backslashes right before a quote are counted, to tell whether it closes the string; `noteEscapes`
// also looks for any backslash, for the key and the type value, which must be unescaped to tell.
bool TopLevelTypeGuesser::readString(const char*& p, const char* end, bool noteEscapes) {
    // The last piece ended in a backslash that escapes this piece's first byte. That byte is
    // passed unread, or an escaped quote would close the string.
    if (escapeNext_) {
        if (p == end) {
            return false;
        }
        escapeNext_ = false;
        ++p;
    }
    for (;;) {
        const void* foundQuote = std::memchr(p, '"', static_cast<size_t>(end - p));
        const char* quote = static_cast<const char*>(foundQuote);
        const char* stop = quote != nullptr ? quote : end;
        if (noteEscapes && !escaped_ &&
            std::memchr(p, '\\', static_cast<size_t>(stop - p)) != nullptr) {
            escaped_ = true;
        }
        size_t backslashes = 0;
        // The count stops at `p`, since nothing before it can escape this quote: a backslash
        // pending from an earlier piece was settled above.
        while (stop - backslashes > p && stop[-1 - static_cast<ptrdiff_t>(backslashes)] == '\\') {
            ++backslashes;
        }
        if (quote == nullptr) {
            escapeNext_ = backslashes % 2 == 1;
            p = end;
            return false;
        }
        p = quote + 1;
        // An even run is all escaped backslashes, so the quote after two of them closes the
        // string; after one, the quote is text and the search goes on.
        if (backslashes % 2 == 0) {
            return true;
        }
    }
}

void TopLevelTypeGuesser::keepText(const char* from, const char* to) {
    const size_t length = static_cast<size_t>(to - from);
    if (textLength_ < KEPT_TEXT) {
        std::memcpy(text_ + textLength_, from, std::min(length, KEPT_TEXT - textLength_));
    }
    // The length may go one past what is stored, so an overlong text cannot pass for its own first
    // KEPT_TEXT bytes, and the cap keeps it from growing further.
    textLength_ = std::min(textLength_ + length, KEPT_TEXT + 1);
}

bool TopLevelTypeGuesser::keptTextIs(std::string_view text) const {
    // `text` must be no longer than KEPT_TEXT bytes; equal lengths then mean that all of it was
    // stored.
    return textLength_ == text.size() && std::memcmp(text_, text.data(), text.size()) == 0;
}

void TopLevelTypeGuesser::feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (!decided_ && p < end) {
        switch (state_) {
        case State::start:
            skipBlank(p, end);
            if (p < end) {
                if (*p != '{') {
                    decided_ = TypeGuess::notAssistant;
                    return;
                }
                ++p;
                state_ = State::beforeKey;
            }
            break;
        case State::beforeKey:
            skipBlank(p, end);
            if (p < end) {
                if (*p != '"') {
                    decided_ = TypeGuess::notAssistant;
                    return;
                }
                ++p;
                textLength_ = 0;
                escaped_ = false;
                state_ = State::key;
            }
            break;
        case State::key: {
            const char* from = p;
            const bool closed = readString(p, end, true);
            // When the string closed, p is already past the quote, which is no part of the text.
            keepText(from, closed ? p - 1 : p);
            if (closed) {
                if (escaped_) {
                    decided_ = TypeGuess::maybe;
                    return;
                }
                state_ = State::afterKey;
            }
            break;
        }
        case State::afterKey:
            skipBlank(p, end);
            if (p < end) {
                if (*p != ':') {
                    decided_ = TypeGuess::notAssistant;
                    return;
                }
                ++p;
                state_ = State::beforeValue;
            }
            break;
        case State::beforeValue:
            skipBlank(p, end);
            if (p == end) {
                break;
            }
            // The kept text is still the key here, as its length is reset only at the opening
            // quote of a key or of the type value.
            if (keptTextIs("type")) {
                if (*p != '"') {
                    decided_ = TypeGuess::notAssistant;
                    return;
                }
                ++p;
                textLength_ = 0;
                escaped_ = false;
                state_ = State::typeValue;
            } else if (*p == '"') {
                ++p;
                state_ = State::stringValue;
            } else if (*p == '{' || *p == '[') {
                if (stopAtNested_) {
                    // The nested value is not walked, so the answer is maybe even if a later
                    // "type" would have ruled the line out.
                    decided_ = TypeGuess::maybe;
                    return;
                }
                ++p;
                depth_ = 1;
                state_ = State::container;
            } else {
                state_ = State::scalar;
            }
            break;
        case State::typeValue: {
            const char* from = p;
            const bool closed = readString(p, end, true);
            keepText(from, closed ? p - 1 : p);
            if (closed) {
                // The first top-level "type" decides; a second one further on is not looked at.
                decided_ = escaped_ || keptTextIs("assistant") ? TypeGuess::maybe
                                                               : TypeGuess::notAssistant;
                return;
            }
            break;
        }
        case State::stringValue:
            if (readString(p, end, false)) {
                state_ = State::afterValue;
            }
            break;
        case State::container:
            // Brackets of either kind are only counted: the value is not checked, only passed.
            while (p < end && state_ == State::container) {
                const char c = *p++;
                // Brackets inside strings must not count: in {"a":"}"} the depth falls from 1 to 0
                // at the last brace, not at the quoted one.
                if (c == '"') {
                    state_ = State::containerString;
                } else if (c == '{' || c == '[') {
                    ++depth_;
                } else if ((c == '}' || c == ']') && --depth_ == 0) {
                    state_ = State::afterValue;
                }
            }
            break;
        case State::containerString:
            if (readString(p, end, false)) {
                state_ = State::container;
            }
            break;
        case State::scalar:
            while (p < end && !endsScalar(*p)) {
                ++p;
            }
            // The ending character is left for afterValue, which must see the comma; without one,
            // the scalar may go on in the next piece.
            if (p < end) {
                state_ = State::afterValue;
            }
            break;
        case State::afterValue:
            skipBlank(p, end);
            if (p < end) {
                // The object's closing '}' also comes here: it ended without a top-level "type".
                if (*p != ',') {
                    decided_ = TypeGuess::notAssistant;
                    return;
                }
                ++p;
                state_ = State::beforeKey;
            }
            break;
        }
    }
}

TypeGuess guessTopLevelType(std::string_view line) {
    TopLevelTypeGuesser look;
    // Must come before feed(), which consults the setting on meeting a nested value.
    look.stopAtNestedValues();
    look.feed(line);
    return look.atLineEnd();
}

} // namespace tidepool
