// A window's tally: short model names, and rows largest first.
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "usage/window_tally.h"

#include <algorithm>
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

// Checks how token counts become rows: added up per model identifier, named by a shorter text
// where there is one, and sorted by total. One test goes through transcript files, the other fills
// and merges tallies directly.
const Instant now = test::FIXTURE_NOW;
const Instant inWindow = secondsBefore(now, 60);

// The two haiku lines join into 100 + 50 = 150 and lose prefix and date. Identifiers are
// case-sensitive, so Claude-Opus-4-6 keeps its own row and its full name. A model with 0 tokens
// still gets a row.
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

// Equal totals come in the order of their model identifiers (not of the names shown), however
// the lines came and whichever threads' tallies were merged, so that two reads of the same lines
// give the same list.
TEST(WindowTally, EqualTotalsComeInTheOrderOfTheirModelIdentifiers) {
    std::vector<std::string> models = {"zeta",  "claude-sonnet-4-6",
                                       "alpha", "claude-opus-4-6",
                                       "mid",   "claude-haiku-4-5-20251001"};
    // "mid" after "sonnet-4-6" is the telling pair: by shown name it would come before "opus-4-6",
    // but claude-sonnet-4-6 sorts before mid.
    const std::vector<test::ModelRow> expected = {
        {"big", 9},        {"alpha", 7}, {"haiku-4-5", 7}, {"opus-4-6", 7},
        {"sonnet-4-6", 7}, {"mid", 7},   {"zeta", 7}};
    // next_permutation goes on from the current order and stops after the last one, so only a
    // sorted start covers all 720 orders.
    std::sort(models.begin(), models.end());
    do {
        WindowTally inOrder;
        WindowTally evens;
        WindowTally odds;
        for (size_t i = 0; i < models.size(); ++i) {
            // Each model goes to the single tally and to one of two halves, which are merged below
            // and must give the same rows.
            inOrder.addTokens(models[i], 7);
            (i % 2 == 0 ? evens : odds).addTokens(models[i], 7);
        }
        inOrder.addTokens("big", 9);
        odds.merge(evens);
        odds.addTokens("big", 9);
        // ASSERT ends the test at the first wrong order, rather than repeating the failure for
        // hundreds more.
        ASSERT_EQ(rowsOf(inOrder.toWindowData()), expected);
        ASSERT_EQ(rowsOf(odds.toWindowData()), expected) << "merged";
    } while (std::next_permutation(models.begin(), models.end()));
}

} // namespace
} // namespace tidepool
