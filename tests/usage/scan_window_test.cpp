// The transcript scanner over fixture trees: which files and lines count, and how.
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "system/rfc3339.h"
#include "usage/scan_window.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unistd.h>

namespace tidepool {
namespace {

using test::assistantLine;
using test::secondsBefore;
using test::stamp;
using test::TempTree;

const Instant now = *parseRfc3339("2026-06-01T12:00:00Z", Fraction::Forbidden);
const Instant inWindow = secondsBefore(now, 60);

struct Row {
    std::string name;
    int64_t tokens;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const WindowData& window) {
    std::vector<Row> result;
    for (const auto& row : window.byModel) {
        result.push_back({row.name, row.tokens});
    }
    return result;
}

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name << ":" << row.tokens;
}

WindowData scan(const TempTree& tree, int64_t hours = 5) {
    return scanWindowIn(tree.path("projects"), hours, now);
}

TEST(ScanWindow, MissingTreeGivesAnEmptyWindow) {
    TempTree tree;
    const WindowData window = scan(tree);
    EXPECT_EQ(window.tokens, 0);
    EXPECT_EQ(window.messages, 0);
    EXPECT_TRUE(window.byModel.empty());
}

TEST(ScanWindow, CountsTheThreeFiguresOfAnAssistantLine) {
    TempTree tree;
    tree.write("projects/p/s.jsonl", assistantLine(inWindow) + "\n");
    const WindowData window = scan(tree);
    EXPECT_EQ(window.tokens, 60);
    EXPECT_EQ(window.messages, 1);
    EXPECT_EQ(rows(window), (std::vector<Row>{{"opus-4-6", 60}}));
}

TEST(ScanWindow, NothingIsDeduplicated) {
    TempTree tree;
    const std::string line = assistantLine(inWindow) + "\n";
    tree.write("projects/p/one.jsonl", line + line);
    tree.write("projects/p/two.jsonl", line);
    tree.write("projects/q/three.jsonl", line);
    const WindowData window = scan(tree);
    EXPECT_EQ(window.tokens, 240);
    EXPECT_EQ(window.messages, 4);
    EXPECT_EQ(rows(window), (std::vector<Row>{{"opus-4-6", 240}}));
}

TEST(ScanWindow, AssistantLinesWithoutUsablePartsCountAsMessagesOnly) {
    const std::string at = stamp(inWindow);
    const std::string cases[] = {
        R"({"type":"assistant","timestamp":")" + at + R"("})",
        R"({"type":"assistant","timestamp":")" + at + R"(","message":"text"})",
        R"({"type":"assistant","timestamp":")" + at + R"(","message":{"model":"claude-opus-4-6"}})",
        R"({"type":"assistant","timestamp":")" + at +
            R"(","message":{"usage":{"input_tokens":5}}})",
        R"({"type":"assistant","timestamp":")" + at +
            R"(","message":{"model":7,"usage":{"input_tokens":5}}})",
        R"({"type":"assistant","timestamp":")" + at + R"(","message":{"model":"m","usage":[1,2]}})",
    };
    for (const auto& line : cases) {
        TempTree tree;
        tree.write("projects/p/s.jsonl", line);
        const WindowData window = scan(tree);
        EXPECT_EQ(window.messages, 1) << line;
        EXPECT_EQ(window.tokens, 0) << line;
        EXPECT_TRUE(window.byModel.empty()) << line;
    }
}

