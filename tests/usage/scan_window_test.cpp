// The transcript scanner over fixture trees: which files and lines count, and how; and the
// piece-by-piece reading under it: long lines that cannot count, files that change while read.
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "system/json_document.h"
#include "system/rfc3339.h"
#include "usage/parallel_file_scan.h"
#include "usage/transcript_reader.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tidepool {
namespace {

using test::assistantLine;
using test::secondsBefore;
using test::stamp;
using test::TempTree;

// Writes transcripts into temporary trees, scans them and compares message counts, token sums and
// model rows; `scan` fixes the instant, so its default cutoff is 07:00:00Z. Later tests drive
// TranscriptReader directly, then LineAssembler with pieces of chosen sizes against the same text
// read whole, and last scanFilesInParallel with a handler that records what it is told and may
// alter the file between pieces. One rule holds throughout: a file with invalid UTF-8 contributes
// nothing, so its counts are settled only once it has been read to its end.
const Instant now = *parseRfc3339("2026-06-01T12:00:00Z", Fraction::forbidden);
const Instant inWindow = secondsBefore(now, 60);

// A plain copy of a window's row with the two values the tests compare. The defaulted equality is
// what lets whole vectors of rows be compared at once.
struct Row {
    std::string name;
    int64_t tokens;
    bool operator==(const Row&) const = default;
};

// Keeps the order of `byModel`, so a comparison with an expected vector checks the sorting as well
// as the values.
std::vector<Row> rows(const WindowData& window) {
    std::vector<Row> result;
    for (const auto& row : window.byModel) {
        result.push_back({row.name, row.tokens});
    }
    return result;
}

// GoogleTest prints a row through this operator when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name << ":" << row.tokens;
}

// Only the "projects" folder of the tree is scanned, so fixtures have to be written below it.
WindowData scan(const TempTree& tree, int64_t hours = 5) {
    return test::freshWindow(tree.path("projects"), hours, now);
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
    // The three figures of the default line add up to 60. Later expectations are multiples of it,
    // such as 240 for four lines.
    EXPECT_EQ(window.tokens, 60);
    EXPECT_EQ(window.messages, 1);
    EXPECT_EQ(rows(window), (std::vector<Row>{{"opus-4-6", 60}}));
}

TEST(ScanWindow, NothingIsDeduplicated) {
    TempTree tree;
    // The identical line appears twice in one file, once in a second file of the same folder and
    // once in another folder, so dropping repeats at any of these levels would lower the count of
    // 4.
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
    // An assistant line with a usable timestamp is a message whatever else it lacks. Tokens and a
    // model row need both a "model" string and a "usage" object: five input tokens without a model
    // add nothing, not even to the total.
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
    // Starts with a comma and closes the usage, the message and the line's own object, so a case
    // supplies only the opening brace and the members before it.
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
    // The raw literals hand the escapes to the JSON parser untouched. The third and fourth cases
    // hold a "type" of "user" inside a string and inside a nested object, so a plain search of the
    // bytes for the type would go wrong.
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
    // The other two figures are 10 and 30, so 40 means that the tested value was ignored and the
    // line still counted. The written form matters, not the value: 12.0 and 2e1 are whole numbers
    // but not integers in JSON. -5 is accepted and gives 35. 9223372036854775807 is accepted and
    // the sum then saturates, while one more than that is out of range and ignored.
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
        const WindowData window = scan(tree);
        EXPECT_EQ(window.messages, 1) << c.output;
        EXPECT_EQ(window.tokens, c.tokens) << c.output;
        EXPECT_EQ(rows(window), (std::vector<Row>{{"opus-4-6", c.tokens}})) << c.output;
    }
}

