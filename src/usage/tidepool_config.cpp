// Reads tidepool.conf's groups into the configuration value.
#include "usage/tidepool_config.h"

#include "system/home_directory.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace tidepool {

namespace {

// Builds a TidepoolConfig by starting from its defaults and replacing a setting only when the file
// holds a usable value for it, so one bad entry leaves the other settings alone.
// readTidepoolConfig() has the file parsed and passes it to tidepoolConfigFrom(), which looks up
// each key by group and name. The number helpers report an unusable value as an empty optional,
// and their callers then keep the default.
std::string_view trimmedBlanks(std::string_view text) {
    // isspace is undefined for negative values other than EOF, and a plain char may be negative
    // for bytes above 127, hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole number from `lowest` to `highest`, blanks around it.
std::optional<int> wholeNumber(std::string_view item, int lowest, int highest) {
    item = trimmedBlanks(item);
    // A '+' is taken, as Qt's reading of whole numbers takes it; from_chars alone would not.
    if (item.starts_with('+') && item.size() > 1 && item[1] != '-') {
        // The test above leaves "+-5" whole, so from_chars fails at the '+'; with the '+' removed
        // it would read -5.
        item.remove_prefix(1);
    }
    int number = 0;
    // from_chars stops at the first character it cannot use, so comparing `end` is what refuses
    // "80%" or "5 10"; a number too large for int comes back as an error.
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
    if (item.empty() || error != std::errc() || end != item.data() + item.size() ||
        number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

std::optional<int> alertLevel(std::string_view item) {
    return wholeNumber(item, LOWEST_ALERT_LEVEL, HIGHEST_ALERT_LEVEL);
}

std::optional<std::vector<int>> alertLevels(const IniValue& value) {
    // A quoted "80,100" is a text, and its commas part levels as a list's do.
    std::vector<std::string_view> items;
    if (value.isList) {
        items.assign(value.items.begin(), value.items.end());
    } else {
        std::string_view text = value.items.front();
        for (size_t comma = text.find(','); comma != std::string_view::npos;
             comma = text.find(',')) {
            items.push_back(text.substr(0, comma));
            text.remove_prefix(comma + 1);
        }
        // What follows the last comma is an item too: "80,100," ends in an empty one, which
        // alertLevel() refuses, and the whole list with it.
        items.push_back(text);
    }
    std::vector<int> levels;
    for (const std::string_view item : items) {
        const std::optional<int> level = alertLevel(item);
        if (!level) {
            return std::nullopt;
        }
        levels.push_back(*level);
    }
    std::sort(levels.begin(), levels.end());
    // unique drops only neighbouring repeats, so the sort must come first: 100, 80, 100 becomes
    // 80, 100, 100 and then 80, 100.
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levels;
}

void readSwitch(const IniFile& file, std::string_view group, std::string_view key, bool& into) {
    if (const auto value = file.value(group, key)) {
        // A value that iniBool() cannot read leaves `into` as it was.
        into = iniBool(*value).value_or(into);
    }
}

void nonEmptyItems(const IniValue& value, std::vector<std::string>& into) {
    for (const std::string& item : value.items) {
        if (!item.empty()) {
            into.push_back(item);
        }
    }
}

} // namespace

bool isAccountName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

std::string tidepoolConfPath() {
    const std::string folder = userConfigFolder();
    return folder.empty() ? std::string() : folder + "/tidepool/tidepool.conf";
}

TidepoolConfig tidepoolConfigFrom(const IniFile& file) {
    TidepoolConfig config;
    readSwitch(file, "alerts", "enabled", config.alerts.enabled);
    if (const auto value = file.value("alerts", "levels")) {
        config.alerts.levels = alertLevels(*value).value_or(config.alerts.levels);
    }
    readSwitch(file, "crab", "animate", config.crab.animate);
    if (const auto value = file.value("crab", "rest_after"); value && !value->isList) {
        if (const auto minutes = wholeNumber(value->items.front(), 0,
                                             static_cast<int>(HIGHEST_REST_AFTER.count()))) {
            config.crab.restAfter = std::chrono::minutes(*minutes);
        }
    }
    if (const auto value = file.value("machines", "folders")) {
        nonEmptyItems(*value, config.machines.folders);
    }
    readSwitch(file, "estimate", "calibrate", config.estimate.calibrate);
    for (const std::string& group : file.groups()) {
        constexpr std::string_view PREFIX = "account ";
        // The prefix ends in a space, so the group [accounts], read further down, does not match
        // it.
        if (!group.starts_with(PREFIX) || !isAccountName(group.substr(PREFIX.size()))) {
            continue;
        }
        // The entry is added only once the name has passed, and the reference stays valid because
        // nothing else is added to the vector during this round.
        TidepoolConfig::Account& account = config.accounts.emplace_back();
        account.name = group.substr(PREFIX.size());
        if (const auto value = file.value(group, "folder")) {
            account.folder = value->text().value_or("");
        }
        if (const auto value = file.value(group, "machines")) {
            nonEmptyItems(*value, account.machines);
        }
    }
    if (const auto value = file.value("accounts", "show")) {
        config.accountsShown.show = std::string(trimmedBlanks(value->text().value_or("")));
    }
    return config;
}

TidepoolConfig readTidepoolConfig(const std::string& path) {
    return path.empty() ? TidepoolConfig{} : tidepoolConfigFrom(readIniFile(path));
}

} // namespace tidepool
