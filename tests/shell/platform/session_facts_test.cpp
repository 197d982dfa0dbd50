// The session's facts read from the environment: a missing graphical session, the platform
// plugin preferred in a Wayland session, and the compositor's socket.
#include "shell/platform/session_facts.h"
#include "support/env_setting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

namespace tidepool {
namespace {

// An absent variable reaches the lookup as no value and one set to nothing as an empty string, and
// both have to count as no display. One non-empty variable is enough: an empty DISPLAY beside
// "wayland-1" is still a session, while XDG_SESSION_TYPE alone is not.
TEST(GraphicalSession, EitherDisplayVariableWhenNotEmpty) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        bool missing;
    } cases[] = {
        {{}, true},
        {{{"DISPLAY", ":0"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"DISPLAY", ""}}, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-1"}}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
        {{{"XDG_SESSION_TYPE", "x11"}}, true},
    };
    for (const auto& c : cases) {
        // The facts come through a lookup function, so each case supplies its own map and the
        // environment of the test process plays no part.
        const auto problem = missingGraphicalSession([&](const char* name) {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
        // A failure prints only the number of variables in the case. Several cases share a size,
        // so it narrows the search without naming the case.
        EXPECT_EQ(problem.has_value(), c.missing) << c.env.size();
        if (problem) {
            // The message has to fit on one line and name a variable to set. Searching for
            // "DISPLAY" also accepts WAYLAND_DISPLAY, which contains it.
            EXPECT_EQ(problem->find('\n'), std::string::npos);
            EXPECT_NE(problem->find("DISPLAY"), std::string::npos);
        }
    }
}

// "xcb" is the answer only when both displays are non-empty and QT_QPA_PLATFORM is absent or
// empty. Without a usable DISPLAY there is no X server to prefer, and a named platform such as
// "wayland" leaves the choice alone, so both give no preference.
TEST(GraphicalSession, XWaylandIsPreferredInAWaylandSessionUnlessThePlatformIsNamed) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        std::optional<std::string> platform;
    } cases[] = {
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, std::nullopt},
        {{{"DISPLAY", ":0"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}}, "xcb"},
    };
    for (const auto& c : cases) {
        const auto platform = preferredPlatform([&](const char* name) {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
        EXPECT_EQ(platform, c.platform) << c.env.size();
    }
}

// A relative display name needs an absolute runtime folder: "wayland-1" under "/run/user/1000"
// gives "/run/user/1000/wayland-1", but under "run/user/1000" it gives nothing. An absolute
// display is taken as it stands, even when a runtime folder is set.
TEST(GraphicalSession, TheCompositorsSocketIsTheDisplayInTheRuntimeFolderOrAnAbsolutePath) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        std::optional<std::string> socket;
    } cases[] = {
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         "/run/user/1000/wayland-1"},
        {{{"WAYLAND_DISPLAY", "/tmp/nested/wayland-0"}}, "/tmp/nested/wayland-0"},
        {{{"WAYLAND_DISPLAY", "/tmp/wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         "/tmp/wayland-0"},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", ""}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "run/user/1000"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", "/run/user/1000"}}, std::nullopt},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"DISPLAY", ":0"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto socket = waylandSocketPath([&](const char* name) {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
        EXPECT_EQ(socket, c.socket) << c.env.size();
    }
}

TEST(SessionFacts, AHandedWaylandSocketIsTakenOnceAndKeptFromChildren) {
    int ends[2];
    // The pair is made without SOCK_CLOEXEC, so the close-on-exec flag found after the loop has to
    // come from readSessionFacts.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const std::string handed = std::to_string(ends[0]);
    // A descriptor number that is not open.
    const int closed = dup(ends[1]);
    // The number stays unused only while nothing opens another descriptor. Opening one before the
    // second case has run could bring this number back to life.
    close(closed);
    const struct {
        std::string value;
        int descriptor;
    } cases[] = {
        {handed, ends[0]},
        {std::to_string(closed), -1},
        {"-1", -1},
        {"three", -1},
    };
    for (const auto& c : cases) {
        // The variable is set anew for each case, because reading the facts is expected to remove
        // it, even when its value is unusable.
        test::EnvSetting variable("WAYLAND_SOCKET", c.value.c_str());
        const SessionFacts facts = readSessionFacts();
        // -1 means that no socket was handed over. A closed descriptor, a negative number and a
        // word all end there, so a caller has one value to test.
        EXPECT_EQ(facts.waylandSocketDescriptor, c.descriptor) << c.value;
        // Only one client may speak on it: no program started from here sees it.
        EXPECT_FALSE(qEnvironmentVariableIsSet("WAYLAND_SOCKET")) << c.value;
    }
    EXPECT_NE(fcntl(ends[0], F_GETFD) & FD_CLOEXEC, 0);
    close(ends[0]);
    close(ends[1]);
}

} // namespace
} // namespace tidepool