// A line with a number beyond the 64-bit and double ranges is valid JSON but has no DOM tree,
// so it is read On-Demand, whichever error simdjson gives for the number; every other line is read
// from its DOM tree. Both must read alike.
TEST(TranscriptReader, LinesReadOnDemandCountAsFromTheTree) {
    const std::string at = stamp(inWindow);
    // Six hours back lies before the reader's five-hour cutoff, so a line that takes this time
    // instead of `at` counts for nothing.
    const std::string old = stamp(secondsBefore(now, 6 * 3600));
    const std::string message =
        R"("message":{"model":"claude-opus-4-6","usage":{"input_tokens":10,"output_tokens":5}})";
    // Repeated members test that the first one wins at three depths: 10 is kept over 99 inside
    // "usage", the first "message" over the second, and the first "timestamp" even if that puts
    // the line outside the window. The last two cases have their fault after the counted members,
    // so both ways of reading must go on to the end of the line before they count it.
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
    // A new reader and tally for every line keep one case from adding to the next.
    const auto read = [](const std::string& line) {
        TranscriptReader reader(secondsBefore(now, 5 * 3600));
        WindowTally tally;
        TallySink sink(tally);
        const simdjson::padded_string padded(line);
        reader.readLine(padded.data(), padded.size(), sink);
        return tally;
    };
    for (const auto& c : cases) {
        const WindowTally fromTree = read(c.line);
        EXPECT_EQ(fromTree.messages, c.messages) << c.line;
        EXPECT_EQ(clampToInt64(fromTree.tokens), c.tokens) << c.line;
        // One number overflows as a double, two lie far outside 64 bits on either side, and
        // 18446744073709551616 is just one more than an unsigned 64-bit integer can hold. They are
        // separate cases because the parser may report them with different errors.
        for (const std::string big : {"1e400", "-99999999999999999999999",
                                      "99999999999999999999999", "18446744073709551616"}) {
            std::string onDemand = c.line;
            // Position 1 is just behind the opening brace, so {"type":... becomes
            // {"n":1e400,"type":... and the number is met before any member that counts. This
            // needs every case to start with a brace and to have a member following.
            onDemand.insert(1, R"("n":)" + big + ",");
            const WindowTally walked = read(onDemand);
            EXPECT_EQ(walked.messages, fromTree.messages) << onDemand;
            // The sums are compared unclamped here, so a difference that saturation would hide
            // still shows.
            EXPECT_EQ(walked.tokens, fromTree.tokens) << onDemand;
            EXPECT_EQ(walked.byModel, fromTree.byModel) << onDemand;
        }
    }
}

TEST(ScanWindow, SumsSaturateInsteadOfWrapping) {
    TempTree tree;
    const std::string max = "9223372036854775807";
    // The sums are kept wider than 64 bits and clamped only when they are handed out. Clamping
    // while adding would hold the first line at the maximum, and the other two would then drag the
    // total down to the minimum instead of -1.
    tree.write("projects/p/s.jsonl",
               assistantLine(inWindow, "claude-opus-4-6", max, max, max) + "\n" +
                   assistantLine(inWindow, "claude-sonnet-4-6", "-" + max, "-" + max, "-1") + "\n" +
                   assistantLine(inWindow, "claude-sonnet-4-6", "-" + max, "0", "0"));
    const WindowData window = scan(tree);
    EXPECT_EQ(window.messages, 3);
    // 3 × max − 2 × max − 1 − max = −1: exact, whatever order the lines are added in.
    EXPECT_EQ(window.tokens, -1);
    // The rows are clamped separately from the total: 3 × max becomes the maximum and −2 × max − 1
    // − max the minimum, although together they make -1.
    EXPECT_EQ(rows(window),
              (std::vector<Row>{{"opus-4-6", std::numeric_limits<int64_t>::max()},
                                {"sonnet-4-6", std::numeric_limits<int64_t>::min()}}));
}

TEST(ScanWindow, RowsUseShortNamesAndSortLargestFirst) {
    TempTree tree;
    // Not every name is shortened: claude-sonnet-4-5 stays whole, and so does the spelling with
    // capitals, which gets a row apart from opus-4-6. The two haiku lines merge into 150. A model
    // whose figures are all 0 keeps its row, at the end.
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
    // The cutoff itself is inside the window and one microsecond earlier is not; there is no upper
    // bound, so a line a day ahead counts. Offsets are applied first: 09:00:00+02:00 is 07:00:00Z,
    // exactly the cutoff. A time without an offset is refused here instead of being read as local
    // time.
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
    // This timestamp is a JSON number, not digits in a string as in the table, and is refused as
    // well.
    tree.write("projects/p/s.jsonl", R"({"type":"assistant","timestamp":12})");
    EXPECT_EQ(scan(tree).messages, 0);
}

