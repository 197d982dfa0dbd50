// Writing JSON values in order, with string escaping and shortest round-trip doubles.
#include "system/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tidepool {

namespace {

// The length of the well-formed UTF-8 character at the start of `text` (at least 2 bytes), or 0
// with `subpart` set to the length of the longest start of one (at least 1 byte): the bytes one
// U+FFFD stands for.
size_t characterLength(std::string_view text, size_t& subpart) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    // Bounds for the second byte only. The leads E0, ED, F0 and F4 narrow them to shut out
    // overlong forms, surrogates and code points above U+10FFFF; later bytes get the full range
    // back.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // A lead that starts no character leaves length at 0, so the loop does not run and the subpart
    // is that one byte. For E2 82 41 the loop stops at 41 with good at 2: the result is 0 and the
    // subpart 2.
    size_t good = 1;
    while (good < length && good < text.size() && byte(good) >= low && byte(good) <= high) {
        ++good;
        low = 0x80;
        high = 0xBF;
    }
    subpart = good;
    return length != 0 && good == length ? length : 0;
}

} // namespace

std::string jsonQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Names from the disk need not be UTF-8; the output must be.
            size_t subpart = 0;
            if (const size_t length = characterLength(text.substr(i), subpart)) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                out += "\uFFFD";
                // At least 1, so the loop moves on whatever the bytes are.
                i += subpart;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

// Writes the comma owed before a key or value. A value right after its key needs none, since key()
// has already been through here; otherwise the innermost container's flag tells whether an item
// came before. Outside a container nothing is written.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasItems_.empty()) {
        if (hasItems_.back()) {
            out_ += ", ";
        }
        hasItems_.back() = true;
    }
}

JsonWriter& JsonWriter::beginObject() {
    // Comes before the push, so that the comma and the flag belong to the enclosing container, of
    // which this object is an item.
    beforeValue();
    out_.push_back('{');
    hasItems_.push_back(false);
    return *this;
}

// Needs a matching beginObject(), whose entry it pops; the enclosing container's flag is then in
// force again.
JsonWriter& JsonWriter::endObject() {
    out_.push_back('}');
    hasItems_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    hasItems_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_.push_back(']');
    hasItems_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ += jsonQuoted(name);
    out_ += ": ";
    // Makes the next beforeValue() return at once, so that no comma lands between key and value.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    out_ += jsonQuoted(text);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
    beforeValue();
    out_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    beforeValue();
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(number)) {
        out_ += "null";
        return *this;
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, number);
    const std::string_view written(text, static_cast<size_t>(result.ptr - text));
    out_ += written;
    // to_chars writes 2.0 as `2`, which would look like an integer, so it becomes `2.0`. A text
    // such as `1e+30` has its exponent and stays.
    if (written.find_first_of(".e") == std::string_view::npos) {
        out_ += ".0";
    }
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

// Neither checked nor escaped, so `json` must be one complete value for the output to stay valid.
JsonWriter& JsonWriter::raw(std::string_view json) {
    beforeValue();
    out_ += json;
    return *this;
}

} // namespace tidepool
