// Where Claude Code's folder is found, and the files read in it.
#include "usage/claude_paths.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

TEST(ClaudeDirFor, TakesAnAbsoluteVariableAndOtherwiseTheHome) {
    const struct {
        const char* variable;
        const char* home;
        const char* expected;
    } cases[] = {
        {nullptr, "/home/me", "/home/me/.claude"},
        {"", "/home/me", "/home/me/.claude"},
        {"claude", "/home/me", "/home/me/.claude"},
        {"./claude", "/home/me", "/home/me/.claude"},
        {"~/claude", "/home/me", "/home/me/.claude"},
        {"/srv/claude", "/home/me", "/srv/claude"},
        {"/srv/claude//", "/home/me", "/srv/claude"},
        {"/srv/with space", "", "/srv/with space"},
        {"/", "/home/me", "/"},
        {nullptr, "/home/me/", "/home/me/.claude"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(claudeDirFor(c.variable, c.home), c.expected)
            << (c.variable ? c.variable : "(unset)") << " / " << c.home;
    }
}

// The tests run with CLAUDE_CONFIG_DIR empty, so the folder is the home's .claude.
TEST(ClaudePaths, TheFilesSitInTheChosenFolder) {
    EXPECT_EQ(claudeDir().substr(claudeDir().size() - 8), "/.claude");
    EXPECT_EQ(rateCache(), claudeDir() + "/rate-limits-cache.json");
    EXPECT_EQ(claudeSettings(), claudeDir() + "/settings.json");
}

} // namespace
} // namespace tidepool