TEST(ScanWindow, ChoosesFilesByNameAndFolder) {
    TempTree tree;
    const std::string line = assistantLine(inWindow) + "\n";
    // The ending must be .jsonl in lower case, and it concerns files only: a folder named
    // folder.jsonl is entered like any other. A leading dot excludes a file, and for a folder
    // everything below it.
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
    // The time is set after writing, because writing would update it again.
    tree.setModified("projects/old.jsonl", secondsBefore(cutoff, 1));
    tree.write("projects/edge.jsonl", assistantLine(inWindow, "edge-model") + "\n");
    tree.setModified("projects/edge.jsonl", cutoff);
    tree.write("projects/tiny.jsonl", assistantLine(inWindow, "tiny-model") + "\n");
    // One microsecond before the cutoff is enough to leave the file unread, so file times must not
    // be rounded to whole seconds.
    tree.setModified("projects/tiny.jsonl", secondsBefore(cutoff, 0.000001));
    const WindowData window = scan(tree);
    // The model names tell the files apart; with equal names a wrong file could be counted without
    // showing.
    EXPECT_EQ(rows(window), (std::vector<Row>{{"edge-model", 60}}));
}

TEST(ScanWindow, LineSeparationAndBlankSpace) {
    const std::string line = assistantLine(inWindow);
    // A carriage return is blank space in JSON, so CR LF files need no treatment of their own.
    // Lines that are empty or hold only blanks are no messages, and a last line counts without a
    // line feed.
    const std::string cases[] = {
        line,
        line + "\n\n\n" + line + "\n",
        "\n\n" + line + "\n" + line,
        line + "\r\n" + line + "\r\n",
        "  \t" + line + "  \n" + line + "\r",
        line + "\n \n\t\n" + line,
    };
    // Matched to `cases` by index, so a case added or moved there needs the same change here.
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
    // \xC3 opens a two-byte character but \x28 cannot continue it. The good lines before and after
    // it are lost too, so nothing counted from a file may reach the window before the whole file
    // has proved valid. \xC0\xAF in the next file is an overlong form, which UTF-8 forbids.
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
    // Must equal the size the scanner reads at a time, or the cases below no longer put their
    // bytes on a boundary.
    constexpr size_t piece = size_t{256} << 10;
    const std::string line = assistantLine(inWindow) + "\n";
    // The head takes 20 bytes and the end 3, so `bytes` must be at least 23; below that the
    // unsigned subtraction wraps.
    const auto filler = [](size_t bytes) {
        // A user line of exactly `bytes` bytes, line feed included.
        const std::string head = R"({"type":"user","x":")";
        const std::string end = "\"}\n";
        return head + std::string(bytes - head.size() - end.size(), 'a') + end;
    };
    // The offsets follow from the lengths. filler(piece - 20) leaves 20 bytes in the first piece,
    // so the next line is split there. For the multi-byte character, the 20-byte head and piece -
    // 21 fillers make piece - 1 bytes, so \xE6 is the last byte of one piece and \x97\xA5 open the
    // next. Cases with invalid bytes expect 0 although they also hold a good line.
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
        {"NUL bytes over three pieces, then a line", std::string(3 * piece + 5, '\0') + "\n" + line,
         1},
        {"a character cut short at the end of a line passed over",
         std::string(R"({"type":"user","x":")") + std::string(piece - 21, 'c') + "\xE6\x97\"}\n" +
             line,
         0},
        {"an assistant line whose type comes after more than a piece",
         std::string(R"({"filler":")") + std::string(2 * piece, 'b') + "\"," + line.substr(1) +
             line,
         2},
    };
    for (const auto& c : cases) {
        TempTree tree;
        tree.write("projects/s.jsonl", c.content);
        // A second, good file adds one message and 60 tokens to every case, which shows that an
        // invalid file costs only its own counts.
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
    // The cutoff has to saturate: the longest window reaches back to before every line and the
    // most negative one puts the cutoff after them all. If the subtraction wrapped, the two
    // results could change places.
    EXPECT_EQ(scan(tree, std::numeric_limits<int64_t>::max()).messages, 3);
    EXPECT_EQ(scan(tree, std::numeric_limits<int64_t>::min()).messages, 0);
}

