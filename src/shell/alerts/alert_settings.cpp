// Parsing and reading the alert settings.
#include "shell/alerts/alert_settings.h"

#include "system/ini_file.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace tidepool {
namespace {

// Turns the two raw alert values of an INI file into AlertSettings. readAlertSettings opens the
// file and hands the values to alertSettingsFrom, which parses each one separately and replaces a
// default only where parsing succeeds. A missing or malformed value therefore leaves its own field
// at the default without touching the other.
std::optional<bool> parsedSwitch(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return iniBool(value.toString().toStdString());
}

std::optional<std::vector<int>> parsedLevels(const QVariant& value) {
    // QSettings hands an unquoted "80,100" over as a list and "80" or a quoted "80,100" as text.
    QStringList items;
    if (value.typeId() == QMetaType::QStringList) {
        items = value.toStringList();
    } else if (value.typeId() == QMetaType::QString) {
        items = value.toString().split(u',');
    } else {
        return std::nullopt;
    }
    std::vector<int> levels;
    for (const QString& item : items) {
        bool ok = false;
        // Trimming lets "80, 100" with a space after the comma parse as well.
        const int level = item.trimmed().toInt(&ok, 10);
        // One bad item rejects the whole list: "80,abc" yields no levels at all rather than just
        // 80, and the caller keeps its defaults. An empty text or a trailing comma gives an empty
        // item and fails the same way.
        if (!ok || level < LOWEST_ALERT_LEVEL || level > HIGHEST_ALERT_LEVEL) {
            return std::nullopt;
        }
        levels.push_back(level);
    }
    // unique only drops equal neighbours, so sorting has to come first: 100, 80, 80 becomes 80,
    // 100.
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levels;
}

} // namespace

AlertSettings alertSettingsFrom(const QVariant& enabled, const QVariant& levels) {
    AlertSettings settings;
    if (const auto on = parsedSwitch(enabled)) {
        settings.enabled = *on;
    }
    if (auto list = parsedLevels(levels)) {
        settings.levels = std::move(*list);
    }
    return settings;
}

AlertSettings readAlertSettings(const QString& path) {
    const QFileInfo file(path);
    // A missing file, a directory or an unreadable file all mean default settings, not an error.
    if (!file.isFile() || !file.isReadable()) {
        return {};
    }
    // Only value() is called, so the QSettings has nothing to write back when it goes.
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        return {};
    }
    return alertSettingsFrom(settings.value(QStringLiteral("alerts/enabled")),
                             settings.value(QStringLiteral("alerts/levels")));
}

} // namespace tidepool
