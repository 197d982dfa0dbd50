// The ledger kept between refreshes: after any sequence of changes to the tree it tallies what a
// full scan at the same instant counts, and it reads only what changed.
#include "support/changing_tree.h"
#include "support/fresh_window.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "support/unprivileged_user.h"
#include "system/tree_watch.h"
#include "usage/transcript_ledger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tidepool {
namespace {

using test::assistantLine;
using test::secondsBefore;

const Instant start = test::instantAt("2026-06-01T12:00:00Z");

// `window` against the plain scanner's count of the same window, which shares no code with the
// ledger: a fault in the walk, the reader or the tally shows here even where a fresh ledger, which
// shares them, would agree.
void expectAsPlainScan(const WindowData& window, const test::PlainWindow& plain) {
    EXPECT_EQ(test::plainFormOf(window), plain);
    // Largest first, as the panel shows the first rows.
    EXPECT_TRUE(std::is_sorted(window.byModel.begin(), window.byModel.end(),
                               [](const auto& a, const auto& b) { return a.tokens > b.tokens; }));
}

// The ledger kept through the changes, and a fresh one (what a one-shot run reads), each against
// the plain scanner.
void expectAsFullScan(const TranscriptLedger& ledger, const test::ChangingTree& tree) {
    for (const int64_t hours : {5, 168}) {
        SCOPED_TRACE(hours);
        const test::PlainWindow plain = test::plainWindow(tree.projects(), hours, tree.now());
        expectAsPlainScan(ledger.tally(hours), plain);
        SCOPED_TRACE("a fresh ledger");
        expectAsPlainScan(test::freshWindow(tree.projects(), hours, tree.now()), plain);
    }
}

// Random sequences of changes, with one ledger brought up to date after each change and one only
// now and then, so that several changes come between two of its updates.
TEST(TranscriptLedger, AfterAnyChangesTalliesAsAFullScanAtTheSameInstant) {
    int updatesWithMessages = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        test::ChangingTree tree(start, [&random](uint32_t count) {
            return std::uniform_int_distribution<uint32_t>(0, count - 1)(random);
        });
        TranscriptLedger eachChange;
        TranscriptLedger nowAndThen;
        std::string changes;
        for (int step = 0; step < 60; ++step) {
            changes += "\n  " + tree.change();
            SCOPED_TRACE("seed " + std::to_string(seed) + ", changes:" + changes);
            eachChange.update(tree.projects(), tree.now());
            expectAsFullScan(eachChange, tree);
            if (random() % 4 == 0) {
                nowAndThen.update(tree.projects(), tree.now());
                expectAsFullScan(nowAndThen, tree);
            }
            if (eachChange.tally(168).messages > 0) {
                ++updatesWithMessages;
            }
            if (HasFailure()) {
                return;
            }
        }
    }
    // The changes must have left lines to count often enough to test something.
    EXPECT_GT(updatesWithMessages, 1000);
}

// The same random changes made by a user that permissions bind, to whom a locked file or folder
// is unreadable (to root it is not): in a temporary folder of that user's own.
TEST(TranscriptLedger, AsAnUnprivilegedUserTalliesAsAFullScan) {
    test::TempTree home;
    const std::string temporary = home.makeFolder("tmp");
    ASSERT_EQ(chmod(home.root().c_str(), 0755), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(temporary.c_str(), test::UNPRIVILEGED_ID, test::UNPRIVILEGED_ID), 0);
    }
    EXPECT_TRUE(test::asUnprivilegedUser([&] {
        setenv("TMPDIR", temporary.c_str(), 1);
        for (unsigned seed = 1; seed <= 10; ++seed) {
            std::mt19937 random(seed);
            test::ChangingTree tree(start, [&random](uint32_t count) {
                return std::uniform_int_distribution<uint32_t>(0, count - 1)(random);
            });
            TranscriptLedger ledger;
            std::string changes;
            for (int step = 0; step < 60; ++step) {
                changes += "\n  " + tree.change();
                ledger.update(tree.projects(), tree.now());
                for (const int64_t hours : {5, 168}) {
                    const test::PlainWindow plain =
                        test::plainWindow(tree.projects(), hours, tree.now());
                    const WindowData kept = ledger.tally(hours);
                    if (test::plainFormOf(kept) != plain) {
                        std::fprintf(stderr, "seed %u, %lld h: %lld tokens against %lld after:%s\n",
                                     seed, static_cast<long long>(hours),
                                     static_cast<long long>(kept.tokens),
                                     static_cast<long long>(plain.tokens), changes.c_str());
                        return false;
                    }
                }
            }
        }
        return true;
    }));
}