// Lines put together from pieces of a file: the counts must be those of the file read whole,
// and a line that cannot count must not be kept, however long it is.
namespace assembled {

using test::instantAt;

const Instant at = instantAt("2026-06-01T12:00:00Z");

// What one reading of a text gave. The buffer size tells whether a long line was held whole, which
// the counts alone could not show.
struct Outcome {
    bool valid = false;
    int64_t messages = 0;
    int64_t tokens = 0;
    size_t largestBuffer = 0; // the buffer's capacity, the most it reached
};

// Feeds `content` in pieces of the sizes `pieceSize` gives, counting what is handed on.
template <typename PieceSize> Outcome assemble(const std::string& content, PieceSize pieceSize) {
    TranscriptReader reader(Instant::min());
    WindowTally tally;
    TallySink sink(tally);
    ByteBuffer buffer;
    // Each run handed on must be whole lines of the file, later than the run before.
    size_t handedUpTo = 0;
    bool unended = false;
    LineAssembler assembler(buffer, [&](const char* data, size_t length) {
        EXPECT_FALSE(unended) << "a run without a line feed before the file's end";
        const std::string_view run(data, length);
        // The search starts where the previous run ended, so a run handed on twice or out of order
        // is not found. A match in the middle of a line is no proof, so the loop moves on until
        // the match stands at the start of the text or just behind a line feed.
        size_t found = content.find(run, handedUpTo);
        while (found != std::string::npos && found > 0 && content[found - 1] != '\n') {
            found = content.find(run, found + 1);
        }
        EXPECT_NE(found, std::string::npos) << "not whole lines of the file: " << run;
        handedUpTo = found == std::string::npos ? handedUpTo : found + length;
        // Only the last run may lack its line feed; the check at the top fails if another run
        // follows one that does. `back` needs a run that is not empty.
        unended = run.back() != '\n';
        reader.readLines(data, length, sink);
    });
    Outcome outcome;
    size_t offset = 0;
    bool valid = true;
    while (valid && offset < content.size()) {
        const size_t size = std::min(pieceSize(), content.size() - offset);
        // `room` must come first: it yields the space for the bytes, and `add` then takes in as
        // many as were written there.
        std::copy_n(content.data() + offset, size, assembler.room(size));
        valid = assembler.add(size);
        // Sampled after every piece, because a look at the end alone could miss a buffer that had
        // grown and been released.
        outcome.largestBuffer = std::max(outcome.largestBuffer, buffer.capacity());
        offset += size;
    }
    // `finish` is reached only if no piece failed. It deals with what the last piece left open: a
    // final line without a line feed, or a character cut short by the end of the text.
    outcome.valid = valid && assembler.finish();
    // Lines before an invalid byte may already be in the tally, so the counts are dropped here as
    // a whole.
    outcome.messages = outcome.valid ? tally.messages : 0;
    outcome.tokens = outcome.valid ? clampToInt64(tally.tokens) : 0;
    return outcome;
}

// The yardstick for `assemble`. The tally is returned as it is even for invalid text, so the
// comparisons also depend on readText counting nothing in a text that is not UTF-8.
Outcome readWhole(const std::string& content) {
    TranscriptReader reader(Instant::min());
    WindowTally tally;
    TallySink sink(tally);
    const simdjson::padded_string padded(content);
    reader.readText(padded.data(), padded.size(), sink);
    return {isValidUtf8(content.data(), content.size()), tally.messages, clampToInt64(tally.tokens),
            0};
}

// The type comes first, so a reader can tell from the first few bytes that the line will not
// count, however large the payload.
std::string userLine(size_t payload, char fill = 'u') {
    return R"({"type":"user","message":{"content":")" + std::string(payload, fill) + "\"}}";
}

