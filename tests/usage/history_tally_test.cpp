// Sorting messages into days, windows, project folders and sessions, and merging the results.
#include "support/transcript_lines.h"
#include "usage/history_range.h"
#include "usage/history_tally.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace tidepool {
namespace {

// Feeds hand-written messages through a HistorySink into a FileHistory, adds each file to a
// HistoryTally under its relative path, and checks the days, windows, projects and sessions that
// come out. A second test merges tallies of one file each and expects the same kinds of sums.
// Expected figures rest on day boundaries at UTC midnight, which the fixture sets up, and on
// five-hour windows counted back from the range's instant.
Instant at(const char* text) {
    return test::instantAt(text);
}

// The result of dayOf is dereferenced unchecked, so the text must name an instant inside one of
// the range's days.
int64_t dayNumber(const HistoryRange& range, const char* text) {
    return range.dayOf(at(text))->number;
}

// Pins the process to UTC, so that a message one second before midnight belongs to 06-09 whatever
// zone the machine uses.
class HistoryTallyTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        // Changing the variable alone need not reach the C library's zone state; tzset makes it
        // read TZ again.
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(HistoryTallyTest, MessagesLandInTheirDayWindowProjectAndSession) {
    const HistoryRange range(at("2026-06-10T12:00:00Z"), 2); // 06-09 and 06-10
    HistoryTally tally;

    FileHistory first;
    // The sink fills the FileHistory it is given, so every message must go in before that history
    // is moved into the tally.
    HistorySink sinkA(range, first);
    // Messages arrive out of time order here, so the session's first and last instants cannot
    // simply be those of the first and last call.
    sinkA.onMessage(at("2026-06-10T11:00:00Z"), "claude-opus-4-6", 100);
    sinkA.onMessage(at("2026-06-10T10:00:00Z"), "claude-opus-4-6", 50);
    sinkA.onMessage(at("2026-06-09T23:59:59Z"), "claude-sonnet-4-6", 7);
    sinkA.onMessage(at("2026-06-10T09:00:00Z"), std::nullopt, 0); // no model: a message only
    tally.addFile("proj-a/s1.jsonl", std::move(first));

    FileHistory second;
    HistorySink sinkB(range, second);
    sinkB.onMessage(at("2026-06-10T11:30:00Z"), "claude-opus-4-6", 1000);
    // Within 168 hours but before the first day: a window only, no day, no session.
    sinkB.onMessage(at("2026-06-05T12:00:00Z"), "claude-opus-4-6", 5);
    tally.addFile("proj-a/sub/s2.jsonl", std::move(second));

    FileHistory third;
    HistorySink sinkC(range, third);
    sinkC.onMessage(at("2026-06-04T12:00:00Z"), "claude-opus-4-6", 9); // windows only
    tally.addFile("proj-b/s3.jsonl", std::move(third));

    const UsageBucket& today = tally.days.at(dayNumber(range, "2026-06-10T00:00:00Z")).usage;
    EXPECT_EQ(today.tokens, 1150);
    // Three messages from s1 and one from s2; the one without a model counts here but not under
    // byModel, which has 3.
    EXPECT_EQ(today.messages, 4);
    EXPECT_EQ(today.byModel.at("claude-opus-4-6").tokens, 1150);
    EXPECT_EQ(today.byModel.at("claude-opus-4-6").messages, 3);
    EXPECT_EQ(today.byModel.size(), 1u);
    const UsageBucket& yesterday = tally.days.at(dayNumber(range, "2026-06-09T00:00:00Z")).usage;
    EXPECT_EQ(yesterday.tokens, 7);
    EXPECT_EQ(yesterday.byModel.at("claude-sonnet-4-6").messages, 1);
    EXPECT_EQ(tally.days.size(), 2u);

    EXPECT_EQ(tally.windows.at(0).tokens, 1150); // 07:00 to 12:00
    EXPECT_EQ(tally.windows.at(0).messages, 4);
    EXPECT_EQ(tally.windows.at(2).tokens, 7);  // 23:59:59 falls in 21:00 to 02:00
    EXPECT_EQ(tally.windows.at(23).tokens, 5); // exactly 120 hours back: the older end of window 23
    // 144 hours back, and 144 / 5 = 28.8, so window 28.
    EXPECT_EQ(tally.windows.at(28).tokens, 9);

    ASSERT_EQ(tally.projects.size(), 1u); // proj-b has nothing from the first day on
    // 1150 of today and 7 of yesterday; the 5 tokens from before the first day stay out of the
    // project total.
    EXPECT_EQ(tally.projects.at("proj-a").total.tokens, 1157);
    EXPECT_EQ(tally.projects.at("proj-a").total.messages, 5);
    EXPECT_EQ(tally.projects.at("proj-a").sessions, 2);

    ASSERT_EQ(tally.sessions.size(), 2u);
    EXPECT_EQ(tally.sessions[0].file, "proj-a/s1.jsonl");
    EXPECT_EQ(tally.sessions[0].total.tokens, 157);
    EXPECT_EQ(tally.sessions[0].first, at("2026-06-09T23:59:59Z"));
    EXPECT_EQ(tally.sessions[0].last, at("2026-06-10T11:00:00Z"));
    EXPECT_EQ(tally.sessions[1].project, "proj-a");
    EXPECT_EQ(tally.sessions[1].first, at("2026-06-10T11:30:00Z"));
}

// Each tally holds a single file, so any sum over two files below can come only from merge.
TEST_F(HistoryTallyTest, MergingTalliesAddsUpEveryBucket) {
    const HistoryRange range(at("2026-06-10T12:00:00Z"), 3);
    auto oneFile = [&](const char* path, const char* when, const char* model, int tokens) {
        HistoryTally tally;
        FileHistory file;
        HistorySink sink(range, file);
        sink.onMessage(at(when), std::string_view(model), tokens);
        tally.addFile(path, std::move(file));
        return tally;
    };
    HistoryTally merged = oneFile("a/1.jsonl", "2026-06-10T01:00:00Z", "m1", 10);
    merged.merge(oneFile("a/2.jsonl", "2026-06-10T02:00:00Z", "m1", 20));
    merged.merge(oneFile("b/3.jsonl", "2026-06-08T02:00:00Z", "m2", 40));
    merged.merge(oneFile("top.jsonl", "2026-06-10T03:00:00Z", "m2", 80));

    const UsageBucket& today = merged.days.at(dayNumber(range, "2026-06-10T00:00:00Z")).usage;
    // 10 + 20 + 80; the 40 tokens belong to 06-08, the first of the three days.
    EXPECT_EQ(today.tokens, 110);
    EXPECT_EQ(today.messages, 3);
    EXPECT_EQ(today.byModel.at("m1").tokens, 30);
    EXPECT_EQ(today.byModel.at("m1").messages, 2);
    EXPECT_EQ(today.byModel.at("m2").tokens, 80);
    EXPECT_EQ(merged.days.at(dayNumber(range, "2026-06-08T00:00:00Z")).usage.tokens, 40);
    EXPECT_EQ(merged.projects.at("a").total.tokens, 30);
    EXPECT_EQ(merged.projects.at("a").sessions, 2);
    EXPECT_EQ(merged.projects.at("b").total.tokens, 40);
    EXPECT_EQ(merged.projects.at("").total.tokens, 80); // a file at the root has no folder
    EXPECT_EQ(merged.sessions.size(), 4u);
    // 20 + 80: the message at 02:00 is exactly 10 hours back and belongs to the later window,
    // whose older end is inclusive.
    EXPECT_EQ(merged.windows.at(1).tokens, 100); // 02:00 to 07:00
    EXPECT_EQ(merged.windows.at(2).tokens, 10);  // 21:00 to 02:00
}

TEST(ProjectOf, IsTheFirstPathComponent) {
    EXPECT_EQ(projectOf("-home-me-reef/abc.jsonl"), "-home-me-reef");
    EXPECT_EQ(projectOf("-home-me-reef/sub/abc.jsonl"), "-home-me-reef");
    // With no folder in the path the project is the empty string, the key under which the merge
    // test finds top.jsonl.
    EXPECT_EQ(projectOf("abc.jsonl"), "");
}

} // namespace
} // namespace tidepool