// The same random changes, with a ledger driven by what the tree watch reported of each, as the
// tray and --follow drive theirs. Now and then a step's events are lost: the ledger is then off
// until the floor's walk repairs it.
TEST(TranscriptLedger, DrivenByTheWatchsEventsTalliesAsAFullScan) {
    int updatesByEvents = 0;
    int repairs = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        test::ChangingTree tree(start, [&random](uint32_t count) {
            return std::uniform_int_distribution<uint32_t>(0, count - 1)(random);
        });
        TreeWatch watch;
        ASSERT_GE(watch.descriptor(), 0);
        watch.watch({tree.projects()}, "jsonl", {});
        TranscriptLedger byEvents;
        byEvents.update(tree.projects(), tree.now());
        bool lost = false;
        std::string changes;
        for (int step = 0; step < 60; ++step) {
            changes += "\n  " + tree.change();
            SCOPED_TRACE("seed " + std::to_string(seed) + ", changes:" + changes);
            TreeChanges seen = std::move(watch.changes().trees.at(0));
            if (random() % 8 == 0) {
                lost = true;
                continue;
            }
            if (lost && random() % 3 == 0) {
                seen.walk = true;
                lost = false;
                ++repairs;
            }
            updatesByEvents += seen.walk ? 0 : 1;
            byEvents.update(tree.projects(), tree.now(), seen);
            if (!lost) {
                expectAsFullScan(byEvents, tree);
            }
            if (HasFailure()) {
                return;
            }
        }
    }
    EXPECT_GT(updatesByEvents, 1000);
    EXPECT_GT(repairs, 50);
}

// An update by changes looks at what they name and nothing else; a walk sees the rest.
TEST(TranscriptLedger, AnUpdateByChangesLooksOnlyAtWhatTheyName) {
    test::TempTree tree;
    const std::string line = assistantLine(secondsBefore(start, 600)) + "\n";
    tree.write("projects/p/a.jsonl", line);
    TranscriptLedger ledger;
    ledger.update(tree.path("projects"), start);
    EXPECT_EQ(ledger.tally(5).messages, 1);

    tree.write("projects/p/b.jsonl", line);
    tree.write("projects/q/c.jsonl", line + line);
    ledger.update(tree.path("projects"), start, TreeChanges{});
    EXPECT_EQ(ledger.tally(5).messages, 1) << "nothing named";
    ledger.update(tree.path("projects"), start,
                  TreeChanges{false, {tree.path("projects/p/b.jsonl")}, {}});
    EXPECT_EQ(ledger.tally(5).messages, 2) << "a file named";
    ledger.update(tree.path("projects"), start, TreeChanges{false, {}, {tree.path("projects/q")}});
    EXPECT_EQ(ledger.tally(5).messages, 4) << "a folder named";

    std::filesystem::remove_all(tree.path("projects/q"));
    std::filesystem::remove(tree.path("projects/p/a.jsonl"));
    tree.write("projects/r/d.jsonl", line);
    ledger.update(tree.path("projects"), start,
                  TreeChanges{false, {tree.path("projects/p/a.jsonl")}, {tree.path("projects/q")}});
    EXPECT_EQ(ledger.tally(5).messages, 1) << "a file and a folder gone";
    ledger.update(tree.path("projects"), start, TreeChanges{true, {}, {}});
    EXPECT_EQ(ledger.tally(5).messages, 2) << "the walk";
}

class LedgerCost : public ::testing::Test {
protected:
    void append(const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }
    // Gives the file a modification time it never had, inside both windows.
    void touch() { tree.setModified("projects/p/s.jsonl", secondsBefore(now, 60 - ++touches)); }
    int64_t update() {
        ledger.update(tree.path("projects"), now);
        return ledger.bytesRead();
    }

    test::TempTree tree;
    const Instant now = start;
    const std::string line = assistantLine(secondsBefore(start, 600)) + "\n";
    const std::string path = tree.write("projects/p/s.jsonl", line + line);
    int touches = 0;
    TranscriptLedger ledger;
};