// An assistant line whose "type" comes after a long member, so only its end can tell.
std::string lateTypedAssistantLine(size_t payload) {
    // Inserting behind the opening brace puts the long member ahead of everything the helper
    // wrote, the type included.
    std::string line = assistantLine(at);
    line.insert(1, R"("content":")" + std::string(payload, 'a') + R"(",)");
    return line;
}

TEST(LineAssembler, LongLinesThatCannotCountAreNotKept) {
    constexpr size_t piece = 1024;
    const std::string nuls(size_t{1} << 20, '\0');
    // A long line can be dropped as soon as its start rules it out: a NUL byte, a bracket instead
    // of a brace, or an outer "type" of "user". If the type comes last, the line has to be held
    // whole even when it turns out to be a user line. In the table `kept` stands for this need,
    // not for whether the line counts.
    const struct {
        const char* what;
        std::string content;
        int64_t messages;
        bool kept; // whether the long line had to be held whole
    } cases[] = {
        {"NUL bytes without a line feed", nuls, 0, false},
        {"NUL bytes, then a line", nuls + "\n" + assistantLine(at), 1, false},
        {"a long user line", userLine(size_t{1} << 20) + "\n" + assistantLine(at) + "\n", 1, false},
        {"a long line that is no object", "[" + std::string(size_t{1} << 20, '1') + "]\n", 0,
         false},
        {"a long user line with characters across pieces",
         userLine(size_t{1} << 18, 'x') + std::string(size_t{1} << 18, 'x') +
             "\xC3\xA9\xE6\x97\xA5" + std::string(piece - 1, 'y') + "\xF0\x9F\xA6\x80\"}}\n" +
             assistantLine(at),
         1, false},
        {"a long assistant line", lateTypedAssistantLine(size_t{1} << 20) + "\n", 1, true},
        {"a long line whose type is unknown to its end",
         R"({"content":")" + std::string(size_t{1} << 20, 'c') + R"(","type":"user"})" + "\n" +
             assistantLine(at),
         1, true},
    };
    for (const auto& c : cases) {
        const Outcome pieces = assemble(c.content, [] { return piece; });
        const Outcome whole = readWhole(c.content);
        EXPECT_TRUE(pieces.valid) << c.what;
        EXPECT_EQ(pieces.messages, c.messages) << c.what;
        EXPECT_EQ(pieces.messages, whole.messages) << c.what;
        EXPECT_EQ(pieces.tokens, whole.tokens) << c.what;
        if (c.kept) {
            // A kept line is longer than 1 MiB, so the buffer must have grown past that. Otherwise
            // it may reach four pieces, 4096 bytes, which leaves room for a piece and a remainder
            // but not for growth with the line.
            EXPECT_GT(pieces.largestBuffer, size_t{1} << 20) << c.what;
        } else {
            EXPECT_LE(pieces.largestBuffer, 4 * piece) << c.what;
        }
    }
}

TEST(LineAssembler, BytesOfALineThatIsNotKeptStillDecideTheFile) {
    const std::string longLine = userLine(size_t{1} << 16);
    // The bad bytes come long after the type has shown that the line cannot count, so this fails
    // if validation stops when a line is dropped. The second case has a good assistant line behind
    // the fault, and it must not count either.
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"an invalid byte", longLine.substr(0, 5000) + "\xFF" + longLine.substr(5000)},
        {"a character cut short by the line feed", longLine + "\xE6\x97\n" + assistantLine(at)},
        {"a character cut short by the end of the file", longLine + "\xE6\x97"},
        {"an overlong form", longLine.substr(0, 3000) + "\xC0\xAF" + longLine.substr(3000)},
        {"NUL bytes then an invalid byte", std::string(100000, '\0') + "\x80"},
    };
    for (const auto& c : cases) {
        // Pieces of 1 and 3 bytes cut through the multi-byte sequences, so the validator has to
        // carry its state from piece to piece. With 4096 the byte at offset 5000 falls into the
        // second piece, where the line has already been dropped.
        for (const size_t piece : {size_t{1}, size_t{3}, size_t{1000}, size_t{4096}}) {
            const Outcome pieces = assemble(c.content, [piece] { return piece; });
            EXPECT_FALSE(pieces.valid) << c.what << ", pieces of " << piece;
            EXPECT_EQ(pieces.messages, 0) << c.what << ", pieces of " << piece;
        }
    }
}

