// The piece-by-piece reading of files: a file that is not UTF-8, piece boundaries, long lines
// that cannot count, and files that change while read.
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "system/json_document.h"
#include "usage/parallel_file_scan.h"
#include "usage/transcript_reader.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tidepool {
namespace {

using test::assistantLine;
using test::fixtureWindow;
using test::secondsBefore;
using test::TempTree;

const Instant now = test::FIXTURE_NOW;
const Instant inWindow = secondsBefore(now, 60);

TEST(ParallelFileScan, AFileThatIsNotUtf8CountsForNothingAndOthersStillCount) {
    TempTree tree;
    const std::string line = assistantLine(inWindow) + "\n";
    // 0xC3 opens a two-byte character but 0x28 cannot continue it. Countable lines stand on both
    // sides, so a count of zero for this file means the whole of it was discarded, not just the
    // bad line.
    tree.write("projects/bad.jsonl", line + "{\"type\":\"user\",\"x\":\"\xC3\x28\"}\n" + line);
    // 0xC0 0xAF is an overlong form, two bytes for a character that fits in one, which UTF-8
    // forbids.
    tree.write("projects/overlong.jsonl", line + "\xC0\xAF\n");
    tree.write("projects/good.jsonl", line + R"({"type":"user","x":"é 日本 🦀"})" + "\n");
    const WindowData window = fixtureWindow(tree);
    EXPECT_EQ(window.messages, 1);
    EXPECT_EQ(window.tokens, 60);
}

// Files are read in pieces of 256 KiB; what straddles a piece boundary must count as in a
// file read whole.
TEST(ParallelFileScan, PieceBoundariesChangeNothing) {
    // The cases below place their bytes relative to this size, so it has to equal the reader's own
    // piece size. If that changes and this does not, they still pass but no longer touch a
    // boundary.
    constexpr size_t piece = size_t{256} << 10;
    const std::string line = assistantLine(inWindow) + "\n";
    const auto filler = [](size_t bytes) {
        // A user line of exactly `bytes` bytes, line feed included.
        const std::string head = R"({"type":"user","x":")";
        const std::string end = "\"}\n";
        // `bytes` must be at least the length of head and end together, since the subtraction is
        // unsigned and would wrap to a huge count.
        return head + std::string(bytes - head.size() - end.size(), 'a') + end;
    };
    // The offsets are counted by hand: the opening of a user line is 20 bytes, so 20 + (piece -
    // 21) puts the first byte of the three-byte character last in one piece and the other two
    // first in the next.
    const struct {
        const char* what;
        // A string with its own length, not a C string, because some of the contents hold NUL
        // bytes.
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
        // A second file with one good line takes part in every case. It must count even when the
        // file under test is invalid, and it accounts for the + 1 in the expectations.
        tree.write("projects/other.jsonl", line);
        const WindowData window = fixtureWindow(tree);
        EXPECT_EQ(window.messages, c.messages + 1) << c.what;
        EXPECT_EQ(window.tokens, 60 * (c.messages + 1)) << c.what;
    }
}

// Lines put together from pieces of a file: the counts must be those of the file read whole,
// and a line that cannot count must not be kept, however long it is.
namespace assembled {

using test::instantAt;

const Instant at = instantAt("2026-06-01T12:00:00Z");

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
    // The callback checks what it is handed before counting it, so a run that is cut inside a line
    // or handed on twice fails here, even if the totals happen to come out right.
    LineAssembler assembler(buffer, [&](const char* data, size_t length) {
        EXPECT_FALSE(unended) << "a run without a line feed before the file's end";
        const std::string_view run(data, length);
        size_t found = content.find(run, handedUpTo);
        // The same bytes can also occur in the middle of a line. A match is accepted only at the
        // start of the file or right after a line feed; otherwise the search goes on one byte
        // further.
        while (found != std::string::npos && found > 0 && content[found - 1] != '\n') {
            found = content.find(run, found + 1);
        }
        EXPECT_NE(found, std::string::npos) << "not whole lines of the file: " << run;
        // After a failed search the position stays where it was, so that later runs are still
        // checked against the rest of the file.
        handedUpTo = found == std::string::npos ? handedUpTo : found + length;
        unended = run.back() != '\n';
        reader.readLines(data, length, sink);
    });
    Outcome outcome;
    size_t offset = 0;
    bool valid = true;
    while (valid && offset < content.size()) {
        const size_t size = std::min(pieceSize(), content.size() - offset);
        // The order matters: room() provides space for the piece, the bytes are copied there, and
        // only then does add() learn how many arrived and judge them.
        std::copy_n(content.data() + offset, size, assembler.room(size));
        valid = assembler.add(size);
        outcome.largestBuffer = std::max(outcome.largestBuffer, buffer.capacity());
        offset += size;
    }
    // finish() settles what only the end can tell: a last line without a line feed, and a
    // character still waiting for its remaining bytes. It is not called once a piece was invalid.
    outcome.valid = valid && assembler.finish();
    // Lines ahead of a bad byte may already have been handed on and tallied, so the totals are
    // discarded here when the file turns out invalid.
    outcome.messages = outcome.valid ? tally.messages : 0;
    outcome.tokens = outcome.valid ? clampToInt64(tally.tokens) : 0;
    return outcome;
}

