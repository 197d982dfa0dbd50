// ChildProcess on stand-in executables, with a piped standard input, a search of PATH and a
// process group of its own, and the trimming of lookup output.
#include "system/child_process.h"
#include "system/text_trim.h"

#include "support/stand_in.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace tidepool::test {
namespace {

using namespace std::chrono_literals;

// Starts real programs through ChildProcess and checks what they received, what they printed and
// how they ended. Small scripts in a temporary folder leave files behind as evidence, while system
// programs such as cat and grep serve where a script would blur the result. The usual order is
// launch, wait, then read the piped output, and the tests also cover calls made without a
// successful launch. The last test is about trimming text and starts no process.
TEST(ChildProcessTest, PassesEveryArgumentVerbatimWithNoShell) {
    TempTree tree;
    const std::string recorder = tree.path("record");
    writeExecutable(recorder, recordArgumentsScript(tree.path("args")));
    const std::vector<std::string> arguments = {
        "unload", "/home/a b/Library/x.plist", "$HOME", "; echo hi", "'q'", ""};
    ChildProcess child(recorder, arguments);
    ASSERT_TRUE(child.launch());
    child.waitUntilExit();
    EXPECT_EQ(recordedArguments(tree.path("args")), arguments);
}

TEST(ChildProcessTest, TheChildStartsWithNoBlockedSignalsAndSigpipeAtItsDefault) {
    // grep reports on itself; a shell would clear its own signal mask first.
    sigset_t blocked;
    // A blocked signal and an ignored one both pass to a child through fork and exec. The test
    // sets up one of each in itself first, since otherwise a child that merely inherited them
    // would pass.
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);

    ChildProcess child("/bin/grep", {"-E", "^(SigBlk|SigIgn):", "/proc/self/status"},
                       ChildOutput::pipe);
    const bool launched = child.launch();
    child.waitUntilExit();
    const std::string report = child.readOutputToEnd();
    // Both settings are put back before the first ASSERT, which would leave the test early and
    // pass them on to later tests.
    std::signal(SIGPIPE, previousPipe);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    ASSERT_TRUE(launched);
    EXPECT_NE(report.find("SigBlk:\t0000000000000000"), std::string::npos) << report;
    // SIGPIPE is signal 13, bit 0x1000 of the ignored set.
    const size_t ignored = report.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos) << report;
    // The label and its tab take 8 characters, and the set follows as 16 hexadecimal digits.
    const unsigned long long ignoredSet = std::stoull(report.substr(ignored + 8, 16), nullptr, 16);
    EXPECT_EQ(ignoredSet & 0x1000ULL, 0ULL) << report;
}

TEST(ChildProcessTest, DiscardedOutputReachesNeitherOfOurStreams) {
    TempTree tree;
    const std::string noisy = tree.path("noisy");
    // The marker file proves that the script ran, so an empty capture means discarded output and
    // not a child that never started.
    writeExecutable(noisy, "echo to-out\necho to-err >&2\necho ran > \"$1\"\nexit 1");
    const struct {
        ChildOutput output;
        std::string seen;
    } cases[] = {{ChildOutput::inherit, "to-out\nto-err\n"}, {ChildOutput::discard, ""}};
    for (const auto& c : cases) {
        // One marker for each case, so that the first run's file cannot vouch for the second.
        const std::string marker = tree.path("ran" + std::to_string(static_cast<int>(c.output)));
        CapturedStandardStreams captured;
        ChildProcess child(noisy, {marker}, c.output);
        // Kept in a variable and checked after finish(), because a failure message printed now
        // would go into the capture.
        const bool launched = child.launch();
        child.waitUntilExit();
        EXPECT_EQ(captured.finish(), c.seen);
        EXPECT_TRUE(launched);
        EXPECT_EQ(readLines(marker), std::vector<std::string>{"ran"});
    }
}

TEST(ChildProcessTest, ReadsAllPipedOutputAfterTheChildEnds) {
    TempTree tree;
    const std::string printer = tree.path("print");
    writeExecutable(printer, "printf 'first\\n'\nprintf '%s' \"$1\"");
    ChildProcess child(printer, {"second"}, ChildOutput::pipe);
    ASSERT_TRUE(child.launch());
    child.waitUntilExit();
    // The last line has no line break at its end and must still arrive.
    EXPECT_EQ(child.readOutputToEnd(), "first\nsecond");
}