// Random files of every kind of line, cut into random pieces: what counts must be what counts
// in the file read whole.
TEST(LineAssembler, PiecesCountAsTheWholeFile) {
    // Several lines are made to mislead a scan that looks for the type without parsing: a quoted
    // "type" inside a string, a nested one inside an object, an escaped key, and a string ending
    // in an escaped backslash, where the quote after it does close the string. One line is cut off
    // after a comma.
    const std::string lines[] = {
        assistantLine(at),
        assistantLine(at, "claude-sonnet-4-6", "1", "2", "3"),
        lateTypedAssistantLine(300),
        userLine(40),
        userLine(700, 'z'),
        R"({"parentUuid":null,"cwd":"/w","type":"user","x":"\"type\":\"assistant\""})",
        R"({"a":{"type":"assistant"},"b":[1,[2]],"type":"summary"})",
        R"({"t\u0079pe":"assistant","timestamp":"2026-06-01T12:00:00Z"})",
        R"({"message":"a\\","type":"assistant","timestamp":"2026-06-01T12:00:00Z"})",
        R"({"type":"assistant","timestamp":"2026-06-01T12:00:00Z",)",
        std::string(50, '\0'),
        "  \t",
        "\r",
        "[1,2,3]",
        R"({"type":"user","x":"é 日本 🦀"})",
    };
    const std::string bad[] = {"\xFF", "\xC3", "\xE6\x97", "\x80"};
    // A fixed seed lets a failing round come up again when the same build is rerun.
    std::mt19937 random(2024);
    int validFiles = 0;
    int64_t messages = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string content;
        // From 0 to 7 lines, so empty files are tried as well.
        const size_t count = random() % 8;
        for (size_t i = 0; i < count; ++i) {
            content += lines[random() % std::size(lines)];
            if (random() % 40 == 0) {
                // The position may be anywhere in the text so far, so the bad bytes can also land
                // inside an earlier line or in the middle of another character.
                content.insert(random() % (content.size() + 1), bad[random() % std::size(bad)]);
            }
            // Line feeds separate all lines, but the last one goes without in about half the
            // files, which exercises `finish`.
            if (i + 1 < count || random() % 2 == 0) {
                content += random() % 5 == 0 ? "\r\n" : "\n";
            }
        }
        // The upper limit is drawn once for each file. Some files are thus cut almost byte by
        // byte, others into pieces longer than many of the lines.
        const size_t largest = 1 + random() % 600;
        const Outcome pieces = assemble(content, [&] { return 1 + random() % largest; });
        const Outcome whole = readWhole(content);
        // ASSERT ends the test at the first mismatch and prints that file, where EXPECT could
        // repeat the report for thousands of rounds.
        ASSERT_EQ(pieces.valid, whole.valid) << content;
        ASSERT_EQ(pieces.messages, whole.messages) << content;
        ASSERT_EQ(pieces.tokens, whole.tokens) << content;
        validFiles += whole.valid ? 1 : 0;
        messages += whole.messages;
    }
    // The files must have been valid and held counted lines often enough to test something.
    EXPECT_GT(validFiles, 2000);
    EXPECT_GT(messages, 3000);
}

} // namespace assembled

// The reading of files that change while they are read.
namespace changing {

// Counts the lines handed on, and lets a test act on the file after the first run of them, that
// is between two pieces of the read.
class CountingHandler : public FileLinesHandler {
public:
    // The action is stored and runs inside `lines`, on the reading thread, so the read cannot go
    // on until it has returned.
    explicit CountingHandler(std::function<void()> afterFirstLines)
        : afterFirstLines_(std::move(afterFirstLines)) {}

    void beginFile(unsigned, const FoundFile&) override { ++begun; }
    void lines(unsigned, const char* data, size_t length) override {
        // Adds up over several calls, because a file's lines arrive in more than one run. A line
        // that is passed over does not get here, so its line feed is missing from the sum.
        lineFeeds += std::count(data, data + length, '\n');
        if (!acted) {
            // Set before the call and not reset for the next file, so the action runs at most once
            // for each handler.
            acted = true;
            afterFirstLines_();
        }
    }
    // Copies the end record, overwriting that of an earlier file. `ended` and `complete` are
    // separate because an invalid file still gets this call, with `complete` false.
    void endFile(unsigned, const FoundFile&, const FileEnd& end) override {
        ended = true;
        complete = end.complete;
        bytesRead = end.bytes;
        wholeLines = end.wholeLines;
    }

