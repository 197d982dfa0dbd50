// The JSON grammar check as a recursive descent over the text.
#include "system/json_grammar.h"

#include <vector>

namespace tidepool {

namespace {

// Decides whether a text is one JSON value by moving a single position forward through it,
// building nothing. A run skips blanks, has one value read, skips blanks again and demands the end
// of the text. Strings, numbers and words have their own small readers, which share the position
// and return false at the first break of the grammar; the refusal passes straight up and the
// position is not restored. Nested containers are tracked on a stack inside the value reader.
class GrammarCheck {
public:
    explicit GrammarCheck(std::string_view text) : text_(text) {}

    bool run() {
        skipBlank();
        if (!value()) {
            return false;
        }
        skipBlank();
        // Anything left over refuses the text, as the second number in `1 2`.
        return pos_ == text_.size();
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skipBlank() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++pos_;
        }
    }

    bool literal(std::string_view word) {
        // substr clips at the end of the text, so a cut-off word such as `tru` compares unequal
        // and nothing past the end is read.
        if (text_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    bool digits() {
        const size_t start = pos_;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            ++pos_;
        }
        // At least one digit is required, which refuses `-x`, `1.` and `1e+`.
        return pos_ > start;
    }

    bool number() {
        if (peek() == '-') {
            ++pos_;
        }
        if (atEnd()) {
            return false;
        }
        // A leading zero must stand alone: of `01` only the 0 is taken, and the 1 left behind is
        // refused by the caller, which expects a comma, a closer or the end there.
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return false;
        }
        if (!atEnd() && peek() == '.') {
            ++pos_;
            if (!digits()) {
                return false;
            }
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            if (!atEnd() && (peek() == '+' || peek() == '-')) {
                ++pos_;
            }
            if (!digits()) {
                return false;
            }
        }
        return true;
    }

    bool hexQuad(unsigned& code) {
        // The position never passes the size, so this subtraction cannot wrap around.
        if (text_.size() - pos_ < 4) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // A \u escape; a high surrogate must be followed by an escaped low one, and a low one
    // may not stand alone.
    bool unicodeEscape() {
        unsigned code = 0;
        if (!hexQuad(code)) {
            return false;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") {
                return false;
            }
            pos_ += 2;
            unsigned low = 0;
            return hexQuad(low) && low >= 0xDC00 && low <= 0xDFFF;
        }
        return true;
    }

    bool string() {
        ++pos_; // opening quote
        while (!atEnd()) {
            // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative where char is signed
            // and get refused as control characters.
            const auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                if (atEnd()) {
                    return false;
                }
                const char e = text_[pos_++];
                if (e == 'u') {
                    if (!unicodeEscape()) {
                        return false;
                    }
                } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                           e != 'r' && e != 't') {
                    return false;
                }
            }
        }
        return false;
    }

    // Containers are walked with an explicit stack so that depth costs no native stack.
    bool value() {
        // The opening bracket of each container still open, the innermost last.
        std::vector<char> open;
        for (;;) {
            if (atEnd()) {
                return false;
            }
            const char c = peek();
            bool scalarOk = true;
            if (c == '{' || c == '[') {
                // Tested before the push: 1023 open containers pass, and one more opener is
                // refused even if its container is empty.
                if (open.size() == JSON_MAX_DEPTH) {
                    return false;
                }
                open.push_back(c);
                ++pos_;
                skipBlank();
                if (atEnd()) {
                    return false;
                }
                // Only here may a closer follow its opener directly. The empty container is a
                // complete value, so control falls through to the closing loop below.
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++pos_;
                    open.pop_back();
                } else {
                    if (c == '{' && !memberKey()) {
                        return false;
                    }
                    continue;
                }
            } else if (c == '"') {
                scalarOk = string();
            } else if (c == 't') {
                scalarOk = literal("true");
            } else if (c == 'f') {
                scalarOk = literal("false");
            } else if (c == 'n') {
                scalarOk = literal("null");
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                scalarOk = number();
            } else {
                return false;
            }
            if (!scalarOk) {
                return false;
            }
            // After a complete value: close containers or move to the next element.
            for (;;) {
                if (open.empty()) {
                    return true;
                }
                skipBlank();
                if (atEnd()) {
                    return false;
                }
                const char closer = open.back() == '{' ? '}' : ']';
                if (peek() == ',') {
                    ++pos_;
                    skipBlank();
                    if (open.back() == '{' && !memberKey()) {
                        return false;
                    }
                    // Leaves the inner loop only, so the outer one must find a value next; that
                    // refuses the trailing comma in `[1,]`.
                    break;
                }
                if (peek() != closer) {
                    return false;
                }
                ++pos_;
                // A closed container completes a value of its parent, so the loop goes on there:
                // after the 1 in `[[1]]` two rounds pop, and the third finds the stack empty.
                open.pop_back();
            }
        }
    }

    // `"key" :` followed by blank space, leaving the position at the member's value.
    bool memberKey() {
        if (atEnd() || peek() != '"' || !string()) {
            return false;
        }
        skipBlank();
        if (atEnd() || peek() != ':') {
            return false;
        }
        ++pos_;
        skipBlank();
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace

bool isJsonText(std::string_view text) {
    return GrammarCheck(text).run();
}

} // namespace tidepool
