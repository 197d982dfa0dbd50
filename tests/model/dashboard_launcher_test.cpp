// The dashboard launch: which script, and the interpreter run with it, with stand-ins.
#include "model/dashboard_launcher.h"

#include "support/event_wait.h"
#include "support/stand_in.h"
#include "support/temp_tree.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tidepool::test {
namespace {

// Checks which script path is chosen and how the interpreter is started, from plain path building
// up to openDashboard. The path tests need no files, while the choice test adds and removes them
// step by step. The launch tests run scripts that leave files in a temporary tree, and read these
// to see what ran; only the last one uses the real python3.
TEST(DashboardLauncherTest, ScriptPathIsBelowTheHomeDirectory) {
    EXPECT_EQ(dashboardScriptPath("/home/a b"), "/home/a b/shoalkit/reefcount.py");
    EXPECT_EQ(dashboardScriptPath("/home/c/"), "/home/c/shoalkit/reefcount.py");
}

TEST(DashboardLauncherTest, PackagedScriptSitsInTheProgramsShareFolder) {
    EXPECT_EQ(packagedDashboardScriptPath("/usr/bin"), "/usr/share/tidepool/reefcount.py");
    EXPECT_EQ(packagedDashboardScriptPath("/opt/tide pool/bin"),
              "/opt/tide pool/share/tidepool/reefcount.py");
}

TEST(DashboardLauncherTest, TheUsersOwnScriptComesBeforeThePackagedOne) {
    TempTree tree;
    const std::string home = tree.makeFolder("home");
    const std::string own = dashboardScriptPath(home);
    const std::string packaged = tree.path("usr/share/tidepool/reefcount.py");

    EXPECT_EQ(dashboardScriptToRun(home, packaged), own) << "neither exists";
    tree.write("usr/share/tidepool/reefcount.py", "");
    EXPECT_EQ(dashboardScriptToRun(home, packaged), packaged) << "only the packaged one";
    // Makes a folder at the exact path of the user's script, so a mere existence test would pick
    // it; a regular file is asked for.
    tree.makeFolder("home/shoalkit/reefcount.py");
    EXPECT_EQ(dashboardScriptToRun(home, packaged), packaged) << "a folder is no script";
    // The empty folder has to go before a file can be written under the same name.
    std::filesystem::remove(own);
    tree.write("home/shoalkit/reefcount.py", "");
    EXPECT_EQ(dashboardScriptToRun(home, packaged), own) << "both";
    std::filesystem::remove(packaged);
    EXPECT_EQ(dashboardScriptToRun(home, packaged), own) << "only the user's";
}

class DashboardRunTest : public testing::Test {
protected:
    DashboardRunTest() {
        // Two spaces in a row show any splitting or joining of the path on its way to the
        // interpreter.
        home = tree.makeFolder("home with  spaces");
        script = dashboardScriptPath(home);
        writeExecutable(tree.path("interpreter"),
                        recordArgumentsScript(tree.path("interpreter.args")));
    }

    TempTree tree;
    std::string home;
    std::string script;
};

TEST_F(DashboardRunTest, RunsTheInterpreterWithTheScriptAsItsOnlyArgument) {
    runDashboard(tree.path("interpreter"), script);
    EXPECT_EQ(recordedArguments(tree.path("interpreter.args")), std::vector<std::string>{script});
}

TEST_F(DashboardRunTest, TwoLaunchesRunSideBySide) {
    // Each interpreter announces itself, then waits (a bounded while) for the go file.
    const std::string interpreter = tree.path("waiting-interpreter");
    // $$ is the shell's process id, so each launch leaves a started and an ended file of its own.
    // The loop gives up after 600 naps of 0.05 s, about 30 s, so a failed test leaves no process
    // waiting for good.
    writeExecutable(interpreter, "touch '" + tree.root() + "/started.'$$\n" +
                                     "i=0\nwhile [ ! -e '" + tree.path("go") +
                                     "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n" +
                                     "touch '" + tree.root() + "/ended.'$$");
    launchDashboard(interpreter, script);
    launchDashboard(interpreter, script);

    const auto count = [&](const std::string& prefix) {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
            found += entry.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return found;
    };
    ASSERT_TRUE(waitUntil([&] { return count("started.") == 2; }));
    // Both have started and neither has ended, which launches run one after the other could not
    // show.
    EXPECT_EQ(count("ended."), 0);
    tree.write("go", "");
    ASSERT_TRUE(waitUntil([&] { return count("ended.") == 2; }));
}

// Sets HOME for the test's duration and puts the old value back afterwards.
class HomeScope {
public:
    explicit HomeScope(const std::string& home) {
        // Copied before setenv, which may invalidate the pointer from getenv. An unset HOME leaves
        // old_ empty, so the destructor unsets it again instead of setting an empty value.
        if (const char* old = std::getenv("HOME")) {
            old_ = old;
        }
        setenv("HOME", home.c_str(), 1);
    }
    ~HomeScope() {
        if (old_) {
            setenv("HOME", old_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST_F(DashboardRunTest, OpenDashboardRunsTheHomeScriptWithPython3FromPath) {
    ASSERT_FALSE(QStandardPaths::findExecutable("python3").isEmpty()) << "needs python3 in PATH";
    const std::string marker = tree.path("argv");
    // sys.argv starts with the script's path, so one line means no further argument. The list is
    // written to a side file and then renamed, so the marker appears only when complete.
    tree.write("home with  spaces/shoalkit/reefcount.py",
               "import sys\nopen('" + marker +
                   ".part', 'w').write('\\n'.join(sys.argv))\n"
                   "import os\nos.rename('" +
                   marker + ".part', '" + marker + "')\n");
    const HomeScope homeScope(home);
    openDashboard();
    ASSERT_TRUE(waitUntil([&] { return fileExists(marker); }));
    EXPECT_EQ(readLines(marker), std::vector<std::string>{script});
}

} // namespace
} // namespace tidepool::test
