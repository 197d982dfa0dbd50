#include "usage/top_level_type.h"

#include <cstddef>
#include <cstring>

namespace tidepool {

namespace {

class LineCursor {
public:
    explicit LineCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return p_ >= end_; }
    char peek() const { return *p_; }
    void advance() { ++p_; }

    void skipBlank() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
            ++p_;
        }
    }

    // At an opening quote: moves past the closing one. `content` receives the raw bytes between
    // them and `escaped` whether a backslash occurs. False when the string does not end.
    bool string(std::string_view& content, bool& escaped) {
        const char* start = ++p_;
        escaped = false;
        for (;;) {
            const void* quote = std::memchr(p_, '"', static_cast<size_t>(end_ - p_));
            if (quote == nullptr) {
                return false;
            }
            const char* q = static_cast<const char*>(quote);
            size_t backslashes = 0;
            while (q - backslashes > start && q[-1 - static_cast<ptrdiff_t>(backslashes)] == '\\') {
                ++backslashes;
            }
            if (!escaped && std::memchr(p_, '\\', static_cast<size_t>(q - p_)) != nullptr) {
                escaped = true;
            }
            p_ = q + 1;
            if (backslashes % 2 == 0) {
                content = std::string_view(start, static_cast<size_t>(q - start));
                return true;
            }
        }
    }

    // Moves past one value of valid JSON; false when the text ends first.
    bool skipValue() {
        if (atEnd()) {
            return false;
        }
        std::string_view ignored;
        bool escaped = false;
        if (*p_ == '"') {
            return string(ignored, escaped);
        }
        if (*p_ == '{' || *p_ == '[') {
            size_t depth = 0;
            while (p_ < end_) {
                const char c = *p_;
                if (c == '"') {
                    if (!string(ignored, escaped)) {
                        return false;
                    }
                    continue;
                }
                if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0) {
                        ++p_;
                        return true;
                    }
                }
                ++p_;
            }
            return false;
        }
        while (p_ < end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != ' ' && *p_ != '\t' &&
               *p_ != '\n' && *p_ != '\r') {
            ++p_;
        }
        return true;
    }

private:
    const char* p_;
    const char* end_;
};

} // namespace

TypeGuess guessTopLevelType(std::string_view line) {
    LineCursor cursor(line);
    cursor.skipBlank();
    if (cursor.atEnd() || cursor.peek() != '{') {
        return TypeGuess::NotAssistant;
    }
    cursor.advance();
    for (;;) {
        cursor.skipBlank();
        if (cursor.atEnd() || cursor.peek() != '"') {
            return TypeGuess::NotAssistant;
        }
        std::string_view key;
        bool escaped = false;
        if (!cursor.string(key, escaped)) {
            return TypeGuess::NotAssistant;
        }
        if (escaped) {
            return TypeGuess::Maybe;
        }
        cursor.skipBlank();
        if (cursor.atEnd() || cursor.peek() != ':') {
            return TypeGuess::NotAssistant;
        }
        cursor.advance();
        cursor.skipBlank();
        if (key == "type") {
            if (cursor.atEnd() || cursor.peek() != '"') {
                return TypeGuess::NotAssistant;
            }
            std::string_view value;
            if (!cursor.string(value, escaped)) {
                return TypeGuess::NotAssistant;
            }
            return escaped || value == "assistant" ? TypeGuess::Maybe : TypeGuess::NotAssistant;
        }
        if (!cursor.skipValue()) {
            return TypeGuess::NotAssistant;
        }
        cursor.skipBlank();
        if (cursor.atEnd() || cursor.peek() != ',') {
            return TypeGuess::NotAssistant;
        }
        cursor.advance();
    }
}

} // namespace tidepool