TEST(ScanWindow, LinesThatAreNotAssistantLinesCountForNothing) {
    const std::string at = stamp(inWindow);
    const std::string usage =
        R"(,"message":{"model":"claude-opus-4-6","usage":{"input_tokens":10}}})";
    const std::string cases[] = {
        R"({"type":"user","timestamp":")" + at + "\"" + usage,
        R"({"type":"Assistant","timestamp":")" + at + "\"" + usage,
        R"({"type":["assistant"],"timestamp":")" + at + "\"" + usage,
        R"({"timestamp":")" + at + "\"" + usage,
        R"({"kind":"assistant","timestamp":")" + at + "\"" + usage,
        R"({"message":{"type":"assistant"},"timestamp":")" + at + "\"}",
        R"(["assistant"])",
        R"("assistant")",
        R"(42)",
        R"(null)",
        // Invalid JSON, even where the counted members are intact.
        R"({"type":"assistant","timestamp":")" + at + "\"" + usage + " x",
        R"({"type":"assistant","timestamp":")" + at + R"(","x":nul)" + usage,
        R"({"type":"assistant","timestamp":")" + at + R"(","x":01)" + usage,
        R"({"type":"assistant","timestamp":")" + at + R"(","x":"a	b")" + usage,
        R"({"type":"assistant","timestamp":")" + at + R"(","x":"\ud800")" + usage,
        R"({"type":"assistant","timestamp":")" + at + R"(",})",
        R"({"type":"assistant","timestamp":")" + at + "\"",
        // The first "type" decides.
        R"({"type":"user","type":"assistant","timestamp":")" + at + "\"" + usage,
        R"({"type":1,"type":"assistant","timestamp":")" + at + "\"" + usage,
    };
    for (const auto& line : cases) {
        TempTree tree;
        tree.write("projects/p/s.jsonl", line + "\n");
        const WindowData window = scan(tree);
        EXPECT_EQ(window.messages, 0) << line;
        EXPECT_EQ(window.tokens, 0) << line;
    }
}

TEST(ScanWindow, EscapedKeysAndValuesAreReadAsTheirText) {
    const std::string at = stamp(inWindow);
    const std::string usage =
        R"(,"message":{"model":"claude-opus-4-6","usage":{"input_tokens":10}}})";
    const std::string cases[] = {
        R"({"\u0074ype":"assistant","timestamp":")" + at + "\"" + usage,
        R"({"type":"\u0061ssistant","timestamp":")" + at + "\"" + usage,
        R"({"x":"a\"type\":\"user","type":"assistant","timestamp":")" + at + "\"" + usage,
        R"({"x":{"type":"user"},"type":"assistant","timestamp":")" + at + "\"" + usage,
        R"({"type":"assistant","timestamp":")" + at +
            R"(","message":{"mod\u0065l":"claude-opus-4-6","usage":{"input_\u0074okens":10}}})",
    };
    for (const auto& line : cases) {
        TempTree tree;
        tree.write("projects/p/s.jsonl", line);
        const WindowData window = scan(tree);
        EXPECT_EQ(window.messages, 1) << line;
        EXPECT_EQ(window.tokens, 10) << line;
    }
}

TEST(ScanWindow, OnlyJsonIntegersInRangeCountAsFigures) {
    const struct {
        const char* output;
        int64_t tokens;
    } cases[] = {
        {"20", 60},
        {"\"20\"", 40},
        {"12.0", 40},
        {"20.5", 40},
        {"2e1", 40},
        {"null", 40},
        {"true", 40},
        {"{}", 40},
        {"[20]", 40},
        {"-5", 35},
        {"-0", 40},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", 40},
        {"18446744073709551615", 40},
        {"99999999999999999999999", 40},
        {"1e400", 40},
    };
    for (const auto& c : cases) {
        TempTree tree;
        tree.write("projects/p/s.jsonl",
                   assistantLine(inWindow, "claude-opus-4-6", "10", c.output, "30"));
        const WindowData window = scan(tree);
        EXPECT_EQ(window.messages, 1) << c.output;
        EXPECT_EQ(window.tokens, c.tokens) << c.output;
        EXPECT_EQ(rows(window), (std::vector<Row>{{"opus-4-6", c.tokens}})) << c.output;
    }
}

TEST(ScanWindow, SumsSaturateInsteadOfWrapping) {
    TempTree tree;
    const std::string max = "9223372036854775807";
    tree.write("projects/p/s.jsonl",
               assistantLine(inWindow, "claude-opus-4-6", max, max, max) + "\n" +
                   assistantLine(inWindow, "claude-sonnet-4-6", "-" + max, "-" + max, "-1") + "\n" +
                   assistantLine(inWindow, "claude-sonnet-4-6", "-" + max, "0", "0"));
    const WindowData window = scan(tree);
    EXPECT_EQ(window.messages, 3);
    // 3 × max − 2 × max − 1 − max = −1: exact, whatever order the lines are added in.
    EXPECT_EQ(window.tokens, -1);
    EXPECT_EQ(rows(window),
              (std::vector<Row>{{"opus-4-6", std::numeric_limits<int64_t>::max()},
                                {"sonnet-4-6", std::numeric_limits<int64_t>::min()}}));
}

