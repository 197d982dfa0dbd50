// The usage keys of tidepool.conf and where the file is looked for.
#include "usage/usage_config.h"

#include "support/env_setting.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Parses tidepool.conf text into a config, then resolves the file's path from the environment.
// Folders are split at commas and trimmed, with ~ left unexpanded. Keys count only in their own
// section, and an unrecognised calibrate value keeps the default, true.
TEST(UsageConfig, KeysAndTheirDefaults) {
    const struct {
        const char* text;
        std::vector<std::string> folders;
        bool calibrate;
    } cases[] = {
        {"", {}, true},
        {"[machines]\nfolders=/home/me/Sync/desktop-claude, ~/Sync/laptop-claude\n",
         {"/home/me/Sync/desktop-claude", "~/Sync/laptop-claude"},
         true},
        {"[estimate]\ncalibrate=false\n", {}, false},
        {"[estimate]\ncalibrate=No\n", {}, false},
        {"[estimate]\ncalibrate=sometimes\n", {}, true},
        {"[alerts]\nfolders=/x\ncalibrate=false\n", {}, true},
    };
    for (const auto& c : cases) {
        const UsageConfig config = usageConfigFrom(parseIni(c.text));
        EXPECT_EQ(config.machineFolders, c.folders) << c.text;
        EXPECT_EQ(config.calibrate, c.calibrate) << c.text;
    }
}

// XDG_CONFIG_HOME is used only when absolute; a relative value falls back to .config under HOME.
TEST(UsageConfig, FileInTheConfigurationFolder) {
    test::EnvSetting home("HOME", "/home/me");
    {
        // The block ends this setting before the same variable is set again below.
        test::EnvSetting config("XDG_CONFIG_HOME", "/etc/me");
        EXPECT_EQ(tidepoolConfPath(), "/etc/me/tidepool/tidepool.conf");
    }
    test::EnvSetting config("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(tidepoolConfPath(), "/home/me/.config/tidepool/tidepool.conf");
}

} // namespace
} // namespace tidepool
