// ChildProcess with a piped standard input, a search of PATH, a process group of its own, and
// bounded waiting.
#include "system/child_process.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidepool {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcessOptions, ThePipedInputReachesTheChildAndClosingItEndsIt) {
    ChildProcess child("/bin/cat", {}, {.input = ChildInput::pipe, .output = ChildOutput::pipe});
    ASSERT_TRUE(child.launch());
    ASSERT_GE(child.inputFd(), 0);
    ASSERT_EQ(write(child.inputFd(), "fed\n", 4), 4);
    // cat runs until its input ends.
    EXPECT_FALSE(child.waitForExit(100ms));
    child.closeInput();
    EXPECT_EQ(child.inputFd(), -1);
    EXPECT_EQ(child.readOutputToEnd(), "fed\n");
    EXPECT_TRUE(child.waitForExit(30s));
}

TEST(ChildProcessOptions, ANameIsLookedUpInPathOnlyWhenAskedFor) {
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
    EXPECT_FALSE(child.waitForExit(50ms));
    child.signal(SIGKILL);
    EXPECT_TRUE(child.waitForExit(30s));
    EXPECT_EQ(child.readOutputToEnd(), "");
}

} // namespace
} // namespace tidepool
