// Reading INI configuration files such as tidepool.conf without Qt, by the rules of Qt's INI
// format, so that a file written for Qt reads the same here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

// One value as Qt's INI format reads it: a list when a comma outside double quotes parts it,
// otherwise a text. Quotes are dropped, blanks around unquoted items trimmed, and backslash
// escapes (\" \\ \n \t …, \xHH… and octal \NNN as UTF-16 units) replaced.
struct IniValue {
    std::vector<std::string> items; // a text is the one item
    bool isList = false;

    // The text; absent for a list.
    std::optional<std::string> text() const;

    bool operator==(const IniValue&) const = default;
};

// The value part of a "key=value" line, everything after the '='.
IniValue iniValue(std::string_view written);

// Groups and keys of one INI file. Keys outside any group (or in "[General]", in any case)
// belong to "General"; a key given twice keeps its last value, and a group given twice is one
// group.
class IniFile {
public:
    std::optional<IniValue> value(std::string_view group, std::string_view key) const;
    void set(std::string group, std::string key, IniValue value);
    // The names of the groups that hold a key, sorted.
    std::vector<std::string> groups() const;

private:
    std::map<std::string, std::map<std::string, IniValue, std::less<>>, std::less<>> groups_;
};

// `text` as an INI file. A UTF-8 byte order mark at its start is skipped. A line is "[group]"
// (what follows the ']' is passed over) or "key=value", blanks around the key trimmed; a ';'
// outside quotes starts a comment that runs to the end of the line, and so does a '#' that
// starts a line. A backslash before the end of a line joins the next one, and so does a line
// end inside double quotes. Any other line is passed over.
IniFile parseIni(std::string_view text);

constexpr size_t INI_FILE_MAX_BYTES = 64 * 1024;

// The regular file at `path`; empty when it is missing, unreadable, not a regular file or
// larger than INI_FILE_MAX_BYTES. Only reads.
IniFile readIniFile(const std::string& path);

// true/false, yes/no, on/off or 1/0 in any case, blanks around it ignored; absent for anything
// else and for a list.
std::optional<bool> iniBool(const IniValue& value);

} // namespace tidepool
