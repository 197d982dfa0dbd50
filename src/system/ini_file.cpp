// Parses INI text into groups and keys, and reads lists and switches from its values.
#include "system/ini_file.h"

#include "system/file_read.h"

#include <algorithm>
#include <cctype>

namespace tidepool {

namespace {

std::string_view trimmedBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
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

} // namespace

std::optional<std::string> IniFile::value(std::string_view group, std::string_view key) const {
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

void IniFile::set(std::string group, std::string key, std::string value) {
    groups_[std::move(group)][std::move(key)] = std::move(value);
}

IniFile parseIni(std::string_view text) {
    IniFile file;
    std::string group = "General";
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trimmedBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() == ']') {
                group = std::string(trimmedBlanks(line.substr(1, line.size() - 2)));
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmedBlanks(line.substr(0, equals));
        if (!key.empty()) {
            file.set(group, std::string(key), std::string(trimmedBlanks(line.substr(equals + 1))));
        }
    }
    return file;
}

IniFile readIniFile(const std::string& path) {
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
    return parseIni(text);
}

std::vector<std::string> iniList(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool wasQuoted = false;
    const auto finish = [&] {
        std::string_view kept = item;
        if (!wasQuoted) {
            kept = trimmedBlanks(kept);
        }
        if (!kept.empty()) {
            items.emplace_back(kept);
        }
        item.clear();
        wasQuoted = false;
    };
    for (const char c : value) {
        if (c == '"') {
            if (!quoted && trimmedBlanks(item).empty()) {
                item.clear();
                quoted = wasQuoted = true;
            } else {
                quoted = false;
            }
        } else if (c == ',' && !quoted) {
            finish();
        } else if (!(wasQuoted && !quoted)) {
            item += c;
        }
    }
    finish();
    return items;
}

std::optional<bool> iniBool(std::string_view value) {
    const std::string word = lowered(trimmedBlanks(value));
    if (word == "true" || word == "yes" || word == "on" || word == "1") {
        return true;
    }
    if (word == "false" || word == "no" || word == "off" || word == "0") {
        return false;
    }
    return std::nullopt;
}

} // namespace tidepool
