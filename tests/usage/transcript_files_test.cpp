// Which transcript files a scan reads: by name, folder and modification time.
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"

#include <gtest/gtest.h>
#include <string>

namespace tidepool {
namespace {

using test::assistantLine;
using test::fixtureWindow;
using test::rowsOf;
using test::secondsBefore;
using test::TempTree;

const Instant now = test::FIXTURE_NOW;
// One minute old, so the line's own time never excludes it and only the choice of file decides the
// result.
const Instant inWindow = secondsBefore(now, 60);

// Nothing is written to the tree, so there is no projects folder at all; that must read as zero
// usage, not as a failure.
TEST(TranscriptFiles, MissingTreeGivesAnEmptyWindow) {
    TempTree tree;
    const WindowData window = fixtureWindow(tree);
    EXPECT_EQ(window.tokens, 0);
    EXPECT_EQ(window.messages, 0);
    EXPECT_TRUE(window.byModel.empty());
}

// The ending must be exactly .jsonl, in lower case, and no file or folder on the way may start
// with a dot. Further dots in a name do no harm, and a folder that itself ends in .jsonl is still
// entered.
TEST(TranscriptFiles, ChoosesFilesByNameAndFolder) {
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
    const WindowData window = fixtureWindow(tree);
    EXPECT_EQ(window.messages, 4);
    // Each line is worth 60 tokens, so four files give 4 × 60 = 240.
    EXPECT_EQ(window.tokens, 240);
}

TEST(TranscriptFiles, ModificationTimeFiltersFilesBeforeReading) {
    const Instant cutoff = secondsBefore(now, 5 * 3600);
    TempTree tree;
    // Both files hold a line inside the window; only the one not modified before the cutoff
    // is read.
    tree.write("projects/old.jsonl", assistantLine(inWindow, "old-model") + "\n");
    // The time is set after the write, since writing would stamp the file with the current time.
    tree.setModified("projects/old.jsonl", secondsBefore(cutoff, 1));
    tree.write("projects/edge.jsonl", assistantLine(inWindow, "edge-model") + "\n");
    // Exactly at the cutoff still counts: the limit is inclusive.
    tree.setModified("projects/edge.jsonl", cutoff);
    tree.write("projects/tiny.jsonl", assistantLine(inWindow, "tiny-model") + "\n");
    // One microsecond too old; a comparison in whole seconds could let this file in.
    tree.setModified("projects/tiny.jsonl", secondsBefore(cutoff, 0.000001));
    const WindowData window = fixtureWindow(tree);
    // Each file has its own model name, so the rows show which file was read and not just how
    // many.
    EXPECT_EQ(rowsOf(window), (std::vector<test::ModelRow>{{"edge-model", 60}}));
}

} // namespace
} // namespace tidepool
