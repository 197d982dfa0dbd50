// The quit sequence with stand-in service manager commands.
#include "shell/quit_sequence.h"

#include "model/support/event_wait.h"
#include "model/support/stand_in.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <thread>

namespace tidepool::test {
namespace {

// Drives a QuitSequence against small shell scripts in a temporary tree and checks which host
// calls it makes, and when. A test hands the sequence a function that supplies the command,
// quitApp starts that command, and creating the script's go file lets it end. Termination reaches
// the host later, so the tests wait for it with waitUntil before reading the log. The log has no
// lock, so it relies on both host calls arriving on the test's own thread.
class RecordingHost : public QuitHost {
public:
    void stopCrabAnimation() override { calls.push_back("stop"); }
    void terminate() override {
        calls.push_back("terminate");
        // Kept so that a test can tell a termination on the main thread from one made straight
        // from a background thread.
        terminateThreads.push_back(std::this_thread::get_id());
    }

    std::vector<std::string> calls;
    std::vector<std::thread::id> terminateThreads;
};

int countOf(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

TEST(QuitCommandTest, TheServiceManagerCommandsAndTheirArguments) {
    // The space in the home folder shows that the path stays one argument, with no quoting or
    // escaping added.
    const ServiceCommand unload = launchAgentUnloadCommand("/Users/a b");
    EXPECT_EQ(unload.executable, "/bin/launchctl");
    EXPECT_EQ(unload.arguments,
              (std::vector<std::string>{
                  "unload", "/Users/a b/Library/LaunchAgents/com.reefcount.menubar.kelp.plist"}));

    const ServiceCommand stop = userServiceStopCommand();
    EXPECT_EQ(stop.executable, "/usr/bin/systemctl");
    EXPECT_EQ(stop.arguments, (std::vector<std::string>{"--user", "stop", "--no-block",
                                                        "com.reefcount.menubar.kelp.service"}));
#ifdef __APPLE__
    EXPECT_EQ(agentStopCommand("/Users/a b").arguments, unload.arguments);
#else
    // Off macOS the home folder passed in leaves no trace in the arguments.
    EXPECT_EQ(agentStopCommand("/Users/a b").arguments, stop.arguments);
#endif
}

class QuitSequenceTest : public testing::Test {
protected:
    // A stand-in that records its arguments, waits (a bounded while) for `goFile`, then ends.
    std::string waitingRecorder(const std::string& name, const std::string& goFile) {
        const std::string path = tree.path(name);
        // The process id is written before the arguments, so a test that has seen the .args file
        // can count on the .pid file. The loop gives up after 600 sleeps of 0.05 s, about 30
        // seconds, so a failed test leaves no script running for good. Paths go inside single
        // quotes and so must not contain one.
        writeExecutable(path, "echo $$ > '" + tree.path(name + ".pid") + "'\n" +
                                  recordArgumentsScript(tree.path(name + ".args")) +
                                  "\ni=0\nwhile [ ! -e '" + goFile +
                                  "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done");
        return path;
    }

    TempTree tree;
    // A fixture member, so it outlives the sequence that a test body creates around it.
    RecordingHost host;
};

TEST_F(QuitSequenceTest, StopsTheCrabRunsTheCommandThenTerminatesOnTheMainThread) {
    const std::string home = tree.makeFolder("home with spaces");
    const std::string recorder = waitingRecorder("launchctl", tree.path("go"));
    QuitSequence sequence(host, [&] {
        ServiceCommand command = launchAgentUnloadCommand(home);
        // Only the program is swapped; the real arguments stay, so the recorder sees what
        // launchctl would be given.
        command.executable = recorder;
        return command;
    });

    sequence.quitApp();
    // Checked before any wait, so the stop must happen within quitApp itself.
    EXPECT_EQ(host.calls, std::vector<std::string>{"stop"});
    ASSERT_TRUE(waitUntil([&] { return fileExists(tree.path("launchctl.args")); }));
    EXPECT_EQ(recordedArguments(tree.path("launchctl.args")),
              (std::vector<std::string>{
                  "unload", home + "/Library/LaunchAgents/com.reefcount.menubar.kelp.plist"}));
    // Gives a termination queued too early the chance to show; the script cannot have been
    // released, as its go file does not exist yet.
    drainMainThreadJobs();
    EXPECT_EQ(host.calls, std::vector<std::string>{"stop"}); // the command still runs

    tree.write("go", "");
    ASSERT_TRUE(waitUntil([&] { return countOf(host.calls, "terminate") == 1; }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "terminate"}));
    EXPECT_EQ(host.terminateThreads.front(), std::this_thread::get_id());
}

TEST_F(QuitSequenceTest, ACommandThatCannotStartStillTerminates) {
    // Nothing is written at this path, so the start itself fails, and quitting must not depend on
    // it.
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
    // The first quit takes commands[0] and the second commands[1]; a third call would read past
    // the array.
    QuitSequence sequence(host, [&] { return ServiceCommand{commands[quits++], {"unload"}}; });
    sequence.quitApp();
    sequence.quitApp();
    ASSERT_TRUE(waitUntil([&] {
        return fileExists(tree.path("command1.args")) && fileExists(tree.path("command2.args"));
    }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "stop"}));

    // The later command is released first, so the termination cannot be tied to the order of
    // starting.
    tree.write("command2.go", "");
    ASSERT_TRUE(waitUntil([&] { return countOf(host.calls, "terminate") == 1; }));
    tree.write("command1.go", "");
    // Once the first command has been reaped its completion is queued at once; a bounded spell
    // then lets a second termination arrive, were there one.
    const std::vector<std::string> pid = readLines(tree.path("command1.pid"));
    ASSERT_EQ(pid.size(), 1u);
    // An ended process keeps its /proc entry until its parent reaps it, so the entry's absence
    // proves the reaping.
    ASSERT_TRUE(waitUntil([&] { return !fileExists("/proc/" + pid.front()); }));
    // The condition is never true, so this simply spends the 200 ms, and its result is ignored.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(countOf(host.calls, "terminate"), 1);
}

} // namespace
} // namespace tidepool::test