TEST(ScanWindow, RowsUseShortNamesAndSortLargestFirst) {
    TempTree tree;
    tree.write("projects/p/s.jsonl",
               assistantLine(inWindow, "claude-haiku-4-5-20251001", "100", "0", "0") + "\n" +
                   assistantLine(inWindow, "claude-sonnet-4-5", "300", "0", "0") + "\n" +
                   assistantLine(inWindow, "claude-opus-4-6", "0", "0", "0") + "\n" +
                   assistantLine(inWindow, "claude-haiku-4-5-20251001", "50", "0", "0") + "\n" +
                   assistantLine(inWindow, "Claude-Opus-4-6", "200", "0", "0") + "\n");
    const WindowData window = scan(tree);
    EXPECT_EQ(window.tokens, 650);
    EXPECT_EQ(window.messages, 5);
    EXPECT_EQ(rows(window), (std::vector<Row>{{"claude-sonnet-4-5", 300},
                                              {"Claude-Opus-4-6", 200},
                                              {"haiku-4-5", 150},
                                              {"opus-4-6", 0}}));
}

TEST(ScanWindow, LineTimesAgainstTheCutoff) {
    const Instant cutoff = secondsBefore(now, 5 * 3600);
    const struct {
        std::string timestamp;
        int64_t messages;
    } cases[] = {
        {stamp(cutoff), 1},
        {stamp(secondsBefore(cutoff, 0.001)), 0},
        {stamp(secondsBefore(cutoff, 0.000001)), 0},
        {stamp(plusSeconds(now, 86400)), 1},
        {"2026-06-01T08:59:59.999+02:00", 0},
        {"2026-06-01T09:00:00+02:00", 1},
        {"2026-06-01T13:00:00+02:00", 1},
        {"2026-06-01T11:00:00", 0},
        {"2026-06-01T11:00:00.000", 0},
        {"2026-06-01 11:00:00Z", 0},
        {"1780315200", 0},
    };
    for (const auto& c : cases) {
        TempTree tree;
        tree.write("projects/p/s.jsonl",
                   R"({"type":"assistant","timestamp":")" + c.timestamp + R"("})");
        EXPECT_EQ(scan(tree).messages, c.messages) << c.timestamp;
    }
    TempTree tree;
    tree.write("projects/p/s.jsonl", R"({"type":"assistant","timestamp":12})");
    EXPECT_EQ(scan(tree).messages, 0);
}

TEST(ScanWindow, ChoosesFilesByNameAndFolder) {
    TempTree tree;
    const std::string line = assistantLine(inWindow) + "\n";
    tree.write("projects/a.jsonl", line);                  // counts
    tree.write("projects/p/q/r/deep.jsonl", line);         // counts
    tree.write("projects/x.y.jsonl", line);                // counts
    tree.write("projects/folder.jsonl/inner.jsonl", line); // counts
    tree.write("projects/a.JSONL", line);
    tree.write("projects/.old.jsonl", line);
    tree.write("projects/.hidden/s.jsonl", line);
    tree.write("projects/p/.git/s.jsonl", line);
    tree.write("projects/s.jsonl.bak", line);
    tree.write("projects/jsonl", line);
    tree.write("projects/s.json", line);
    const WindowData window = scan(tree);
    EXPECT_EQ(window.messages, 4);
    EXPECT_EQ(window.tokens, 240);
}

TEST(ScanWindow, ModificationTimeFiltersFilesBeforeReading) {
    const Instant cutoff = secondsBefore(now, 5 * 3600);
    TempTree tree;
    // Both files hold a line inside the window; only the one not modified before the cutoff
    // is read.
    tree.write("projects/old.jsonl", assistantLine(inWindow, "old-model") + "\n");
    tree.setModified("projects/old.jsonl", secondsBefore(cutoff, 1));
    tree.write("projects/edge.jsonl", assistantLine(inWindow, "edge-model") + "\n");
    tree.setModified("projects/edge.jsonl", cutoff);
    tree.write("projects/tiny.jsonl", assistantLine(inWindow, "tiny-model") + "\n");
    tree.setModified("projects/tiny.jsonl", secondsBefore(cutoff, 0.000001));
    const WindowData window = scan(tree);
    EXPECT_EQ(rows(window), (std::vector<Row>{{"edge-model", 60}}));
}

