// Reading INI configuration files such as tidepool.conf without Qt, as QSettings writes them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

// Groups and keys of one INI file. Keys outside any group belong to "General", as QSettings
// has them; a key given twice keeps its last value.
class IniFile {
public:
    std::optional<std::string> value(std::string_view group, std::string_view key) const;
    void set(std::string group, std::string key, std::string value);

private:
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> groups_;
};

// `text` as an INI file: "[group]" lines, "key=value" lines with blanks around both trimmed,
// comment lines that start with ';' or '#'; anything else is passed over.
IniFile parseIni(std::string_view text);

constexpr size_t INI_FILE_MAX_BYTES = 64 * 1024;

// The regular file at `path`; empty when it is missing, unreadable, not a regular file or
// larger than INI_FILE_MAX_BYTES. Only reads.
IniFile readIniFile(const std::string& path);

// A comma-separated list: each item trimmed, a double-quoted item taken without its quotes (so
// it may hold a comma), empty items dropped.
std::vector<std::string> iniList(std::string_view value);

// true/false, yes/no, on/off or 1/0 in any case; absent for anything else.
std::optional<bool> iniBool(std::string_view value);

} // namespace tidepool
