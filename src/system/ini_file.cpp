// Parses INI text into groups and keys as Qt's INI format does, and reads switches from values.
#include "system/ini_file.h"

#include "system/file_read.h"

#include <algorithm>
#include <cctype>

namespace tidepool {

namespace {

// Turns INI text into groups of keys with decoded values. readIniFile() loads a bounded file and
// hands it to parseIni(), which takes logical lines from nextLine() one at a time and remembers
// the group named by the last header. nextLine() only finds where a line ends and where its first
// unquoted '=' is, leaving quotes and escapes in place; iniValue() decodes them afterwards and
// splits the value at commas. Both must therefore agree on what a quote or backslash covers.
// iniBool() reads a decoded value as a switch.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool lineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmedSpace(std::string_view text) {
    // The cast matters for bytes of 0x80 and above, as in UTF-8 text: std::isspace is undefined
    // for negative values.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct IniLine {
    std::string_view text;
    size_t equals = std::string_view::npos; // of the first '=' outside quotes, in `text`
};

// The next logical line from `pos` on, past blank lines and comment lines (a ';' or '#' first):
// it ends at a line end or a ';', neither inside quotes nor after a backslash. Absent at the end
// of `data`.
std::optional<IniLine> nextLine(std::string_view data, size_t& pos) {
    size_t start = pos;
    while (start < data.size() && lineSpace(data[start])) {
        ++start;
    }
    size_t equals = std::string_view::npos;
    bool inQuotes = false;
    size_t i = start;
    bool ended = false;
    while (i < data.size() && !ended) {
        const char c = data[i++];
        switch (c) {
        case '=':
            if (!inQuotes && equals == std::string_view::npos) {
                equals = i - 1;
            }
            break;
        case '\n':
        case '\r':
            if (!inQuotes) {
                // The line end is left out of the text and skipped as leading space by the next
                // call.
                --i;
                ended = true;
            }
            break;
        case '\\':
            // The next character is taken as it is; a line end so escaped joins the next line.
            if (i < data.size()) {
                const char escaped = data[i++];
                // An escaped CR LF or LF CR pair counts as one line end; otherwise its second half
                // would end the line.
                if (i < data.size() && ((escaped == '\n' && data[i] == '\r') ||
                                        (escaped == '\r' && data[i] == '\n'))) {
                    ++i;
                }
            }
            break;
        case '"':
            inQuotes = !inQuotes;
            break;
        case ';':
        case '#':
            // Only a first character opens a comment here, so the '#' in `color=#fff` is plain
            // text. After the comment, `start` moves to the next line and the scan goes on in the
            // same call.
            if (i == start + 1) {
                while (i < data.size() && data[i] != '\n' && data[i] != '\r') {
                    ++i;
                }
                while (i < data.size() && lineSpace(data[i])) {
                    ++i;
                }
                start = i;
            } else if (c == ';' && !inQuotes) {
                // The ';' is left for the next call, which meets it as a first character and skips
                // the rest as a comment: `a=1;note` gives just `a=1`.
                --i;
                ended = true;
            }
            break;
        default:
            break;
        }
    }
    pos = i;
    // Leading space and comments are already behind `start`, so an empty line can only mean the
    // end of the data.
    if (i == start) {
        return std::nullopt;
    }
    return IniLine{data.substr(start, i - start),
                   equals == std::string_view::npos ? equals : equals - start};
}

void appendUtf16Unit(std::string& out, char16_t unit) {
    // A lone half of a surrogate pair stands for no character.
    const uint32_t c = unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes are enough for any 16-bit unit; 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<char> escapedCharacter(char code) {
    switch (code) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return code;
    default:
        return std::nullopt;
    }
}

int digitValue(char c, int base) {
    // 16 marks a character that is no digit, as it is below neither base; '9' in base 8 also gives
    // -1.
    int value = 16;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

} // namespace

std::optional<std::string> IniValue::text() const {
    if (isList || items.empty()) {
        return std::nullopt;
    }
    return items.front();
}

IniValue iniValue(std::string_view written) {
    IniValue value;
    std::string item;
    bool inQuotes = false;
    bool itemQuoted = false;
    // Blanks at the end of an item are trimmed back to here at most: an escaped one stays.
    size_t keepUpTo = 0;
    // Whether the value's end came inside an escape, which keeps even the blanks before it.
    bool endedInEscape = false;
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < written.size() && blank(written[i])) {
            ++i;
        }
        keepUpTo = item.size();
    };
    const auto trimItem = [&] {
        if (!itemQuoted) {
            // `keepUpTo` guards blanks written as escapes: `a\x20` followed by a plain blank loses
            // only the plain one.
            while (item.size() > keepUpTo && blank(item.back())) {
                item.pop_back();
            }
        }
    };
    skipBlanks();
    while (i < written.size() && !endedInEscape) {
        const char c = written[i];
        if (c == '\\') {
            if (++i == written.size()) {
                endedInEscape = true;
                break;
            }
            const char code = written[i++];
            if (const auto plain = escapedCharacter(code)) {
                item += *plain;
            } else if (code == 'x' || (code >= '0' && code <= '7')) {
                const int base = code == 'x' ? 16 : 8;
                char16_t unit = code == 'x' ? 0 : static_cast<char16_t>(code - '0');
                if (code == 'x' && (i == written.size() || digitValue(written[i], 16) < 0)) {
                    // "\x" without a digit stands for nothing, as an unknown escape does.
                    endedInEscape = i == written.size();
                    keepUpTo = item.size();
                    continue;
                }
                // The escape takes every digit that follows, without a limit on their number, and
                // the unit keeps the low 16 bits: `\x12345` gives 0x2345. In octal the first digit
                // is already in `unit`, so `\101` runs through 1 and 8 to 65, an 'A'.
                while (i < written.size() && digitValue(written[i], base) >= 0) {
                    unit = static_cast<char16_t>(unit * base + digitValue(written[i], base));
                    ++i;
                }
                appendUtf16Unit(item, unit);
                endedInEscape = i == written.size();
            } else if (code == '\n' || code == '\r') {
                // nextLine() left the escaped line end in the text; here it is dropped, both
                // halves of a pair together, which joins the two lines.
                if (i < written.size() && (written[i] == '\n' || written[i] == '\r') &&
                    written[i] != code) {
                    ++i;
                }
            }
            // Any other escaped character is dropped.
            keepUpTo = item.size();
        } else if (c == '"') {
            ++i;
            itemQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Blanks after a closing quote must go here, since trimItem() leaves quoted items
                // alone: `"a " , b` gives "a " and "b".
                skipBlanks();
            }
        } else if (c == ',' && !inQuotes) {
            trimItem();
            // One comma is enough to make a list: `a,` gives the items "a" and "".
            value.isList = true;
            value.items.push_back(std::move(item));
            item.clear();
            itemQuoted = false;
            ++i;
            skipBlanks();
        } else {
            // The search starts one further on because the character at `i` may itself be a comma
            // inside quotes; starting on it would find it again and never advance.
            const size_t end = written.find_first_of("\\\",", i + 1);
            const size_t stop = end == std::string_view::npos ? written.size() : end;
            item.append(written.substr(i, stop - i));
            i = stop;
        }
    }
    if (!endedInEscape) {
        trimItem();
    }
    // The last item is added even when empty, so `key=` gives one empty item and text() returns an
    // empty string, not an absent one.
    value.items.push_back(std::move(item));
    return value;
}