TEST(ScanWindow, LineSeparationAndBlankSpace) {
    const std::string line = assistantLine(inWindow);
    const std::string cases[] = {
        line,
        line + "\n\n\n" + line + "\n",
        "\n\n" + line + "\n" + line,
        line + "\r\n" + line + "\r\n",
        "  \t" + line + "  \n" + line + "\r",
        line + "\n \n\t\n" + line,
    };
    const int64_t expected[] = {1, 2, 2, 2, 2, 2};
    for (size_t i = 0; i < std::size(cases); ++i) {
        TempTree tree;
        tree.write("projects/s.jsonl", cases[i]);
        EXPECT_EQ(scan(tree).messages, expected[i]) << "case " << i;
    }
}

TEST(ScanWindow, AFileThatIsNotUtf8CountsForNothingAndOthersStillCount) {
    TempTree tree;
    const std::string line = assistantLine(inWindow) + "\n";
    tree.write("projects/bad.jsonl", line + "{\"type\":\"user\",\"x\":\"\xC3\x28\"}\n" + line);
    tree.write("projects/overlong.jsonl", line + "\xC0\xAF\n");
    tree.write("projects/good.jsonl", line + R"({"type":"user","x":"é 日本 🦀"})" + "\n");
    const WindowData window = scan(tree);
    EXPECT_EQ(window.messages, 1);
    EXPECT_EQ(window.tokens, 60);
}

// Files are read in pieces of 256 KiB; what straddles a piece boundary must count as in a
// file read whole.
TEST(ScanWindow, PieceBoundariesChangeNothing) {
    constexpr size_t piece = size_t{256} << 10;
    const std::string line = assistantLine(inWindow) + "\n";
    const auto filler = [](size_t bytes) {
        // A user line of exactly `bytes` bytes, line feed included.
        const std::string head = R"({"type":"user","x":")";
        const std::string end = "\"}\n";
        return head + std::string(bytes - head.size() - end.size(), 'a') + end;
    };
    const struct {
        const char* what;
        std::string content;
        int64_t messages;
    } cases[] = {
        {"a line across the boundary", filler(piece - 20) + line + line, 2},
        {"a line feed as the last byte of a piece", filler(piece - line.size()) + line + line, 2},
        {"a line feed as the first byte of a piece", filler(piece - line.size() + 1) + line + line,
         2},
        {"a line longer than three pieces", filler(3 * piece + 7) + line, 1},
        {"an assistant line longer than a piece",
         std::string(R"({"filler":")") + std::string(piece + 5, 'b') + "\"," + line.substr(1), 1},
        {"a multi-byte character across the boundary",
         std::string(R"({"type":"user","x":")") + std::string(piece - 21, 'c') +
             "\xE6\x97\xA5\"}\n" + line,
         1},
        {"CR LF split by the boundary",
         filler(piece - line.size() + 1).substr(0) + line.substr(0, line.size() - 1) + "\r\n" +
             line,
         2},
        {"no line feed at the end, past a piece",
         filler(piece + 100) + line.substr(0, line.size() - 1), 1},
        {"invalid UTF-8 in a later piece", line + filler(2 * piece) + "\xFF\n" + line, 0},
        {"invalid UTF-8 in the unfinished last line", line + filler(piece) + "{\"\xC3", 0},
    };
    for (const auto& c : cases) {
        TempTree tree;
        tree.write("projects/s.jsonl", c.content);
        tree.write("projects/other.jsonl", line);
        const WindowData window = scan(tree);
        EXPECT_EQ(window.messages, c.messages + 1) << c.what;
        EXPECT_EQ(window.tokens, 60 * (c.messages + 1)) << c.what;
    }
}

TEST(ScanWindow, WindowLengthSetsTheCutoff) {
    TempTree tree;
    tree.write("projects/s.jsonl", assistantLine(secondsBefore(now, 6 * 3600)) + "\n" +
                                       assistantLine(secondsBefore(now, 100 * 3600)) + "\n" +
                                       assistantLine(secondsBefore(now, 169 * 3600)) + "\n");
    EXPECT_EQ(scan(tree, 5).messages, 0);
    EXPECT_EQ(scan(tree, 168).messages, 2);
    EXPECT_EQ(scan(tree, 0).messages, 0);
    EXPECT_EQ(scan(tree, std::numeric_limits<int64_t>::max()).messages, 3);
    EXPECT_EQ(scan(tree, std::numeric_limits<int64_t>::min()).messages, 0);
}

} // namespace
} // namespace tidepool
