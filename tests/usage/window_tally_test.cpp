// A window's tally: short model names, and rows largest first.
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tidepool {
namespace {

using test::assistantLine;
using test::fixtureWindow;
using test::rowsOf;
using test::secondsBefore;
using test::TempTree;

const Instant now = test::FIXTURE_NOW;
const Instant inWindow = secondsBefore(now, 60);

TEST(WindowTally, RowsUseShortNamesAndSortLargestFirst) {
    TempTree tree;
    tree.write("projects/p/s.jsonl",
               assistantLine(inWindow, "claude-haiku-4-5-20251001", "100", "0", "0") + "\n" +
                   assistantLine(inWindow, "claude-sonnet-4-5", "300", "0", "0") + "\n" +
                   assistantLine(inWindow, "claude-opus-4-6", "0", "0", "0") + "\n" +
                   assistantLine(inWindow, "claude-haiku-4-5-20251001", "50", "0", "0") + "\n" +
                   assistantLine(inWindow, "Claude-Opus-4-6", "200", "0", "0") + "\n");
    const WindowData window = fixtureWindow(tree);
    EXPECT_EQ(window.tokens, 650);
    EXPECT_EQ(window.messages, 5);
    EXPECT_EQ(rowsOf(window), (std::vector<test::ModelRow>{{"claude-sonnet-4-5", 300},
                                                           {"Claude-Opus-4-6", 200},
                                                           {"haiku-4-5", 150},
                                                           {"opus-4-6", 0}}));
}

} // namespace
} // namespace tidepool
