// The transcript reader over fixture trees: which lines count, and how.
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "usage/transcript_reader.h"

#include <gtest/gtest.h>
#include <limits>
#include <simdjson.h>
#include <string>
#include <vector>

namespace tidepool {
namespace {

using test::assistantLine;
using test::fixtureWindow;
using test::rowsOf;
using test::secondsBefore;
using test::stamp;
using test::TempTree;

// Writes small transcripts under a temporary projects/ tree, reads them into a window and checks
// its messages, its tokens and its rows per model. One test skips the files and hands single lines
// to readLine, to compare the two ways a line can be parsed. Lines are stamped relative to this
// fixed instant, so the machine's clock has no say in the results. Each table case starts from a
// new tree or tally, because nothing is deduplicated and leftovers would add to the next count.
const Instant now = test::FIXTURE_NOW;
// One minute old, so well inside the five hours that a window read without an explicit length
// covers here.
const Instant inWindow = secondsBefore(now, 60);

// The three figures of the default line add up to 60, and the window's total and its single model
// row must both show that sum.
TEST(TranscriptReader, CountsTheThreeFiguresOfAnAssistantLine) {
    TempTree tree;
    tree.write("projects/p/s.jsonl", assistantLine(inWindow) + "\n");
    const WindowData window = fixtureWindow(tree);
    EXPECT_EQ(window.tokens, 60);
    EXPECT_EQ(window.messages, 1);
    EXPECT_EQ(rowsOf(window), (std::vector<test::ModelRow>{{"opus-4-6", 60}}));
}

// The same line stands twice in one file, once in a second file and once under another project, so
// 4 × 60 = 240 tokens. Identical content is no reason to drop a line, within a file or across
// files.
TEST(TranscriptReader, NothingIsDeduplicated) {
    TempTree tree;
    const std::string line = assistantLine(inWindow) + "\n";
    tree.write("projects/p/one.jsonl", line + line);
    tree.write("projects/p/two.jsonl", line);
    tree.write("projects/q/three.jsonl", line);
    const WindowData window = fixtureWindow(tree);
    EXPECT_EQ(window.tokens, 240);
    EXPECT_EQ(window.messages, 4);
    EXPECT_EQ(rowsOf(window), (std::vector<test::ModelRow>{{"opus-4-6", 240}}));
}

// Type and timestamp alone make a message. Tokens need a model that is a string and a usage that
// is an object, both in the same message: input_tokens of 5 without a model, or with the model 7,
// adds nothing and opens no row.
TEST(TranscriptReader, AssistantLinesWithoutUsablePartsCountAsMessagesOnly) {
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
    // These lines are written without a newline at their end, so each case also relies on the
    // last, unterminated line of a file being read.
    for (const auto& line : cases) {
        TempTree tree;
        tree.write("projects/p/s.jsonl", line);
        const WindowData window = fixtureWindow(tree);
        EXPECT_EQ(window.messages, 1) << line;
        EXPECT_EQ(window.tokens, 0) << line;
        EXPECT_TRUE(window.byModel.empty()) << line;
    }
}

// A line counts only if it is one valid JSON object whose own first "type" is exactly the string
// "assistant". Case matters, an array holding the word does not match, and neither does a "type"
// nested in the message.
TEST(TranscriptReader, LinesThatAreNotAssistantLinesCountForNothing) {
    const std::string at = stamp(inWindow);
    // Begins with a comma and closes the outer object too, so a case has only to close its
    // timestamp string before appending it. With valid figures in place, a line wrongly accepted
    // would show in the tokens as well as in the messages.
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
    // The line is streamed into each failure, since the window's numbers alone would not tell
    // which case broke.
    for (const auto& line : cases) {
        TempTree tree;
        tree.write("projects/p/s.jsonl", line + "\n");
        const WindowData window = fixtureWindow(tree);
        EXPECT_EQ(window.messages, 0) << line;
        EXPECT_EQ(window.tokens, 0) << line;
    }
}

TEST(TranscriptReader, EscapedKeysAndValuesAreReadAsTheirText) {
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
        const WindowData window = fixtureWindow(tree);
        EXPECT_EQ(window.messages, 1) << line;
        EXPECT_EQ(window.tokens, 10) << line;
    }
}

// Only the output figure varies between 10 and 30, so 40 means that it was ignored and 20 gives
// 60. A rejected figure does not cost the line its message or its other figures. Written form
// matters: 12.0 and 2e1 are whole numbers but not JSON integers. Negative integers do count, so -5
// gives 35.
TEST(TranscriptReader, OnlyJsonIntegersInRangeCountAsFigures) {
    // The bounds are those of int64: its largest value is accepted, and with the other 40 the sum
    // is clamped to that same value. One more, 9223372036854775808, is out of range and leaves 40.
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
        {"-99999999999999999999999", 40},
        {"1e400", 40},
    };
    for (const auto& c : cases) {
        TempTree tree;
        tree.write("projects/p/s.jsonl",
                   assistantLine(inWindow, "claude-opus-4-6", "10", c.output, "30"));
        const WindowData window = fixtureWindow(tree);
        EXPECT_EQ(window.messages, 1) << c.output;
        EXPECT_EQ(window.tokens, c.tokens) << c.output;
        // The row stands even when the varied figure is ignored, as the model and the usage object
        // are still usable.
        EXPECT_EQ(rowsOf(window), (std::vector<test::ModelRow>{{"opus-4-6", c.tokens}}))
            << c.output;
    }
}

