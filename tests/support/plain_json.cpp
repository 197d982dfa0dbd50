// The plain JSON reader: recursive descent over RFC 8259's grammar, and a UTF-8 check.
#include "support/plain_json.h"

#include <charconv>

namespace tidepool::test {

namespace {

// Texts nested deeper are refused: JSON sets no bound, but the usage core's parser refuses them
// too, and no transcript line comes near it.
constexpr int MAX_LEVELS = 1024;

// Reads the text once from left to right, with at_ as the only position and never past the end. A
// read method begins on the first character of its part and leaves at_ just behind it. The first
// breach of the grammar returns false, which passes up through every caller to document(), so at_
// is never moved back to try another reading.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<PlainJson> document() {
        PlainJson value;
        skipBlanks();
        if (!readValue(value, 0)) {
            return std::nullopt;
        }
        skipBlanks();
        // Anything but blanks behind the value makes the whole text invalid, as in "1 2".
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    bool atEnd() const { return at_ >= text_.size(); }
    // The end reads as a zero byte, which matches no token, so callers can look ahead without a
    // check of their own. An empty text thus reaches readNumber, which fails for want of a digit.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }

    void skipBlanks() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++at_;
        }
    }

    bool take(char expected) {
        if (atEnd() || text_[at_] != expected) {
            return false;
        }
        ++at_;
        return true;
    }

    bool readWord(std::string_view word) {
        // Near the end substr returns a shorter piece, which compares unequal. What follows the
        // word is left to the caller: "truex" fails there because x is no comma, bracket or end.
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool readValue(PlainJson& value, int depth) {
        // The outermost value has depth 0, so 1024 nested arrays pass if the innermost is empty,
        // while a number inside that one has depth 1024 and is refused. The bound also limits the
        // recursion on the stack.
        if (depth >= MAX_LEVELS) {
            return false;
        }
        switch (peek()) {
        case '{':
            value.kind = PlainJson::Kind::object;
            return readObject(value, depth);
        case '[':
            value.kind = PlainJson::Kind::array;
            // The items of an array are checked but not kept, so the node shows only that an array
            // stood here.
            return readArray(depth);
        case '"':
            value.kind = PlainJson::Kind::string;
            return readString(value.text);
        case 't':
            // Both words give the same node: the kind is kept, not which of the two was written.
            value.kind = PlainJson::Kind::boolean;
            return readWord("true");
        case 'f':
            value.kind = PlainJson::Kind::boolean;
            return readWord("false");
        case 'n':
            value.kind = PlainJson::Kind::null;
            return readWord("null");
        default:
            value.kind = PlainJson::Kind::number;
            return readNumber(value.text);
        }
    }

    bool readObject(PlainJson& value, int depth) {
        ++at_;
        skipBlanks();
        if (take('}')) {
            return true;
        }
        for (;;) {
            std::string key;
            PlainJson member;
            // After a comma the loop demands another name, which is what refuses the trailing
            // comma in {"a":1,}.
            skipBlanks();
            if (peek() != '"' || !readString(key)) {
                return false;
            }
            skipBlanks();
            if (!take(':')) {
                return false;
            }
            skipBlanks();
            if (!readValue(member, depth + 1)) {
                return false;
            }
            // Name and value are added together and only once the member is read whole, so equal
            // indexes in the two vectors belong to the same member.
            value.names.push_back(std::move(key));
            value.values.push_back(std::move(member));
            skipBlanks();
            if (take('}')) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    bool readArray(int depth) {
        ++at_;
        skipBlanks();
        if (take(']')) {
            return true;
        }
        // An item must follow every comma, so [1,] fails in readValue on the closing bracket.
        for (;;) {
            PlainJson item;
            skipBlanks();
            if (!readValue(item, depth + 1)) {
                return false;
            }
            skipBlanks();
            if (take(']')) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    // Reads exactly four hex digits, building the number from the left: 00e9 goes through 0, 0, 14
    // and 14 * 16 + 9 = 233. The value 16 marks a character that is no hex digit.
    bool readHex4(uint32_t& unit) {
        if (text_.size() - at_ < 4) {
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const uint32_t digit = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                                   : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                                   : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                                          : 16;
            if (digit == 16) {
                return false;
            }
            unit = unit * 16 + digit;
        }
        return true;
    }

    // Appends one code point in the shortest UTF-8 form. 0xE9 takes two bytes: 0xC0 | 3 is 0xC3
    // and 0x80 | 0x29 is 0xA9. Surrogates are not checked here; readEscapedUnit has refused or
    // joined them before.
    static void appendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // A \u escape, with the low half of a surrogate pair after a high half. A half alone names
    // no character: the grammar lets it through, but the text cannot be read as Unicode (RFC
    // 7493's rule), so it is refused, as the usage core's parser refuses it.
    bool readEscapedUnit(std::string& out) {
        uint32_t unit = 0;
        if (!readHex4(unit) || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u") {
                return false;
            }
            at_ += 2;
            uint32_t low = 0;
            if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            // Each half carries ten bits. For D83D and DE00 that is 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, unit);
        return true;
    }

    // Starts on the opening quote and stops behind the closing one. Bytes of 0x80 and above are
    // copied unchecked, so a caller that needs valid UTF-8 tests the text with isPlainUtf8 as
    // well.
    bool readString(std::string& out) {
        ++at_;
        for (;;) {
            if (atEnd()) {
                return false;
            }
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            // Where char is signed, the bytes of a multi-byte character are negative; without the
            // cast they would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) {
                return false;
            }
            switch (text_[at_++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (!readEscapedUnit(out)) {
                    return false;
                }
                break;
            default:
                return false;
            }
        }
    }

    size_t digits() {
        const size_t start = at_;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            ++at_;
        }
        return at_ - start;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool readNumber(std::string& out) {
        const size_t start = at_;
        take('-');
        if (take('0')) {
            // A zero may not lead further digits: 0.5 and 0 pass, 01 does not.
            if (peek() >= '0' && peek() <= '9') {
                return false;
            }
        } else if (digits() == 0) {
            return false;
        }
        if (take('.') && digits() == 0) {
            return false;
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            if (digits() == 0) {
                return false;
            }
        }
        // The number is kept as written, so no digit is lost to rounding and integer() can still
        // tell 1.0 from 1.
        out = text_.substr(start, at_ - start);
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

// Scans in written order, so the first of several equal names wins. The pointer leads into this
// node's own values and is good only while the node lives and they are not changed.
const PlainJson* PlainJson::member(std::string_view key) const {
    if (kind != Kind::object) {
        return nullptr;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == key) {
            return &values[i];
        }
    }
    return nullptr;
}

std::optional<int64_t> PlainJson::integer() const {
    // The form decides, not the worth: 1e3 and 1.0 are whole numbers but give nothing.
    if (kind != Kind::number || text.find_first_of(".eE") != std::string::npos) {
        return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 9223372036854775808, one above the largest int64_t, sets the error and gives nothing instead
    // of a clipped value.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<PlainJson> parsePlainJson(std::string_view text) {
    return Reader(text).document();
}

// Takes the length from the lead byte, gathers the payload bits, then judges the finished code
// point. An empty input is valid.
bool isPlainUtf8(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
        const unsigned char lead = byte(at);
        size_t length = 0;
        uint32_t code = 0;
        // The smallest code point that needs this length; anything below it is an overlong form.
        uint32_t least = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xC0 && lead < 0xE0) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // A character cut off by the end is refused here, before the loop below would read past
        // the bytes.
        if (bytes.size() - at < length) {
            return false;
        }
        for (size_t i = 1; i < length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (byte(at + i) & 0x3F);
        }
        // C0 80 decodes to 0, below its least of 0x80, and ED A0 80 decodes to 0xD800, a
        // surrogate; both have well-formed continuation bytes and are caught only here.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace tidepool::test
