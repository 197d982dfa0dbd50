// Bounded reading of standard input: the limit is exact, long streams arrive whole, and a stream
// that stays open ends the read when the time since the start is up, however it trickles.
#include "system/bounded_read.h"

#include "support/file_text.h"
#include "support/temp_tree.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tidepool {
namespace {

using namespace std::chrono_literals;
using test::TempTree;
using test::writeText;

constexpr size_t MiB = 1024 * 1024;
constexpr auto longIdle = 60s;

BoundedInput readFileBounded(const std::string& path, size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    auto input = readBounded(fd, limit, longIdle);
    close(fd);
    return input;
}

TEST(ReadBounded, AcceptsUpToTheLimitAndRefusesOneByteMore) {
    TempTree folder;
    const struct {
        size_t size;
        size_t limit;
        bool accepted;
    } cases[] = {
        {0, 10, true},    {10, 10, true},        {11, 10, false},
        {MiB, MiB, true}, {MiB + 1, MiB, false}, {3 * MiB, MiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string content(c.size, ' ');
        for (size_t i = 0; i < content.size(); i += 997) {
            content[i] = static_cast<char>('a' + i % 26);
        }
        const std::string path = folder.path("input");
        writeText(path, content);
        const auto input = readFileBounded(path, c.limit);
        EXPECT_EQ(input.end, c.accepted ? InputEnd::endOfInput : InputEnd::overLimit);
        // Over the limit, exactly one byte more is read, so the rest can still be passed on.
        EXPECT_EQ(input.bytes, c.accepted ? content : content.substr(0, c.limit + 1));
    }
}

TEST(ReadBounded, JoinsAStreamThatArrivesInPieces) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string piece(100000, 'p');
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i) {
            const std::string tagged = std::to_string(i) + piece;
            EXPECT_EQ(write(fds[1], tagged.data(), tagged.size()),
                      static_cast<ssize_t>(tagged.size()));
        }
        close(fds[1]);
    });
    const auto input = readBounded(fds[0], MiB, longIdle);
    writer.join();
    close(fds[0]);
    EXPECT_EQ(input.end, InputEnd::endOfInput);
    EXPECT_EQ(input.bytes, "0" + piece + "1" + piece + "2" + piece + "3" + piece + "4" + piece);
}

TEST(ReadBounded, GoesOnWithWhatCameWhenTheStreamStaysOpenWithoutData) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "{\"a\"", 4), 4);
    const auto started = std::chrono::steady_clock::now();
    const auto input = readBounded(fds[0], MiB, 200ms);
    const auto waited = std::chrono::steady_clock::now() - started;
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(input.end, InputEnd::timeUp);
    EXPECT_EQ(input.bytes, "{\"a\"");
    EXPECT_GE(waited, 200ms);
}

TEST(ReadBounded, TheTimeCountsFromTheStartNotFromTheLastByte) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A byte every 50 ms, no gap near the bound of 300 ms, until the reader has returned: a
    // bound that counted from the last byte would wait for all hundred and the end.
    std::atomic<bool> readerDone = false;
    std::thread writer([&] {
        for (int i = 0; i < 100 && !readerDone; ++i) {
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(write(fds[1], "x", 1), 1);
        }
        close(fds[1]);
    });
    const auto input = readBounded(fds[0], MiB, 300ms);
    readerDone = true;
    writer.join();
    close(fds[0]);
    EXPECT_EQ(input.end, InputEnd::timeUp);
    EXPECT_LT(input.bytes.size(), 100u);
    EXPECT_EQ(input.bytes, std::string(input.bytes.size(), 'x'));
}

TEST(ReadBounded, FailsOnADescriptorThatCannotBeRead) {
    EXPECT_EQ(readBounded(-1, 10, longIdle).end, InputEnd::error);
    TempTree folder;
    writeText(folder.path("f"), "x");
    const int fd = open(folder.path("f").c_str(), O_WRONLY);
    EXPECT_EQ(readBounded(fd, 10, longIdle).end, InputEnd::error);
    close(fd);
}

} // namespace
} // namespace tidepool