Outcome readWhole(const std::string& content) {
    TranscriptReader reader(Instant::min());
    WindowTally tally;
    TallySink sink(tally);
    // simdjson may read past the end of its input, so the text is copied into a buffer with the
    // padding it requires.
    const simdjson::padded_string padded(content);
    reader.readText(padded.data(), padded.size(), sink);
    // The counts are passed on as tallied, even for invalid text. The random test compares them
    // there too, which relies on readText counting nothing in that case.
    return {isValidUtf8(content.data(), content.size()), tally.messages, clampToInt64(tally.tokens),
            0};
}

// The type stands at the front, so a reader can tell from the first bytes that the line will not
// count, however long the payload.
std::string userLine(size_t payload, char fill = 'u') {
    return R"({"type":"user","message":{"content":")" + std::string(payload, fill) + "\"}}";
}

// An assistant line whose "type" comes after a long member, so only its end can tell.
std::string lateTypedAssistantLine(size_t payload) {
    std::string line = assistantLine(at);
    // Inserted right after the opening brace, with a trailing comma, so the line stays a valid
    // object while its type moves behind `payload` bytes.
    line.insert(1, R"("content":")" + std::string(payload, 'a') + R"(",)");
    return line;
}

TEST(LineAssembler, LongLinesThatCannotCountAreNotKept) {
    constexpr size_t piece = 1024;
    const std::string nuls(size_t{1} << 20, '\0');
    // Length alone does not decide what is kept. A line already known not to count is let go,
    // while one whose type is still open must be held to its end, even if, as in the last case, it
    // proves to be a user line; the one message there is the line after it.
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
            EXPECT_GT(pieces.largestBuffer, size_t{1} << 20) << c.what;
        } else {
            // Four pieces are 4096 bytes, for lines of half a mebibyte or more, so the buffer
            // cannot have grown with the line.
            EXPECT_LE(pieces.largestBuffer, 4 * piece) << c.what;
        }
    }
}

TEST(LineAssembler, BytesOfALineThatIsNotKeptStillDecideTheFile) {
    const std::string longLine = userLine(size_t{1} << 16);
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
        // Pieces of one byte split every multi-byte character, so the check has to carry its state
        // from piece to piece. With pieces of 1000 the byte inserted at offset 5000 is the first
        // of its piece.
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
    // Several lines are meant to mislead a quick look for the type: the word inside a string or a
    // nested object, a key spelled with an escape for its "y", and a string that ends in an
    // escaped backslash just before its closing quote.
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
    // The seed is fixed, so a failing round comes up again when the same build is run once more.
    std::mt19937 random(2024);
    int validFiles = 0;
    int64_t messages = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string content;
        // Between none and seven lines, so the empty file is covered as well.
        const size_t count = random() % 8;
        for (size_t i = 0; i < count; ++i) {
            content += lines[random() % std::size(lines)];
            if (random() % 40 == 0) {
                content.insert(random() % (content.size() + 1), bad[random() % std::size(bad)]);
            }
            // Lines within the file are separated without exception, but the last one gets its
            // line feed only about half the time, to cover files that end unfinished.
            if (i + 1 < count || random() % 2 == 0) {
                content += random() % 5 == 0 ? "\r\n" : "\n";
            }
        }
        // The upper limit is drawn anew for each file: a small one cuts every line into many
        // pieces, while one near 600 lets a piece hold several short lines.
        const size_t largest = 1 + random() % 600;
        const Outcome pieces = assemble(content, [&] { return 1 + random() % largest; });
        const Outcome whole = readWhole(content);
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
    // The action runs inside the first lines() call, on the scanning thread, so the file changes
    // at a known point after its first piece has been read. The counters are not atomic; the tests
    // that let files begin therefore scan with one thread.
    explicit CountingHandler(std::function<void()> afterFirstLines)
        : afterFirstLines_(std::move(afterFirstLines)) {}

    void beginFile(unsigned, const FoundFile&) override { ++begun; }
    void lines(unsigned, const char* data, size_t length) override {
        lineFeeds += std::count(data, data + length, '\n');
        // The flag keeps the action from running again on later runs. Tests also assert it, since
        // without the action the file never changed and their expectations would prove nothing.
        if (!acted) {
            acted = true;
            afterFirstLines_();
        }
    }
    // Keeps the figures of the file that ended last, so they describe a particular file only when
    // a single one was read.
    void endFile(unsigned, const FoundFile&, const FileEnd& end) override {
        ended = true;
        complete = end.complete;
        bytesRead = end.bytes;
        wholeLines = end.wholeLines;
    }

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
// Built from `line`, which has to be defined above it because objects at this level are
// initialised in order. 4000 x 200 = 800,000 bytes, a little over three pieces of 262,144.
const std::string content = [] {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += line;
    }
    return text;
}();

FoundFile found(const std::string& path) {
    // The size given is not what limits the read: the test that reads from an offset passes 0 and
    // still expects everything up to the end of the file.
    return FoundFile{path, std::nullopt, static_cast<int64_t>(content.size()), {}};
}

