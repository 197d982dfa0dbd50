// Hostile trees: huge, deep, binary and special files, loops and unreadable folders. Each must
// leave the scan finishing quietly with every other file still counted.
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "support/unprivileged_user.h"
#include "system/rfc3339.h"
#include "usage/rate_limits_cache.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {
namespace {

using test::assistantLine;
using test::secondsBefore;
using test::stamp;
using test::TempTree;

// Each test puts awkward input into a temporary tree, runs the reader over it and checks what was
// counted. Most use TreeWithOneGoodFile for the tree and its scan, and expectOnlyTheGoodFile for
// the totals; the rest expect a second message or try the root and the rate-limit cache. Both
// instants are fixed once, so the stamps written and the window scanned agree.
const Instant now = currentInstant();
const Instant inWindow = secondsBefore(now, 60);

// A tree with one good transcript beside whatever the test adds.
struct TreeWithOneGoodFile {
    TempTree tree;
    TreeWithOneGoodFile() { tree.write("projects/good/s.jsonl", assistantLine(inWindow) + "\n"); }
    WindowData scan() const { return test::freshWindow(tree.path("projects"), 5, now); }
};

// One assistantLine is worth one message and 60 tokens, so a bad file that got counted would shift
// these numbers or add a model. The size assertion returns before byModel[0] could be read from an
// empty list.
void expectOnlyTheGoodFile(const WindowData& window) {
    EXPECT_EQ(window.messages, 1);
    EXPECT_EQ(window.tokens, 60);
    ASSERT_EQ(window.byModel.size(), 1u);
    EXPECT_EQ(window.byModel[0].name, "opus-4-6");
}

// No newline is appended, so a file holding just this is one unterminated line.
std::string bigUserLine(size_t payloadBytes) {
    std::string line =
        R"({"type":"user","timestamp":")" + stamp(inWindow) + R"(","message":{"content":")";
    line.append(payloadBytes, 'x');
    line += R"("}})";
    return line;
}

TEST(BadInput, A300MegabyteSingleLineFile) {
    TreeWithOneGoodFile fixture;
    fixture.tree.write("projects/huge.jsonl", bigUserLine(size_t{300} << 20));
    expectOnlyTheGoodFile(fixture.scan());
}

TEST(BadInput, AHugeAssistantLineStillCounts) {
    TreeWithOneGoodFile fixture;
    std::string line = assistantLine(inWindow, "huge-model");
    // Position 1 is just after the opening brace, so 24 MiB of filler precedes the rest of the
    // object. The line must still count: 60 + 60 = 120 tokens.
    line.insert(1, R"("filler":")" + std::string(size_t{24} << 20, 'y') + R"(",)");
    fixture.tree.write("projects/huge.jsonl", line + "\n");
    const WindowData window = fixture.scan();
    EXPECT_EQ(window.messages, 2);
    EXPECT_EQ(window.tokens, 120);
}

TEST(BadInput, JsonNestedAHundredThousandDeep) {
    TreeWithOneGoodFile fixture;
    const size_t depth = 100000;
    const std::string prefix = R"({"type":"assistant","timestamp":")" + stamp(inWindow) +
                               R"(","message":{"model":"deep","usage":{"input_tokens":1}},"x":)";
    // The first line is balanced, stamped inside the window and carries one input token, so only
    // its depth keeps it from being a second message. The other two lines never close their
    // brackets.
    fixture.tree.write("projects/deep.jsonl",
                       prefix + std::string(depth, '[') + std::string(depth, ']') + "}\n" +
                           std::string(depth, '{') + "\n" + R"({"type":"user","x":)" +
                           std::string(depth, '[') + "\n");
    expectOnlyTheGoodFile(fixture.scan());
}

TEST(BadInput, BinaryGarbageNamedLikeATranscript) {
    TreeWithOneGoodFile fixture;
    // The fixed seed yields the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage(1 << 20, '\0');
    for (auto& byte : garbage) {
        byte = static_cast<char>(random());
    }
    fixture.tree.write("projects/x.jsonl", garbage);
    // Valid UTF-8 that is no JSON at all.
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        // Each round ends in an open string after a backslash, and the next round continues on
        // that same line.
        text += "{\"type\":\"assistant\"\x01\"}\n\n{[\"\\";
    }
    fixture.tree.write("projects/y.jsonl", text);
    expectOnlyTheGoodFile(fixture.scan());
}