    // The counters are plain and unguarded, so a scan that reaches this handler must use one
    // thread. The scan with four threads below begins no file and so does not touch them.
    int begun = 0;
    bool acted = false;
    long lineFeeds = 0;
    bool ended = false;
    bool complete = false;
    int64_t bytesRead = 0;
    int64_t wholeLines = 0;

private:
    std::function<void()> afterFirstLines_;
};

// 4000 lines of 200 bytes: about three pieces of the read.
const std::string line = R"({"type":"assistant","x":")" + std::string(172, 'a') + "\"}\n";
const std::string content = [] {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += line;
    }
    return text;
}();

FoundFile found(const std::string& path) {
    // The size given here does not bound the read. good.jsonl below has 600201 bytes but is
    // announced with 800000, and a later test announces 0; both are read to their real end.
    return FoundFile{path, std::nullopt, static_cast<int64_t>(content.size()), {}};
}

TEST(ParallelFileScan, AFileThatGrowsWhileReadIsReadToItsSizeAtOpening) {
    test::TempTree tree;
    const std::string path = tree.write("s.jsonl", content);
    // The stream closes when the action returns, so the 5000 added lines are in the file before
    // the next piece is read. Without a limit taken at opening they would raise the count from
    // 4000 to 9000.
    CountingHandler handler([&] {
        std::ofstream out(path, std::ios::app);
        for (int i = 0; i < 5000; ++i) {
            out << line;
        }
    });
    scanFilesInParallel({found(path)}, 1, handler);
    ASSERT_TRUE(handler.acted);
    EXPECT_TRUE(handler.ended);
    EXPECT_TRUE(handler.complete);
    EXPECT_EQ(handler.lineFeeds, 4000);
    EXPECT_EQ(handler.bytesRead, static_cast<int64_t>(content.size()));
}

TEST(ParallelFileScan, AFileCutShorterWhileReadEndsEarlyAndCounts) {
    test::TempTree tree;
    const std::string path = tree.write("s.jsonl", content);
    // 600000 bytes, more than the first piece of 262144, so the cut falls in a part not yet read.
    // It also falls on a line end and leaves no broken line behind.
    const size_t kept = 3000 * line.size();
    CountingHandler handler([&] { ASSERT_EQ(truncate(path.c_str(), kept), 0); });
    scanFilesInParallel({found(path)}, 1, handler);
    ASSERT_TRUE(handler.acted);
    // Meeting the end early is no failure: the lines that were there count, and the byte figure is
    // what was really read.
    EXPECT_TRUE(handler.complete);
    EXPECT_EQ(handler.lineFeeds, 3000);
    EXPECT_EQ(handler.bytesRead, static_cast<int64_t>(kept));
}

// Lines passed over unseen still count as bytes read; a file that is not UTF-8 ends incomplete.
TEST(ParallelFileScan, BytesIncludeLinesPassedOverAndInvalidFilesEndIncomplete) {
    test::TempTree tree;
    // More than two pieces of NUL bytes, so the line is dropped while it is still being read.
    const std::string skipped = std::string(600000, '\0') + "\n";
    const std::string good = tree.write("good.jsonl", skipped + line);
    const std::string bad = tree.write("bad.jsonl", skipped.substr(1) + "\xFF\n" + line);
    CountingHandler handler([] {});
    scanFilesInParallel({found(good)}, 1, handler);
    EXPECT_TRUE(handler.complete);
    EXPECT_EQ(handler.lineFeeds, 1);
    // 600001 bytes passed over plus 200 handed on, although the handler saw a single line feed.
    EXPECT_EQ(handler.bytesRead, static_cast<int64_t>(skipped.size() + line.size()));
    CountingHandler badHandler([] {});
    scanFilesInParallel({found(bad)}, 1, badHandler);
    EXPECT_TRUE(badHandler.ended);
    EXPECT_FALSE(badHandler.complete);
    // The good line after \xFF is not handed on: reading stops at the invalid byte.
    EXPECT_EQ(badHandler.lineFeeds, 0);
}

