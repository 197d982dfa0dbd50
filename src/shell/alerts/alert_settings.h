// Whether usage alerts are on and at which levels, from the user's configuration file.
#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace tidepool {

constexpr int LOWEST_ALERT_LEVEL = 1;
constexpr int HIGHEST_ALERT_LEVEL = 1000;

struct AlertSettings {
    bool enabled = true;
    // Whole percents, ascending, without repeats.
    std::vector<int> levels{80, 100};

    bool operator==(const AlertSettings&) const = default;
};

// The [alerts] keys as QSettings reads them (an invalid QVariant for an absent key). `enabled`
// takes true/false, yes/no, on/off or 1/0 in any case; `levels` a comma-separated list of whole
// percents from LOWEST_ALERT_LEVEL to HIGHEST_ALERT_LEVEL, sorted and de-duplicated. A key
// that is absent or holds anything else keeps its default.
AlertSettings alertSettingsFrom(const QVariant& enabled, const QVariant& levels);

// The settings in the INI file at `path`; the defaults when it is absent or cannot be read.
// Reads only: the file and its folder are never created or changed.
AlertSettings readAlertSettings(const QString& path);

} // namespace tidepool