TEST(ParallelFileScan, AFileThatGrowsWhileReadIsReadToItsSizeAtOpening) {
    test::TempTree tree;
    const std::string path = tree.write("s.jsonl", content);
    CountingHandler handler([&] {
        // Appended while the scan has the file open. The million bytes added must not be read, or
        // a file that keeps growing could hold the scan for as long as it grows.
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
    // 600,000 bytes is a whole number of lines, so the cut leaves no partial one, and it lies in
    // the third piece, beyond what was read when the first lines were handed on.
    const size_t kept = 3000 * line.size();
    CountingHandler handler([&] { ASSERT_EQ(truncate(path.c_str(), kept), 0); });
    scanFilesInParallel({found(path)}, 1, handler);
    ASSERT_TRUE(handler.acted);
    // Meeting the end sooner than expected is not a failure: the read is complete, with the bytes
    // that were really there.
    EXPECT_TRUE(handler.complete);
    EXPECT_EQ(handler.lineFeeds, 3000);
    EXPECT_EQ(handler.bytesRead, static_cast<int64_t>(kept));
}

// Lines passed over unseen still count as bytes read; a file that is not UTF-8 ends incomplete.
TEST(ParallelFileScan, BytesIncludeLinesPassedOverAndInvalidFilesEndIncomplete) {
    test::TempTree tree;
    const std::string skipped = std::string(600000, '\0') + "\n";
    const std::string good = tree.write("good.jsonl", skipped + line);
    const std::string bad = tree.write("bad.jsonl", skipped.substr(1) + "\xFF\n" + line);
    CountingHandler handler([] {});
    scanFilesInParallel({found(good)}, 1, handler);
    EXPECT_TRUE(handler.complete);
    // Of the good file only the last line is handed on. The 600,001 bytes of the NUL line do not
    // reach the handler but are part of the 600,201 counted as read.
    EXPECT_EQ(handler.lineFeeds, 1);
    EXPECT_EQ(handler.bytesRead, static_cast<int64_t>(skipped.size() + line.size()));
    CountingHandler badHandler([] {});
    scanFilesInParallel({found(bad)}, 1, badHandler);
    // endFile comes for the invalid file too, so a handler has to look at `complete` before it
    // uses what it gathered.
    EXPECT_TRUE(badHandler.ended);
    EXPECT_FALSE(badHandler.complete);
    EXPECT_EQ(badHandler.lineFeeds, 0);
}

// Reading from where an earlier read stopped: what is read, and where its whole lines end, which
// is where the next read goes on; an unfinished last line, even one passed over, does not.
TEST(ParallelFileScan, AReadFromAnOffsetEndsAfterItsLastLineFeed) {
    struct Case {
        std::string content;
        // In every case the start of a line, as it is when it comes from the `wholeLines` of an
        // earlier read.
        int64_t from;
        long lineFeeds;
        // Counted from the start of the file, not from `from`: a read that begins at 200 and finds
        // one more whole line gives 400. If it finds only an unfinished one, the value stays 200.
        int64_t wholeLines;
    };
    const std::string user = R"({"type":"user"})"
                             "\n";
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
        SCOPED_TRACE(c.content.substr(c.content.size() - 20));
        test::TempTree tree;
        const std::string path = tree.write("s.jsonl", c.content);
        struct FromHandler : CountingHandler {
            explicit FromHandler(int64_t from) : CountingHandler([] {}), from(from) {}
            // The value returned here is the offset at which the scan begins reading the file.
            int64_t startAt(unsigned, const FoundFile&, const RegularFile&) override {
                return from;
            }
            int64_t from;
        } handler(c.from);
        scanFilesInParallel({FoundFile{path, std::nullopt, 0, {}}}, 1, handler);
        EXPECT_TRUE(handler.complete);
        EXPECT_EQ(handler.lineFeeds, c.lineFeeds);
        // Unlike `wholeLines`, the bytes read include the unfinished tail: in the second case 413
        // - 200 = 213 bytes are read, though whole lines end at 400.
        EXPECT_EQ(handler.bytesRead, static_cast<int64_t>(c.content.size()) - c.from);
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
    std::atomic<bool> cancelled = false;
    CountingHandler handler([&] { cancelled = true; });
    // With a single thread no other file can be in progress when the flag goes up, so exactly one
    // begins. That one is still read to its end, all 4000 lines, and is complete.
    scanFilesInParallel(files, 1, handler, CancelToken(&cancelled));
    EXPECT_EQ(handler.begun, 1);
    EXPECT_TRUE(handler.complete);
    EXPECT_EQ(handler.lineFeeds, 4000);

    // Raised before the scan, it keeps every thread from beginning any file.
    CountingHandler untouched([] {});
    // The flag is still up from the scan before. Four threads are used so that the check ahead of
    // the first file is tested in each of them.
    scanFilesInParallel(files, 4, untouched, CancelToken(&cancelled));
    EXPECT_EQ(untouched.begun, 0);
}

} // namespace changing

} // namespace
} // namespace tidepool