// Reading from where an earlier read stopped: what is read, and where its whole lines end, which
// is where the next read goes on; an unfinished last line, even one passed over, does not.
TEST(ParallelFileScan, AReadFromAnOffsetEndsAfterItsLastLineFeed) {
    // `from` and `wholeLines` are both offsets from the start of the file, while the bytes read
    // count from `from`.
    struct Case {
        std::string content;
        int64_t from;
        long lineFeeds;
        int64_t wholeLines;
    };
    const std::string user = R"({"type":"user"})"
                             "\n";
    // In the second case reading starts at 200 and covers 213 bytes, the last 13 being an
    // unfinished line, yet the whole lines end at 400. In the third case no line is finished, so
    // the end stays at the start, 200. In the fourth the short user line is complete and moves the
    // end to 216.
    const std::vector<Case> cases = {
        {line + line, static_cast<int64_t>(line.size()), 1, 2 * static_cast<int64_t>(line.size())},
        {line + line + "{\"type\":\"assi", static_cast<int64_t>(line.size()), 1,
         2 * static_cast<int64_t>(line.size())},
        {line + "{\"type\":\"assi", static_cast<int64_t>(line.size()), 0,
         static_cast<int64_t>(line.size())},
        {line + user + R"({"type":"user","x":")", 0, 2,
         static_cast<int64_t>(line.size() + user.size())},
        {line + line, 0, 2, 2 * static_cast<int64_t>(line.size())},
    };
    for (const Case& c : cases) {
        // Needs at least 20 bytes of content; every case begins with a 200-byte line.
        SCOPED_TRACE(c.content.substr(c.content.size() - 20));
        test::TempTree tree;
        const std::string path = tree.write("s.jsonl", c.content);
        // Only the start offset differs from the base handler, which leaves `startAt` alone and so
        // has its files read from the beginning.
        struct FromHandler : CountingHandler {
            explicit FromHandler(int64_t from) : CountingHandler([] {}), from(from) {}
            int64_t startAt(unsigned, const FoundFile&, const RegularFile&) override {
                return from;
            }
            int64_t from;
        } handler(c.from);
        scanFilesInParallel({FoundFile{path, std::nullopt, 0, {}}}, 1, handler);
        EXPECT_TRUE(handler.complete);
        EXPECT_EQ(handler.lineFeeds, c.lineFeeds);
        EXPECT_EQ(handler.bytesRead, static_cast<int64_t>(c.content.size()) - c.from);
        // A next read that starts here meets the unfinished line again from its first byte, so no
        // line is lost or counted in halves.
        EXPECT_EQ(handler.wholeLines, c.wholeLines);
    }
}

// A scan whose result is no longer wanted ends with the file in hand.
TEST(ParallelFileScan, ACancelRaisedDuringAFileLeavesTheOtherFilesUnopened) {
    test::TempTree tree;
    std::vector<FoundFile> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(found(tree.write("s" + std::to_string(i) + ".jsonl", content)));
    }
    // The token holds a pointer to this flag, so the flag must outlive both scans. It stays raised
    // after the first one, which the second relies on.
    std::atomic<bool> cancelled = false;
    CountingHandler handler([&] { cancelled = true; });
    // One thread keeps the order simple: the flag goes up during the first file, that file is
    // still read in full, and the remaining four are not begun.
    scanFilesInParallel(files, 1, handler, CancelToken(&cancelled));
    EXPECT_EQ(handler.begun, 1);
    EXPECT_TRUE(handler.complete);
    EXPECT_EQ(handler.lineFeeds, 4000);

    // Raised before the scan, it keeps every thread from beginning any file.
    CountingHandler untouched([] {});
    scanFilesInParallel(files, 4, untouched, CancelToken(&cancelled));
    EXPECT_EQ(untouched.begun, 0);
}

} // namespace changing

} // namespace
} // namespace tidepool