// A line with a number beyond the 64-bit and double ranges is valid JSON but has no DOM tree,
// so it is read On-Demand, whichever error simdjson gives for the number; every other line is read
// from its DOM tree. Both must read alike.
TEST(TranscriptReader, LinesReadOnDemandCountAsFromTheTree) {
    const std::string at = stamp(inWindow);
    // Six hours old, so outside the five-hour cutoff that the reader below is given. It is paired
    // with a stamp inside the window to show which of two timestamps decides.
    const std::string old = stamp(secondsBefore(now, 6 * 3600));
    // A bare member without outer braces, so that cases can place it before or after "type" and
    // "timestamp". Its figures give 10 + 5 = 15.
    const std::string message =
        R"("message":{"model":"claude-opus-4-6","usage":{"input_tokens":10,"output_tokens":5}})";
    // Where a key is repeated the first one decides, at each level: input_tokens 10 wins over 99
    // and the first message over the second, which gives 15. With timestamps the first being old
    // drops the line, though the second is in the window. The figures 1.5 and -3 give -3, as the
    // fraction is ignored.
    const struct {
        std::string line;
        int64_t messages;
        int64_t tokens;
    } cases[] = {
        {R"({"type":"assistant","timestamp":")" + at + "\"," + message + "}", 1, 15},
        {"{" + message + R"(,"type":"assistant","timestamp":")" + at + "\"}", 1, 15},
        {R"({"type":"assistant","timestamp":")" + at +
             R"(","message":{"model":"claude-opus-4-6","usage":{"input_tokens":10,"input_tokens":99,"output_tokens":5}},"message":{"usage":{"input_tokens":7}}})",
         1, 15},
        {R"({"type":"assistant","timestamp":")" + at + R"(","timestamp":")" + old + "\"," +
             message + "}",
         1, 15},
        {R"({"type":"assistant","timestamp":")" + old + R"(","timestamp":")" + at + "\"," +
             message + "}",
         0, 0},
        {R"({"t\u0079pe":"\u0061ssistant","timestamp":")" + at +
             R"(","message":{"mod\u0065l":"claude-opus-4-6","usage":{"output_\u0074okens":5}}})",
         1, 5},
        {R"({"type":"assistant","timestamp":")" + at +
             R"(","message":{"model":"claude-opus-4-6","usage":{"input_tokens":1.5,"output_tokens":-3}}})",
         1, -3},
        {R"({"type":"assistant","timestamp":")" + at + R"(","message":{"model":7,"usage":{}}})", 1,
         0},
        {R"({"type":"assistant","timestamp":")" + at + R"(","message":[1]})", 1, 0},
        {R"({"type":"assistant","timestamp":7,)" + message + "}", 0, 0},
        {R"({"type":"user","type":"assistant","timestamp":")" + at + "\"," + message + "}", 0, 0},
        {R"({"type":"assistant","timestamp":")" + at + "\"," + message + R"(,"x":nul})", 0, 0},
        {R"({"type":"assistant","timestamp":")" + at + "\"," + message + "} x", 0, 0},
    };
    // Feeds one line straight to the reader, with a new reader and tally per call, so the two
    // readings being compared share no state.
    const auto read = [](const std::string& line) {
        TranscriptReader reader(secondsBefore(now, 5 * 3600));
        WindowTally tally;
        TallySink sink(tally);
        // simdjson may read some bytes past the end of its input, so the line is copied into a
        // buffer with that padding. The size passed on is that of the text alone.
        const simdjson::padded_string padded(line);
        reader.readLine(padded.data(), padded.size(), sink);
        return tally;
    };
    for (const auto& c : cases) {
        const WindowTally fromTree = read(c.line);
        EXPECT_EQ(fromTree.messages, c.messages) << c.line;
        // The tally's sum is narrowed to int64 only here; between the two readings below, the sums
        // are compared as they are.
        EXPECT_EQ(clampToInt64(fromTree.tokens), c.tokens) << c.line;
        // One number is beyond the range of a double, the others are integers beyond 64 bits on
        // either side. The last is 2 to the power of 64, the first value an unsigned 64-bit
        // integer cannot hold.
        for (const std::string big : {"1e400", "-99999999999999999999999",
                                      "99999999999999999999999", "18446744073709551616"}) {
            std::string onDemand = c.line;
            // Position 1 is just after the opening brace, which every case starts with, so {"type"
            // becomes {"n":1e400,"type". The walk meets the number before any member that counts
            // and has to get past it.
            onDemand.insert(1, R"("n":)" + big + ",");
            const WindowTally walked = read(onDemand);
            // Lines that are broken further on must still come to 0 here: the On-Demand walk may
            // not keep what it saw before reaching the error.
            EXPECT_EQ(walked.messages, fromTree.messages) << onDemand;
            EXPECT_EQ(walked.tokens, fromTree.tokens) << onDemand;
            EXPECT_EQ(walked.byModel, fromTree.byModel) << onDemand;
        }
    }
}

