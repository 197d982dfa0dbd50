// The home directory and the user's base folders, from the environment or the password database.
#include "support/env_setting.h"
#include "system/home_directory.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace tidepool {
namespace {

// HOME counts only when it is an absolute path; a relative, empty or unset one gives way to the
// user's entry in the password database.
TEST(HomeDirectory, AbsoluteHomeElseThePasswordDatabase) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, since a later getpwuid() may overwrite the entry it returned.
    const std::string fromDatabase = entry->pw_dir;
    {
        test::EnvSetting home("HOME", "/home/with spaces");
        EXPECT_EQ(homeDirectory(), "/home/with spaces");
    }
    // The cast gives all three items one type, which the loop's list needs; a bare nullptr has its
    // own.
    for (const char* value : {"relative/home", "", static_cast<const char*>(nullptr)}) {
        test::EnvSetting home("HOME", value);
        EXPECT_EQ(homeDirectory(), fromDatabase) << (value ? value : "(unset)");
    }
}

// "~/dir" is not expanded and counts as relative. With neither a usable variable nor a home, the
// folder is empty, not "/.cache".
TEST(UserBaseFolders, AbsoluteXdgVariableElseTheFolderInTheHome) {
    const struct {
        const char* xdg;
        const char* home;
        const char* cache;
        const char* config;
    } cases[] = {
        {"/var/me", "/home/me", "/var/me", "/var/me"},
        {"/var/me", "", "/var/me", "/var/me"},
        {nullptr, "/home/me", "/home/me/.cache", "/home/me/.config"},
        {"", "/home/me", "/home/me/.cache", "/home/me/.config"},
        {"relative/dir", "/home/me", "/home/me/.cache", "/home/me/.config"},
        {"~/dir", "/home/me", "/home/me/.cache", "/home/me/.config"},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(userCacheFolderFor(c.xdg, c.home), c.cache);
        EXPECT_EQ(userConfigFolderFor(c.xdg, c.home), c.config);
    }
    // The same rules through the real environment: the cache falls back to HOME, while the config
    // folder takes its own variable.
    test::EnvSetting home("HOME", "/home/from-env");
    test::EnvSetting cache("XDG_CACHE_HOME", nullptr);
    test::EnvSetting config("XDG_CONFIG_HOME", "/etc/from-env");
    EXPECT_EQ(userCacheFolder(), "/home/from-env/.cache");
    EXPECT_EQ(userConfigFolder(), "/etc/from-env");
}

} // namespace
} // namespace tidepool