std::optional<IniValue> IniFile::value(std::string_view group, std::string_view key) const {
    const auto keys = groups_.find(group);
    if (keys == groups_.end()) {
        return std::nullopt;
    }
    const auto found = keys->second.find(key);
    if (found == keys->second.end()) {
        return std::nullopt;
    }
    return found->second;
}

void IniFile::set(std::string group, std::string key, IniValue value) {
    // A key that occurs twice in a group keeps its later value.
    groups_[std::move(group)][std::move(key)] = std::move(value);
}

std::vector<std::string> IniFile::groups() const {
    std::vector<std::string> names;
    for (const auto& group : groups_) {
        names.push_back(group.first);
    }
    return names;
}

IniFile parseIni(std::string_view text) {
    if (text.starts_with(UTF8_BOM)) {
        text.remove_prefix(UTF8_BOM.size());
    }
    IniFile file;
    std::string group = "General";
    size_t pos = 0;
    while (const std::optional<IniLine> line = nextLine(text, pos)) {
        if (line->text.front() == '[') {
            const size_t close = line->text.find(']');
            // Without a ']' the name runs to the end of the line. A header alone adds no group:
            // one appears with its first key.
            const std::string_view name = trimmedSpace(
                line->text.substr(1, close == std::string_view::npos ? close : close - 1));
            // "general" in any case joins the keys written before the first header; other names
            // keep their case.
            group = lowered(name) == "general" ? "General" : std::string(name);
            continue;
        }
        if (line->equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmedSpace(line->text.substr(0, line->equals));
        if (!key.empty()) {
            file.set(group, std::string(key), iniValue(line->text.substr(line->equals + 1)));
        }
    }
    return file;
}

IniFile readIniFile(const std::string& path) {
    // A file that cannot be opened or read, or is too large, gives the same empty result as a file
    // without keys.
    RegularFile file(path);
    if (!file.isOpen()) {
        return {};
    }
    // One byte more than the limit tells a file that is too large from one that just fits.
    std::string text(INI_FILE_MAX_BYTES + 1, '\0');
    size_t filled = 0;
    while (filled < text.size()) {
        const long got = file.read(text.data() + filled, text.size() - filled);
        if (got < 0) {
            return {};
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    if (filled > INI_FILE_MAX_BYTES) {
        return {};
    }
    text.resize(filled);
    // The result holds its own copies of names and values, so `text` may go away.
    return parseIni(text);
}

std::optional<bool> iniBool(const IniValue& value) {
    const std::optional<std::string> text = value.text();
    if (!text) {
        return std::nullopt;
    }
    const std::string word = lowered(trimmedSpace(*text));
    if (word == "true" || word == "yes" || word == "on" || word == "1") {
        return true;
    }
    if (word == "false" || word == "no" || word == "off" || word == "0") {
        return false;
    }
    // Other words, such as "2", are neither on nor off, which leaves the choice to the caller.
    return std::nullopt;
}

} // namespace tidepool
