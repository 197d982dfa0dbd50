// Reads the usage keys of tidepool.conf.
#include "usage/usage_config.h"

#include "system/home_directory.h"

namespace tidepool {

std::string tidepoolConfPath() {
    const std::string folder = userConfigFolder();
    // An empty folder stays an empty path; appending to it would name /tidepool/tidepool.conf at
    // the root of the file system.
    return folder.empty() ? std::string() : folder + "/tidepool/tidepool.conf";
}

UsageConfig usageConfigFrom(const IniFile& file) {
    UsageConfig config;
    if (const auto folders = file.value("machines", "folders")) {
        config.machineFolders = iniList(*folders);
    }
    if (const auto calibrate = file.value("estimate", "calibrate")) {
        // A value that iniBool gives no result for falls back to the default already in `config`.
        config.calibrate = iniBool(*calibrate).value_or(config.calibrate);
    }
    return config;
}

UsageConfig readUsageConfig() {
    const std::string path = tidepoolConfPath();
    // An empty path means there is no place to look, so no file is read.
    return path.empty() ? UsageConfig{} : usageConfigFrom(readIniFile(path));
}

} // namespace tidepool
