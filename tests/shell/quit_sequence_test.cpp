// The quit sequence with stand-in service manager commands.
#include "shell/quit_sequence.h"

#include "support/event_wait.h"
#include "support/stand_in.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace tidepool::test {
namespace {

// Most tests here drive a QuitSequence with a recording host and shell scripts in a temporary tree
// that take the place of the service manager. quitApp() stops the animation before it returns,
// while terminate arrives later on the same thread, so the tests wait for it with waitUntil.
// Marker files steer the scripts: a script writes its pid and arguments, then holds until the test
// creates its go file, which lets a test look at the host while the command still runs. The
// QuitCommandTest cases at the top need none of this and only compare the command builders and the
// cgroup parsing with fixed text.
class RecordingHost : public QuitHost {
public:
    void stopCrabAnimation() override { calls.push_back("stop"); }
    void terminate() override {
        calls.push_back("terminate");
        terminateThreads.push_back(std::this_thread::get_id());
    }

    // The vector has no lock: the tests read it while a quit is in progress, so both callbacks
    // have to arrive on the test's own thread. The ids recorded beside it let the tests check that
    // for terminate.
    std::vector<std::string> calls;
    std::vector<std::thread::id> terminateThreads;
};

int countOf(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

TEST(QuitCommandTest, TheServiceManagerCommandsAndTheirArguments) {
    // The home folder holds a space to show that the plist path stays one element of the argument
    // list, with no quoting added.
    const ServiceCommand unload = launchAgentUnloadCommand("/Users/a b");
    EXPECT_EQ(unload.executable, "/bin/launchctl");
    EXPECT_EQ(unload.arguments,
              (std::vector<std::string>{
                  "unload", "/Users/a b/Library/LaunchAgents/com.reefcount.menubar.kelp.plist"}));

    // With --no-block systemctl queues the stop job and returns instead of waiting for it to
    // finish. That matters because the command is meant for a program that runs inside the very
    // unit being stopped.
    const ServiceCommand stop = userServiceStopCommand();
    EXPECT_EQ(stop.executable, "/usr/bin/systemctl");
    EXPECT_EQ(stop.arguments, (std::vector<std::string>{"--user", "stop", "--no-block",
                                                        "com.reefcount.menubar.kelp.service"}));
    const std::string inUnit = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                               "com.reefcount.menubar.kelp.service\n";
    const std::string inTerminal = "0::/user.slice/user-1000.slice/session-2.scope\n";
#ifdef __APPLE__
    // On macOS the cgroup text has no say: even the terminal's text yields the unload command.
    EXPECT_EQ(agentStopCommand("/Users/a b", inTerminal)->arguments, unload.arguments);
#else
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(agentStopCommand("/Users/a b", inUnit));
    EXPECT_EQ(agentStopCommand("/Users/a b", inUnit)->executable, stop.executable);
    EXPECT_EQ(agentStopCommand("/Users/a b", inUnit)->arguments, stop.arguments);
    EXPECT_FALSE(agentStopCommand("/Users/a b", inTerminal));
#endif
}

TEST(QuitCommandTest, TheCgroupNamesTheUnitOnlyInItsSystemdPathsLastComponent) {
    const std::string unit = "com.reefcount.menubar.kelp.service";
    const std::string app = "/user.slice/user-1000.slice/user@1000.service/app.slice/";
    // Each cgroup line reads hierarchy:controllers:path. Only the "0::" line and the
    // "name=systemd" line count, and the last path component must equal the unit name exactly. The
    // path is all that follows the second colon, so "0::/user.slice/a:b/" plus the unit still
    // matches, while "3::" with the same unit does not.
    const struct {
        const char* name;
        std::string text;
        bool inUnit;
    } cases[] = {
        {"v2, started by the unit", "0::" + app + unit + "\n", true},
        {"v2 without a final line feed", "0::" + app + unit, true},
        {"v2, a path that holds a colon", "0::/user.slice/a:b/" + unit + "\n", true},
        {"v2, started from a terminal", "0::/user.slice/user-1000.slice/session-2.scope\n", false},
        {"v2, a scope named after the program",
         "0::" + app + "app-com.reefcount.menubar.kelp-4711.scope\n", false},
        {"v2, a scope named like the unit", "0::" + app + "com.reefcount.menubar.kelp.scope\n",
         false},
        {"v2, the unit's name with more after it", "0::" + app + unit + ".scope\n", false},
        {"v2, the unit's name with more before it", "0::" + app + "x" + unit + "\n", false},
        {"v2, below the unit's cgroup", "0::" + app + unit + "/payload\n", false},
        {"v2, the root", "0::/\n", false},
        {"nothing read", "", false},
        {"v1, the systemd hierarchy names the unit",
         "12:pids:/user.slice/user-1000.slice/user@1000.service\n"
         "5:cpu,cpuacct:/\n"
         "1:name=systemd:" +
             app + unit + "\n",
         true},
        {"v1, only a controller's hierarchy names the unit",
         "12:pids:" + app + unit +
             "\n"
             "1:name=systemd:/user.slice/user-1000.slice/session-2.scope\n",
         false},
        {"hybrid, the unified line names the unit",
         "1:name=systemd:/user.slice/user-1000.slice/session-2.scope\n0::" + app + unit + "\n",
         true},
        {"a hierarchy other than 0 without controllers", "3::" + app + unit + "\n", false},
        {"a line without its fields", app + unit + "\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cgroupIsUnit(c.text, unit), c.inUnit) << c.name;
    }
}

class QuitSequenceTest : public testing::Test {
protected:
    // A stand-in that records its arguments, waits (a bounded while) for `goFile`, then ends.
    std::string waitingRecorder(const std::string& name, const std::string& goFile) {
        const std::string path = tree.path(name);
        // The pid is written before the arguments, so a test that has seen the .args file can also
        // read the .pid file. The loop gives up after 600 sleeps of 0.05 s, about 30 s, so a
        // failed test leaves no script behind for good.
        writeExecutable(path, "echo $$ > '" + tree.path(name + ".pid") + "'\n" +
                                  recordArgumentsScript(tree.path(name + ".args")) +
                                  "\ni=0\nwhile [ ! -e '" + goFile +
                                  "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done");
        return path;
    }

    TempTree tree;
    RecordingHost host;
};

TEST_F(QuitSequenceTest, StopsTheCrabRunsTheCommandThenTerminatesOnTheMainThread) {
    const std::string home = tree.makeFolder("home with spaces");
    const std::string recorder = waitingRecorder("launchctl", tree.path("go"));
    // The arguments come from the real builder and only the executable is swapped, so the test
    // covers the true argument list without running launchctl.
    QuitSequence sequence(host, [&] {
        ServiceCommand command = launchAgentUnloadCommand(home);
        command.executable = recorder;
        return command;
    });

    sequence.quitApp();
    EXPECT_EQ(host.calls, std::vector<std::string>{"stop"});
    ASSERT_TRUE(waitUntil([&] { return fileExists(tree.path("launchctl.args")); }));
    EXPECT_EQ(recordedArguments(tree.path("launchctl.args")),
              (std::vector<std::string>{
                  "unload", home + "/Library/LaunchAgents/com.reefcount.menubar.kelp.plist"}));
    // Gives a termination sent too early its chance to run, so the check below would notice it.
    drainMainThreadJobs();
    EXPECT_EQ(host.calls, std::vector<std::string>{"stop"}); // the command still runs

    tree.write("go", "");
    ASSERT_TRUE(waitUntil([&] { return countOf(host.calls, "terminate") == 1; }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "terminate"}));
    EXPECT_EQ(host.terminateThreads.front(), std::this_thread::get_id());
}

TEST_F(QuitSequenceTest, WithoutACommandItTerminatesOnALaterTurn) {
    // With no command to wait for, terminate must still not be called from inside quitApp(), which
    // is why the first check sees only "stop".
    QuitSequence sequence(host, [] { return std::nullopt; });
    sequence.quitApp();
    EXPECT_EQ(host.calls, std::vector<std::string>{"stop"});
    ASSERT_TRUE(waitUntil([&] { return countOf(host.calls, "terminate") == 1; }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "terminate"}));
}

TEST_F(QuitSequenceTest, ACommandThatDoesNotEndIsGivenUpAfterTheBoundOnce) {
    // Pins the default bound, which the test itself replaces with 300 ms to stay quick.
    EXPECT_EQ(QUIT_COMMAND_BOUND, std::chrono::seconds(5));
    const std::string hanging = waitingRecorder("systemctl", tree.path("go"));
    const auto bound = std::chrono::milliseconds(300);
    QuitSequence sequence(
        host,
        [&] {
            return ServiceCommand{hanging, {"--user", "stop"}};
        },
        bound);
    // Taken before quitApp(), so the measured time covers the whole bound and the lower limit
    // below cannot fail through a late start.
    const auto start = std::chrono::steady_clock::now();
    sequence.quitApp();
    ASSERT_TRUE(waitUntil([&] { return countOf(host.calls, "terminate") == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, bound);
    EXPECT_EQ(host.terminateThreads.front(), std::this_thread::get_id());
    const std::vector<std::string> pid = readLines(tree.path("systemctl.pid"));
    ASSERT_EQ(pid.size(), 1u);
    EXPECT_TRUE(fileExists("/proc/" + pid.front())); // still running when given up

    // Its late ending terminates nothing more.
    tree.write("go", "");
    // An ended process keeps its /proc entry until its parent reaps it, so a vanished entry means
    // the script has both ended and been reaped.
    ASSERT_TRUE(waitUntil([&] { return !fileExists("/proc/" + pid.front()); }));
    // The condition is never true, so this is simply a 200 ms wait in which a second terminate
    // could still arrive.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "terminate"}));
}

TEST_F(QuitSequenceTest, AFailingCommandsMessagesStayOffOurStreams) {
    const std::string failing = tree.path("systemctl");
    // The script writes to both streams and fails with 5. The "ran" file proves that it really
    // ran, without which the empty capture would show nothing.
    writeExecutable(failing, "echo ran > '" + tree.path("ran") +
                                 "'\necho 'Failed to stop com.reefcount.menubar.kelp.service: "
                                 "Unit not loaded.' >&2\necho out\nexit 5");
    QuitSequence sequence(host, [&] { return ServiceCommand{failing, {"--user", "stop"}}; });
    // Set up before quitApp(), since a child process takes over its parent's streams when it
    // starts.
    CapturedStandardStreams captured;
    sequence.quitApp();
    // Kept in a variable and checked after finish(), so that a failure message does not land in
    // the captured output.
    const bool terminated = waitUntil([&] { return countOf(host.calls, "terminate") == 1; });
    EXPECT_EQ(captured.finish(), "");
    EXPECT_TRUE(terminated);
    EXPECT_EQ(readLines(tree.path("ran")), std::vector<std::string>{"ran"});
}

TEST_F(QuitSequenceTest, ACommandThatCannotStartStillTerminates) {
    // Nothing is ever written at this path, so the start itself fails and no process exists whose
    // ending could trigger the termination.
    QuitSequence sequence(host, [&] { return ServiceCommand{tree.path("missing"), {"unload"}}; });
    sequence.quitApp();
    ASSERT_TRUE(waitUntil([&] { return countOf(host.calls, "terminate") == 1; }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "terminate"}));
}

TEST_F(QuitSequenceTest, ASecondQuitRunsASecondCommandAndTheFirstToEndTerminatesOnce) {
    // Both stand-ins are written before anything is spawned: a script still open for writing
    // while another thread forks could be inherited by that child and then refuse to run.
    const std::string commands[] = {waitingRecorder("command1", tree.path("command1.go")),
                                    waitingRecorder("command2", tree.path("command2.go"))};
    int quits = 0;
    // The first quit gets command1 and the second command2. A third call would read past the end
    // of the array.
    QuitSequence sequence(host, [&] { return ServiceCommand{commands[quits++], {"unload"}}; });
    sequence.quitApp();
    sequence.quitApp();
    ASSERT_TRUE(waitUntil([&] {
        return fileExists(tree.path("command1.args")) && fileExists(tree.path("command2.args"));
    }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "stop"}));

    // The later command is released first, which shows that whichever ends first terminates, not
    // whichever started first.
    tree.write("command2.go", "");
    ASSERT_TRUE(waitUntil([&] { return countOf(host.calls, "terminate") == 1; }));
    tree.write("command1.go", "");
    // Once the first command has been reaped its completion is queued at once; a bounded spell
    // then lets a second termination arrive, were there one.
    const std::vector<std::string> pid = readLines(tree.path("command1.pid"));
    ASSERT_EQ(pid.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !fileExists("/proc/" + pid.front()); }));
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(countOf(host.calls, "terminate"), 1);
}

} // namespace
} // namespace tidepool::test