// Sums are kept exactly and clamped only in the figures handed out. A total clamped at each
// addition would stick at the int64 maximum after the first line and end at the minimum instead of
// -1.
TEST(TranscriptReader, SumsSaturateInsteadOfWrapping) {
    TempTree tree;
    const std::string max = "9223372036854775807";
    tree.write("projects/p/s.jsonl",
               assistantLine(inWindow, "claude-opus-4-6", max, max, max) + "\n" +
                   assistantLine(inWindow, "claude-sonnet-4-6", "-" + max, "-" + max, "-1") + "\n" +
                   assistantLine(inWindow, "claude-sonnet-4-6", "-" + max, "0", "0"));
    const WindowData window = fixtureWindow(tree);
    EXPECT_EQ(window.messages, 3);
    // 3 × max − 2 × max − 1 − max = −1: exact, whatever order the lines are added in.
    EXPECT_EQ(window.tokens, -1);
    // Each row is clamped by itself: opus holds 3 × max and shows the maximum, while sonnet holds
    // -3 × max - 1 and shows the minimum.
    EXPECT_EQ(rowsOf(window),
              (std::vector<test::ModelRow>{{"opus-4-6", std::numeric_limits<int64_t>::max()},
                                           {"sonnet-4-6", std::numeric_limits<int64_t>::min()}}));
}

// The cutoff itself is inside the window and a microsecond earlier is outside. There is no upper
// bound: a line stamped a day ahead of now counts.
TEST(TranscriptReader, LineTimesAgainstTheCutoff) {
    const Instant cutoff = secondsBefore(now, 5 * 3600);
    // Offsets are applied before comparing: 09:00 at +02:00 is 07:00 UTC and counts, a millisecond
    // earlier does not. A time without a zone is refused rather than taken as UTC, and so is a
    // space in place of the T.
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
        EXPECT_EQ(fixtureWindow(tree).messages, c.messages) << c.timestamp;
    }
    // The table puts quotes around each timestamp, so a timestamp that is a JSON number needs a
    // line of its own.
    TempTree tree;
    tree.write("projects/p/s.jsonl", R"({"type":"assistant","timestamp":12})");
    EXPECT_EQ(fixtureWindow(tree).messages, 0);
}

// Newlines separate lines. Empty or blank ones count for nothing, and spaces, tabs or a carriage
// return around a JSON object do not spoil it.
TEST(TranscriptReader, LineSeparationAndBlankSpace) {
    const std::string line = assistantLine(inWindow);
    const std::string cases[] = {
        line,
        line + "\n\n\n" + line + "\n",
        "\n\n" + line + "\n" + line,
        line + "\r\n" + line + "\r\n",
        "  \t" + line + "  \n" + line + "\r",
        line + "\n \n\t\n" + line,
    };
    // Matched to the cases by index, so a case added above needs its count at the same place here.
    const int64_t expected[] = {1, 2, 2, 2, 2, 2};
    for (size_t i = 0; i < std::size(cases); ++i) {
        TempTree tree;
        // The file lies directly in projects/, with no project folder between, and is read all the
        // same.
        tree.write("projects/s.jsonl", cases[i]);
        EXPECT_EQ(fixtureWindow(tree).messages, expected[i]) << "case " << i;
    }
}

// The lines are 6, 100 and 169 hours old, so 5 hours hold none of them and 168 hours hold the
// first two.
TEST(TranscriptReader, WindowLengthSetsTheCutoff) {
    TempTree tree;
    tree.write("projects/s.jsonl", assistantLine(secondsBefore(now, 6 * 3600)) + "\n" +
                                       assistantLine(secondsBefore(now, 100 * 3600)) + "\n" +
                                       assistantLine(secondsBefore(now, 169 * 3600)) + "\n");
    EXPECT_EQ(fixtureWindow(tree, 5).messages, 0);
    EXPECT_EQ(fixtureWindow(tree, 168).messages, 2);
    EXPECT_EQ(fixtureWindow(tree, 0).messages, 0);
    // That many hours do not fit in int64 once turned into seconds. The extremes must act as an
    // unlimited and an empty window, not wrap round to some other cutoff.
    EXPECT_EQ(fixtureWindow(tree, std::numeric_limits<int64_t>::max()).messages, 3);
    EXPECT_EQ(fixtureWindow(tree, std::numeric_limits<int64_t>::min()).messages, 0);
}

} // namespace
} // namespace tidepool