TEST(ChildProcessTest, AFailedLaunchLeavesNothingToWaitForOrRead) {
    TempTree tree;
    tree.write("not-executable", "#!/bin/sh\n");
    // Four ways to fail: no such file, a file without execute permission, an empty name, and a
    // bare name, which is not searched for in PATH by default.
    for (const std::string& executable :
         {tree.path("missing"), tree.path("not-executable"), std::string(), std::string("sh")}) {
        ChildProcess child(executable, {"python3"}, ChildOutput::pipe);
        EXPECT_FALSE(child.launch()) << executable;
        child.waitUntilExit();
        EXPECT_EQ(child.readOutputToEnd(), "") << executable;
    }
}

TEST(ChildProcessTest, WaitingWithoutALaunchReturnsAtOnce) {
    ChildProcess child("/bin/true", {});
    child.waitUntilExit();
    EXPECT_EQ(child.readOutputToEnd(), "");
}

TEST(ChildProcessOptions, ThePipedInputReachesTheChildAndClosingItEndsIt) {
    ChildProcess child("/bin/cat", {}, {.input = ChildInput::pipe, .output = ChildOutput::pipe});
    ASSERT_TRUE(child.launch());
    ASSERT_GE(child.inputFd(), 0);
    ASSERT_EQ(write(child.inputFd(), "fed\n", 4), 4);
    // cat runs until its input ends.
    EXPECT_FALSE(child.waitForExit(100ms));
    // cat sees the end of its input only when no write end of the pipe is open any more, so this
    // close is what lets the read below finish.
    child.closeInput();
    EXPECT_EQ(child.inputFd(), -1);
    EXPECT_EQ(child.readOutputToEnd(), "fed\n");
    EXPECT_TRUE(child.waitForExit(30s));
}

TEST(ChildProcessOptions, ANameIsLookedUpInPathOnlyWhenAskedFor) {
    // Without the search, "sh" is a path relative to the current folder.
    ChildProcess exact("sh", {"-c", "exit 0"}, ChildOptions{});
    EXPECT_FALSE(exact.launch());
    ChildProcess searched("sh", {"-c", "printf found"},
                          {.output = ChildOutput::pipe, .searchPath = true});
    ASSERT_TRUE(searched.launch());
    EXPECT_EQ(searched.readOutputToEnd(), "found");
    searched.waitUntilExit();
    ChildProcess missing("tidepool-no-such-program", {}, {.searchPath = true});
    EXPECT_FALSE(missing.launch());
}

TEST(ChildProcessOptions, ASignalToItsOwnGroupReachesWhatTheChildStarted) {
    // A background job that would speak up later, and holds the output pipe until then.
    ChildProcess child("/bin/sh", {"-c", "(sleep 3; echo survived) & wait"},
                       {.output = ChildOutput::pipe, .ownGroup = true});
    ASSERT_TRUE(child.launch());
    // Besides showing that the shell is waiting, the pause gives it time to start the background
    // job; killed earlier, there would be nothing to survive.
    EXPECT_FALSE(child.waitForExit(50ms));
    child.signal(SIGKILL);
    EXPECT_TRUE(child.waitForExit(30s));
    // Were only the shell killed, the job would keep the pipe open and this would read "survived"
    // after its three seconds.
    EXPECT_EQ(child.readOutputToEnd(), "");
}

TEST(TextTrimTest, TrimsWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // White space outside ASCII counts too, such as the no-break space C2 A0, but the zero-width
    // space E2 80 8B stays. The last two cases need whole characters compared, not bytes: the
    // final A9 of the accented letter also ends the paragraph separator E2 80 A9, and the emoji's
    // final 80 also ends the ideographic space E3 80 80.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {" \t\r\n\v\fabc def\n", "abc def"},
        {"\xC2\x85\xC2\xA0x\xE3\x80\x80", "x"},
        {"\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9", ""},
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
        {"caf\xC3\xA9 ", "caf\xC3\xA9"},
        {"\xF0\x9F\xA6\x80\n", "\xF0\x9F\xA6\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
    }
}

} // namespace
} // namespace tidepool::test