TEST(BadInput, SpecialFilesNamedLikeTranscriptsNeverBlock) {
    TreeWithOneGoodFile fixture;
    // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the
    // scan. /dev/zero opens but has no end, and the link to the pipe needs its target's type
    // checked, not just its own.
    ASSERT_EQ(mkfifo(fixture.tree.path("projects/pipe.jsonl").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", fixture.tree.path("projects/zero.jsonl").c_str()), 0);
    ASSERT_EQ(symlink(fixture.tree.path("projects/pipe.jsonl").c_str(),
                      fixture.tree.path("projects/to-pipe.jsonl").c_str()),
              0);
    expectOnlyTheGoodFile(fixture.scan());
}

TEST(BadInput, SymbolicLinksToFoldersAreNotFollowed) {
    TreeWithOneGoodFile fixture;
    const std::string outside =
        fixture.tree.write("outside/s.jsonl", assistantLine(inWindow) + "\n");
    // Following loop or self would walk the same tree again, and elsewhere leads to a transcript
    // that would raise the count to 2.
    ASSERT_EQ(symlink(fixture.tree.path("projects").c_str(),
                      fixture.tree.path("projects/good/loop").c_str()),
              0);
    ASSERT_EQ(symlink(".", fixture.tree.path("projects/self").c_str()), 0);
    ASSERT_EQ(symlink(fixture.tree.path("outside").c_str(),
                      fixture.tree.path("projects/elsewhere").c_str()),
              0);
    ASSERT_EQ(symlink("missing-target", fixture.tree.path("projects/dangling.jsonl").c_str()), 0);
    expectOnlyTheGoodFile(fixture.scan());
    // A link to a transcript file is read like the file.
    ASSERT_EQ(symlink(outside.c_str(), fixture.tree.path("projects/linked.jsonl").c_str()), 0);
    EXPECT_EQ(fixture.scan().messages, 2);
}

TEST(BadInput, AFolderWithoutReadPermission) {
    TreeWithOneGoodFile fixture;
    fixture.tree.write("projects/locked/s.jsonl", assistantLine(inWindow) + "\n");
    fixture.tree.write("projects/unreadable.jsonl", assistantLine(inWindow) + "\n");
    // Everything else stays readable for the unprivileged user.
    ASSERT_EQ(chmod(fixture.tree.root().c_str(), 0755), 0);
    for (const char* path : {"projects", "projects/good", "projects/good/s.jsonl"}) {
        ASSERT_EQ(chmod(fixture.tree.path(path).c_str(), 0755), 0);
    }
    // Mode 0 on the folder prevents listing it; on the file below, the name stays visible and only
    // opening it fails.
    ASSERT_EQ(chmod(fixture.tree.path("projects/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod(fixture.tree.path("projects/unreadable.jsonl").c_str(), 0), 0);
    // Root is not held back by mode bits, so the scan has to run as another user for the two
    // locked entries to matter.
    EXPECT_TRUE(test::asUnprivilegedUser([&] {
        const WindowData window = fixture.scan();
        return window.messages == 1 && window.tokens == 60;
    }));
}

TEST(BadInput, TheRootIsAFileOrALinkToTheTree) {
    TempTree tree;
    tree.write("projects", assistantLine(inWindow) + "\n");
    EXPECT_EQ(test::freshWindow(tree.path("projects"), 5, now).messages, 0);
    TempTree other;
    other.write("real/s.jsonl", assistantLine(inWindow) + "\n");
    // A link to a folder is skipped inside the tree, yet the root itself may be one and is
    // followed.
    ASSERT_EQ(symlink(other.path("real").c_str(), other.path("projects").c_str()), 0);
    EXPECT_EQ(test::freshWindow(other.path("projects"), 5, now).messages, 1);
}

TEST(BadInput, RateLimitCacheThatIsAFolderOrAFifo) {
    TempTree tree;
    tree.makeFolder("folder.json");
    EXPECT_FALSE(readCachedRateLimits(tree.path("folder.json")));
    ASSERT_EQ(mkfifo(tree.path("fifo.json").c_str(), 0600), 0);
    EXPECT_FALSE(readCachedRateLimits(tree.path("fifo.json")));
    EXPECT_FALSE(readCachedRateLimits("/dev/zero"));
}

} // namespace
} // namespace tidepool