// Each change, and how much of the file the next update reads for it.
TEST_F(LedgerCost, ReadsOnlyWhatChanged) {
    const auto size = [&] { return static_cast<int64_t>(std::filesystem::file_size(path)); };
    touch();
    EXPECT_EQ(update(), 2 * static_cast<int64_t>(line.size()));
    EXPECT_EQ(update(), 0) << "nothing changed";

    append(line);
    touch();
    EXPECT_EQ(update(), static_cast<int64_t>(line.size())) << "a line appended";

    const std::string half = line.substr(0, 40);
    append(half);
    touch();
    EXPECT_EQ(update(), static_cast<int64_t>(half.size())) << "an unfinished line";
    append(line.substr(40));
    touch();
    EXPECT_EQ(update(), static_cast<int64_t>(line.size())) << "the unfinished line read again";
    EXPECT_EQ(ledger.tally(5).messages, 4);

    touch();
    EXPECT_EQ(update(), size()) << "touched: changed without growing";

    tree.write("projects/p/s.jsonl", line);
    touch();
    EXPECT_EQ(update(), size()) << "shrank";

    // As long as before plus one line, its last bytes before the old end differ.
    tree.write("projects/p/s.jsonl", assistantLine(secondsBefore(start, 900)) + "\n" + line);
    touch();
    EXPECT_EQ(update(), size()) << "rewritten longer";
    EXPECT_EQ(ledger.tally(5).messages, 2);
}

// A record ages out of a window, and the file is still not read again.
TEST_F(LedgerCost, RecordsAgeOutWithoutAnotherRead) {
    // Stamped a few seconds less than an hour before now.
    tree.write("projects/p/s.jsonl", assistantLine(secondsBefore(start, 3595)) + "\n");
    touch();
    update();
    EXPECT_EQ(ledger.tally(1).messages, 1);
    ledger.update(tree.path("projects"), plusSeconds(now, 10.0));
    EXPECT_EQ(ledger.bytesRead(), 0);
    EXPECT_EQ(ledger.tally(1).messages, 0);
    EXPECT_EQ(ledger.tally(5).messages, 1);
}

// Bytes rewritten past the hashed 4 KiB at either end while the file grew: its stamp and hashes
// do not tell, and the next whole read, within the hour, does.
TEST_F(LedgerCost, AChangeDeepInsideAGrownFileCountsWithinTheHour) {
    std::string text =
        assistantLine(secondsBefore(start, 600), "claude-opus-4-6", "1000", "0", "0") + "\n";
    const std::string user = R"({"type":"user","note":")" + std::string(400, 'x') + "\"}\n";
    for (int i = 0; i < 30; ++i) {
        text += user;
    }
    text += assistantLine(secondsBefore(start, 600), "claude-opus-4-6", "1000", "0", "0") + "\n";
    for (int i = 0; i < 30; ++i) {
        text += user;
    }
    tree.write("projects/p/s.jsonl", text);
    touch();
    update();
    EXPECT_EQ(ledger.tally(5).tokens, 2000);

    const size_t middle = text.find("\"input_tokens\":1000", 4096);
    ASSERT_GT(middle, 4096u);
    ASSERT_LT(middle, text.size() - 4096);
    text.replace(middle, 19, "\"input_tokens\":9000");
    tree.write("projects/p/s.jsonl", text + line);
    touch();
    // Refreshes a minute apart read only the line appended until the file is due.
    const auto later = [&](std::chrono::seconds after) {
        ledger.update(tree.path("projects"), now + after);
        return ledger.tally(5).tokens;
    };
    const int64_t lineTokens = 60;
    EXPECT_EQ(later(std::chrono::seconds(0)), 2000 + lineTokens);
    EXPECT_EQ(ledger.bytesRead(), static_cast<int64_t>(line.size()));
    EXPECT_EQ(later(std::chrono::minutes(1)), 2000 + lineTokens);
    EXPECT_EQ(ledger.bytesRead(), 0);
    EXPECT_EQ(later(LEDGER_REREAD_AFTER), 10000 + lineTokens);
    EXPECT_EQ(ledger.bytesRead(), static_cast<int64_t>(text.size() + line.size()));
}

} // namespace
} // namespace tidepool
