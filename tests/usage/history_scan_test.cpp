// The history pass also gives the two usage windows: they must be what the window scanner gives
// at the same instant, with its rule for which files count by modification time.
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "system/rfc3339.h"
#include "usage/history_range.h"
#include "usage/history_scan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tidepool {
namespace {

using test::assistantLine;
using test::secondsBefore;
using test::TempTree;

const Instant now = *parseRfc3339("2026-06-01T12:00:00Z", Fraction::forbidden);
constexpr double hour = 3600.0;

struct Row {
    std::string name;
    int64_t tokens;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name << ":" << row.tokens;
}

struct Window {
    int64_t tokens;
    int64_t messages;
    std::vector<Row> rows;
    bool operator==(const Window&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Window& window) {
    out << window.tokens << " tokens, " << window.messages << " messages:";
    for (const Row& row : window.rows) {
        out << " " << row;
    }
    return out;
}

Window windowOf(const WindowData& data) {
    Window window{data.tokens, data.messages, {}};
    for (const auto& row : data.byModel) {
        window.rows.push_back({row.name, row.tokens});
    }
    return window;
}

TEST(HistoryScan, WindowsAreTheWindowScannersAtTheRangesInstant) {
    TempTree tree;
    const auto line = [](double hoursBefore, const char* model, int tokens) {
        return assistantLine(secondsBefore(now, hoursBefore * hour), model, std::to_string(tokens),
                             "0", "0") +
               "\n";
    };
    // Modified within 5 hours: its lines count in the windows they fall in.
    tree.write("projects/p/recent.jsonl", line(1, "claude-opus-4-6", 1) +
                                              line(4.9, "claude-sonnet-4-6", 2) +
                                              line(30, "m-a", 4));
    tree.setModified("projects/p/recent.jsonl", secondsBefore(now, 0.5 * hour));
    // Modified 6 hours ago: its line stamped 1 hour ago counts in the 7 days only.
    tree.write("projects/p/older.jsonl", line(1, "m-b", 8) + line(100, "m-c", 16));
    tree.setModified("projects/p/older.jsonl", secondsBefore(now, 6 * hour));
    // Modified 8 days ago: none of its lines count in either window.
    tree.write("projects/q/stale.jsonl", line(1, "m-d", 32) + line(2, "m-d", 32));
    tree.setModified("projects/q/stale.jsonl", secondsBefore(now, 8 * 24 * hour));
    // Not valid UTF-8: counts for nothing.
    tree.write("projects/q/broken.jsonl", line(1, "m-e", 64) + "\xFF\n");
    tree.setModified("projects/q/broken.jsonl", secondsBefore(now, 0.2 * hour));
    // Modified just now: its line stamped 170 hours ago is outside both windows.
    tree.write("projects/q/late.jsonl", line(170, "m-f", 128) + line(2, "m-g", 256));

    const Window fiveHours{259, 3, {{"m-g", 256}, {"sonnet-4-6", 2}, {"opus-4-6", 1}}};
    const Window sevenDays{
        287,
        6,
        {{"m-g", 256}, {"m-c", 16}, {"m-b", 8}, {"m-a", 4}, {"sonnet-4-6", 2}, {"opus-4-6", 1}}};
    const std::string root = tree.path("projects");
    ASSERT_EQ(windowOf(test::freshWindow(root, 5, now)), fiveHours);
    ASSERT_EQ(windowOf(test::freshWindow(root, 168, now)), sevenDays);
    // The snapshot's spans, and a closed one from 4.95 to 1.5 hours ago.
    const std::vector<CountSpan> spans{
        {secondsBefore(now, 5 * hour), Instant::max()},
        {secondsBefore(now, 168 * hour), Instant::max()},
        {secondsBefore(now, 4.95 * hour), secondsBefore(now, 1.5 * hour)}};
    const Window closed{258, 2, {{"m-g", 256}, {"sonnet-4-6", 2}}};
    for (const int days : {1, 7, 30}) {
        const HistoryScan scan = scanHistoryIn(root, HistoryRange(now, days), spans);
        ASSERT_EQ(scan.spans.size(), 3u);
        EXPECT_EQ(windowOf(scan.spans[0].toWindowData()), fiveHours) << days << " days";
        EXPECT_EQ(windowOf(scan.spans[1].toWindowData()), sevenDays) << days << " days";
        EXPECT_EQ(windowOf(scan.spans[2].toWindowData()), closed) << days << " days";
    }
}

} // namespace
} // namespace tidepool
