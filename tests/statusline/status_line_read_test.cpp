// Bounded reading of standard input: the limit is exact, and long streams arrive whole.
#include "usage/status_line_read.h"

#include "support/file_text.h"
#include "support/temp_tree.h"
#include "usage/status_line_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tidepool {
namespace {

using test::TempTree;
using test::writeText;

// The ASSERT macros return without a value and cannot be used in a function that returns one.
// After a failed open the test goes on with -1, which readBounded answers with an empty result.
std::optional<std::string> readFileBounded(const std::string& path, size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    auto text = readBounded(fd, limit);
    close(fd);
    return text;
}

TEST(ReadBounded, AcceptsUpToTheLimitAndRefusesOneByteMore) {
    TempTree folder;
    const struct {
        size_t size;
        size_t limit;
        bool accepted;
    } cases[] = {
        {0, 10, true},
        {10, 10, true},
        {11, 10, false},
        {STATUS_LINE_INPUT_LIMIT, STATUS_LINE_INPUT_LIMIT, true},
        {STATUS_LINE_INPUT_LIMIT + 1, STATUS_LINE_INPUT_LIMIT, false},
        {3 * STATUS_LINE_INPUT_LIMIT, STATUS_LINE_INPUT_LIMIT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string content(c.size, ' ');
        // Marks one byte in 997 with a letter that changes from mark to mark (a, j, s, b, since
        // 997 % 26 is 9), so that a block lost, repeated or out of place changes the text. A run
        // of equal spaces would hide that.
        for (size_t i = 0; i < content.size(); i += 997) {
            content[i] = static_cast<char>('a' + i % 26);
        }
        const std::string path = folder.path("input");
        writeText(path, content);
        const auto text = readFileBounded(path, c.limit);
        // For a refused size there is no text to compare, and the comparison below needs one for
        // an accepted size.
        ASSERT_EQ(text.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*text, content);
        }
    }
}

TEST(ReadBounded, JoinsAStreamThatArrivesInPieces) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string piece(100000, 'p');
    // The writer needs its own thread: a piece may be larger than the pipe's buffer, and then
    // write blocks until the other end is read.
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i) {
            const std::string tagged = std::to_string(i) + piece;
            EXPECT_EQ(write(fds[1], tagged.data(), tagged.size()),
                      static_cast<ssize_t>(tagged.size()));
        }
        // The reader sees the end of the stream once the write end is closed. Left open, it would
        // keep readBounded waiting for more.
        close(fds[1]);
    });
    const auto text = readBounded(fds[0], STATUS_LINE_INPUT_LIMIT);
    // Joined before the assertion, because an early return would destroy a running thread object
    // and terminate the process.
    writer.join();
    close(fds[0]);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "0" + piece + "1" + piece + "2" + piece + "3" + piece + "4" + piece);
}

TEST(ReadBounded, FailsOnADescriptorThatCannotBeRead) {
    EXPECT_FALSE(readBounded(-1, 10).has_value());
    TempTree folder;
    writeText(folder.path("f"), "x");
    // The descriptor is open, but for writing, so it is read itself that fails. The -1 above is no
    // open descriptor at all.
    const int fd = open(folder.path("f").c_str(), O_WRONLY);
    EXPECT_FALSE(readBounded(fd, 10).has_value());
    close(fd);
}

} // namespace
} // namespace tidepool
