// The chained command on real executables: every input byte arrives, the output comes back
// exactly, and a command that hangs or ignores its input cannot hold the status line.
#include "statusline/status_line_chain.h"

#include "support/file_text.h"
#include "support/temp_tree.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tidepool {
namespace {

using namespace std::chrono_literals;
using test::fileText;
using test::TempTree;

constexpr ChainBounds generous{.run = 60s, .grace = 500ms, .input = 60s};

std::string patterned(size_t size, char salt) {
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(salt + (i * 7 + i / 4096) % 61);
    }
    return text;
}

// A pipe whose write end a thread feeds with `text` and then closes, unless `keepOpen`. Neither
// end reaches the command, as with the status line's own standard input.
class FedPipe {
public:
    FedPipe(std::string text, bool keepOpen) : text_(std::move(text)) {
        // A writer stopped by the read end's closing sees EPIPE, as the status line does.
        std::signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0);
        writer_ = std::thread([this, keepOpen] {
            std::string_view left = text_;
            while (!left.empty()) {
                const ssize_t written = write(ends_[1], left.data(), left.size());
                if (written <= 0) {
                    break;
                }
                left.remove_prefix(static_cast<size_t>(written));
            }
            if (!keepOpen) {
                close(ends_[1]);
                ends_[1] = -1;
            }
        });
    }
    ~FedPipe() {
        close(ends_[0]);
        writer_.join();
        if (ends_[1] >= 0) {
            close(ends_[1]);
        }
    }
    int readEnd() const { return ends_[0]; }

private:
    std::string text_;
    int ends_[2] = {-1, -1};
    std::thread writer_;
};

TEST(RunChained, TheCommandReadsTheHeldBytesAndTheRestOfTheStream) {
    // More than a pipe holds on either side, so a loop that wrote before reading would stall.
    const std::string held = patterned(1024 * 1024 + 1, 'a');
    const std::string rest = patterned(1536 * 1024, 'A');
    FedPipe more(rest, false);
    TempTree tree;
    const std::string copy = tree.path("copy");
    const auto output =
        runChained({"/bin/sh", "-c", "tee \"$0\"", copy}, held, more.readEnd(), generous);
    ASSERT_TRUE(output.has_value());
    const std::string received = fileText(copy);
    ASSERT_EQ(received.size(), held.size() + rest.size());
    EXPECT_TRUE(received == held + rest);
    EXPECT_TRUE(*output == received.substr(0, CHAINED_OUTPUT_LIMIT));
}

TEST(RunChained, ArgumentsGoAsGivenAndTheExitStatusDoesNotMatter) {
    const auto output = runChained({"/bin/sh", "-c", "printf '[%s]' \"$@\"; exit 3", "sh",
                                    "two words", "$HOME", "*", "", "'quoted'"},
                                   "", -1, generous);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, "[two words][$HOME][*][]['quoted']");
}

TEST(RunChained, ACommandThatCannotBeStartedGivesNothing) {
    TempTree tree;
    tree.write("not-executable", "#!/bin/sh\necho hi\n");
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{},
                                               {""},
                                               {"tidepool-no-such-command-here"},
                                               {tree.path("missing")},
                                               {tree.path("not-executable")}}) {
        SCOPED_TRACE(command.empty() ? "(none)" : command.front());
        EXPECT_FALSE(runChained(command, "input", -1, generous).has_value());
    }
}

TEST(RunChained, ACommandThatReadsNoInputIsNotHeldUp) {
    const std::string held = patterned(3 * 1024 * 1024, 'a');
    FedPipe more(patterned(1024 * 1024, 'A'), true);
    const auto output = runChained({"printf", "line"}, held, more.readEnd(), generous);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, "line");
}

TEST(RunChained, InputThatStaysOpenWithoutDataIsEndedAfterTheIdleTime) {
    FedPipe more("streamed", true);
    const auto output = runChained({"/bin/sh", "-c", "cat; printf ' end'"}, "held ", more.readEnd(),
                                   {.run = 60s, .grace = 500ms, .input = 300ms});
    ASSERT_TRUE(output.has_value());
    // Had the input stayed open, cat would still run and " end" never come.
    EXPECT_EQ(*output, "held streamed end");
}

TEST(RunChained, OutputBeyondTheLimitIsDropped) {
    const auto output = runChained({"head", "-c", "3145728", "/dev/zero"}, "", -1, generous);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->size(), CHAINED_OUTPUT_LIMIT);
}

bool processGone(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // An orphan that nobody reaps stays a zombie, which has ended all the same.
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.substr(close + 2, 1) == "Z";
}

TEST(RunChained, AHangingCommandAndWhatItStartedAreEndedWithTheOutputSoFar) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"ends on SIGTERM", "printf partial; sleep 30 & echo $! > \"$0\"; wait"},
        {"ignores SIGTERM", "trap '' TERM; printf partial; sleep 30 & echo $! > \"$0\"; wait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const std::string pidFile = tree.path("pid");
        const auto output = runChained({"/bin/sh", "-c", c.script, pidFile}, "", -1,
                                       {.run = 500ms, .grace = 300ms, .input = 60s});
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(*output, "partial");
        std::string pid = fileText(pidFile);
        pid.erase(pid.find_last_not_of('\n') + 1);
        ASSERT_FALSE(pid.empty());
        // SIGKILL, the last step, is delivered before the child is waited for; its group
        // follows within moments.
        for (int i = 0; i < 200 && !processGone(pid); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(processGone(pid)) << pid;
    }
}

// Waits up to ten seconds for the first line of `path`, written by the command.
std::string firstLineOf(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream file(path);
        std::string line;
        if (std::getline(file, line) && file.good()) {
            return line;
        }
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

TEST(RunChained, AStopEndsTheCommandAndWhatItStartedAtOnce) {
    for (const char* trap : {"", "trap '' TERM; "}) {
        SCOPED_TRACE(trap);
        TempTree tree;
        const std::string pidFile = tree.path("pid");
        int stop[2];
        ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
        // Far beyond the run bound of this test: only the stop can end it soon.
        const std::string script =
            std::string(trap) + "printf partial; sleep 3600 & echo $! > \"$0\"; wait; printf done";
        std::string pid;
        bool goneAfterStop = false;
        std::thread stopper([&] {
            pid = firstLineOf(pidFile);
            EXPECT_EQ(write(stop[1], "s", 1), 1);
            for (int i = 0; i < 1000 && !pid.empty() && !processGone(pid); ++i) {
                std::this_thread::sleep_for(10ms);
            }
            goneAfterStop = !pid.empty() && processGone(pid);
            if (!pid.empty() && !goneAfterStop) {
                // Lets the command finish, so that the test fails instead of hanging.
                kill(std::stoi(pid), SIGKILL);
            }
        });
        const auto output = runChained({"/bin/sh", "-c", script, pidFile}, "", -1,
                                       {.run = 3600s, .grace = 300ms, .input = 60s}, stop[0]);
        stopper.join();
        close(stop[0]);
        close(stop[1]);
        ASSERT_FALSE(pid.empty());
        EXPECT_TRUE(goneAfterStop) << pid;
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(*output, "partial");
    }
}

} // namespace
} // namespace tidepool
