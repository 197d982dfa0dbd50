// The kept ledger: a run that starts from it answers as a run from nothing at the same instant,
// whatever changed between the runs, whatever is wrong with the kept file, and whoever writes it
// meanwhile.
#include "support/changing_tree.h"
#include "support/fresh_window.h"
#include "support/ledger_state.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "usage/history_json.h"
#include "usage/history_scan.h"
#include "usage/kept_ledger.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tidepool {
namespace {

namespace fs = std::filesystem;

using test::assistantLine;
using test::secondsBefore;
using test::TempTree;

constexpr double HOUR = 3600;
constexpr int64_t SNAPSHOT_HOURS = 168;

std::vector<UsageRoot> rootsOf(const std::vector<std::string>& folders) {
    std::vector<UsageRoot> roots;
    for (const std::string& folder : folders) {
        roots.push_back({folder, folder + "/../no-rate-limits.json", "", ""});
    }
    return roots;
}

// Everything a history run prints but its clock: the days, the 5-hour windows, the projects,
// every session, the files and bytes read and the snapshot made from the same read.
// Every session unless `sessions` says how many of the largest.
std::string answerOf(const HistoryRange& range, const std::vector<UsageRoot>& roots,
                     const HistoryScan& scan, size_t sessions = 100000) {
    const UsagePlan plan = planUsage(UsageSources{roots, false}, range.now());
    UsageData usage = usageFrom(plan, scan.spans);
    usage.updatedAt = range.now();
    return historyJson(range, scan, usage, sessions);
}

std::string coldAnswer(const HistoryRange& range, const std::vector<UsageRoot>& roots,
                       size_t sessions = 100000) {
    const UsagePlan plan = planUsage(UsageSources{roots, false}, range.now());
    return answerOf(range, roots, scanHistoryOfRoots(roots, range, plan.spans()), sessions);
}

// With `namedSessions`, the run names the models of that many of the largest sessions only.
HistoryScan keptScan(const HistoryRange& range, const std::vector<UsageRoot>& roots,
                     const std::string& cacheFolder, size_t namedSessions = SIZE_MAX) {
    const UsagePlan plan = planUsage(UsageSources{roots, false}, range.now());
    return scanHistoryKept(roots, range, plan.spans(), cacheFolder, {}, {}, namedSessions);
}

std::string keptAnswer(const HistoryRange& range, const std::vector<UsageRoot>& roots,
                       const std::string& cacheFolder) {
    return answerOf(range, roots, keptScan(range, roots, cacheFolder));
}

// The snapshot's two windows as a run from the kept file counts them, against the plain scanner,
// which shares no code with the ledgers: a run from nothing shares their reader and tally.
void expectWindowsAsPlainScan(const HistoryScan& scan, const test::ChangingTree& tree) {
    const int64_t hours[] = {5, SNAPSHOT_HOURS};
    for (size_t span = 0; span < 2; ++span) {
        SCOPED_TRACE(hours[span]);
        EXPECT_EQ(test::plainFormOf(scan.spans.at(span).toWindowData()),
                  test::plainWindow(tree.projects(), hours[span], tree.now()));
    }
}

int64_t weekMessages(const HistoryRange& range, const std::vector<UsageRoot>& roots) {
    const UsagePlan plan = planUsage(UsageSources{roots, false}, range.now());
    return scanHistoryOfRoots(roots, range, plan.spans()).spans.at(1).toWindowData().messages;
}

std::string fileText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, got);
        }
        std::fclose(file);
    }
    return text;
}

void writeText(const std::string& path, std::string_view text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
}

// Random changes of the ledger's property test between runs that each start from the kept file,
// against a run from nothing at the same instant: a week (the snapshot's file) and thirty days.
TEST(KeptLedger, AfterAnyChangesAnswersAsAColdRunAtTheSameInstant) {
    int keptRunsWithMessages = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        test::ChangingTree tree(test::instantAt("2026-06-01T12:00:00Z"), [&random](uint32_t count) {
            return std::uniform_int_distribution<uint32_t>(0, count - 1)(random);
        });
        const TempTree cache;
        const std::vector<UsageRoot> roots = rootsOf({tree.projects()});
        std::string changes;
        for (int step = 0; step < 40; ++step) {
            changes += "\n  " + tree.change();
            SCOPED_TRACE("seed " + std::to_string(seed) + ", changes:" + changes);
            for (const int days : {7, 30}) {
                SCOPED_TRACE(days);
                const HistoryRange range(tree.now(), days);
                const std::string cold = coldAnswer(range, roots);
                const HistoryScan kept = keptScan(range, roots, cache.root());
                ASSERT_EQ(answerOf(range, roots, kept), cold);
                expectWindowsAsPlainScan(kept, tree);
                ASSERT_FALSE(HasFailure());
                // The file written by that run serves the next one too.
                ASSERT_EQ(keptAnswer(range, roots, cache.root()), cold);
                // A history of the few largest sessions names the models of those alone.
                ASSERT_EQ(answerOf(range, roots, keptScan(range, roots, cache.root(), 2), 2),
                          coldAnswer(range, roots, 2));
                keptRunsWithMessages += weekMessages(range, roots) > 0;
            }
        }
        EXPECT_TRUE(fs::exists(keptLedgerPathIn(cache.root(), SNAPSHOT_HOURS)));
    }
    EXPECT_GT(keptRunsWithMessages, 0);
}

// The thirty days' ledger keeps two days more than the range: a file last modified within them
// but before the range's first day is not opened by a run from nothing, whatever its lines say,
// and counts for nothing from the kept ledger either.
TEST(KeptLedger, AFileModifiedBeforeTheRangeCountsAsInAColdRun) {
    const Instant now = test::instantAt("2026-06-01T12:00:00Z");
    TempTree tree;
    tree.write("projects/a/recent.jsonl", assistantLine(secondsBefore(now, 3 * HOUR)) + "\n");
    tree.write("projects/a/touched.jsonl", assistantLine(secondsBefore(now, 4 * HOUR)) + "\n");
    tree.setModified("projects/a/touched.jsonl", secondsBefore(now, 31 * 24 * HOUR));
    const std::vector<UsageRoot> roots = rootsOf({tree.path("projects")});
    const HistoryRange range(now, 30);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(keptAnswer(range, roots, tree.path("cache")), coldAnswer(range, roots));
    }
}

// The largest sessions of two machines' folders, each folder's models named for its own largest:
// equal tokens are ordered by the file's path, within a folder (the two largest sessions are the
// first folder's, the second tied with its third) and across the two, and one path is in both.
TEST(KeptLedger, TheLargestSessionsOfSeveralFoldersHaveTheirModels) {
    const Instant now = test::instantAt("2026-06-01T12:00:00Z");
    TempTree tree;
    const auto line = [&](double hours, std::string_view model, std::string_view input) {
        return assistantLine(secondsBefore(now, hours * HOUR), model, input, "0", "0") + "\n";
    };
    tree.write("one/projects/a/big.jsonl", line(2, "claude-opus-4-6", "900"));
    tree.write("one/projects/b/even.jsonl", line(3, "claude-opus-4-6", "400"));
    tree.write("one/projects/a/same.jsonl", line(4, "claude-sonnet-4-5", "400"));
    tree.write("two/projects/a/same.jsonl", line(5, "claude-haiku-4-5", "300"));
    tree.write("two/projects/c/mixed.jsonl",
               line(6, "claude-opus-4-6", "200") + line(7, "claude-haiku-4-5", "200"));
    tree.write("two/projects/c/least.jsonl", line(8, "claude-sonnet-4-5", "1"));
    const std::vector<UsageRoot> roots =
        rootsOf({tree.path("one/projects"), tree.path("two/projects")});
    const HistoryRange range(now, 7);
    for (const size_t sessions :
         {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{9}}) {
        SCOPED_TRACE(sessions);
        const std::string cold = coldAnswer(range, roots, sessions);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            EXPECT_EQ(answerOf(range, roots, keptScan(range, roots, tree.path("cache"), sessions),
                               sessions),
                      cold);
        }
    }
}

// Records as the kept file holds them: every value a record can take comes back as it went, in
// files of many records and of few, narrow (tokens within 64 bits) and wide.
TEST(KeptLedgerFormat, RecordsComeBackAsTheyWent) {
    const int64_t limits[] = {0, 1, -1, 127, 128, -129, INT64_MAX, INT64_MIN};
    LedgerState state{SNAPSHOT_HOURS, test::instantAt("2026-06-01T12:00:00Z"), {"a", "b"}, {}};
    std::vector<CountedRecord> many;
    for (int i = 0; i < 400; ++i) {
        const int64_t tokens = limits[i % 8] / (1 + i / 8);
        // Steps forward and back, some of them as far as an instant goes.
        const int64_t at = i % 50 == 7 ? INT64_MIN / 3 : i % 50 == 8 ? INT64_MAX / 3 : i * 7919;
        many.push_back(
            CountedRecord{TokenSum{tokens}, Instant{std::chrono::microseconds(at)},
                          i % 3 == 2 ? CountedRecord::NO_MODEL : static_cast<uint32_t>(i % 3)});
    }
    std::vector<CountedRecord> wide = many;
    wide[5].tokens = TokenSum{INT64_MAX} * 4;
    const std::vector<std::vector<CountedRecord>> lists = {many, {many[7]}, {}, wide};
    for (size_t i = 0; i < lists.size(); ++i) {
        LedgerFile counted;
        counted.read = FileStamp{1, i + 1, 4096, state.now, state.now};
        counted.wholeLines = 4096;
        counted.counts = true;
        counted.records = lists[i];
        counted.tail = lists[(i + 1) % lists.size()];
        state.files.push_back({1, i + 1, counted});
    }
    const std::string folder = "/projects";
    FolderLedgers ledgers;
    ASSERT_TRUE(
        ledgers.try_emplace(folder, SNAPSHOT_HOURS).first->second.restore(LedgerState(state)));
    const std::optional<FolderLedgers> back = ledgersFromBytes(
        keptLedgerBytes(ledgers, {folder}, SNAPSHOT_HOURS), {folder}, SNAPSHOT_HOURS);
    ASSERT_TRUE(back.has_value());
    const LedgerState read = test::ledgerStateOf(back->at(folder));
    ASSERT_EQ(read.files.size(), state.files.size());
    const auto same = [](const std::vector<CountedRecord>& a, const std::vector<CountedRecord>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.tokens == y.tokens && x.at == y.at && x.model == y.model;
        });
    };
    for (const LedgerState::File& file : read.files) {
        SCOPED_TRACE(file.inode);
        const LedgerState::File& sent = state.files.at(file.inode - 1);
        EXPECT_TRUE(same(file.counted.records, sent.counted.records));
        EXPECT_TRUE(same(file.counted.tail, sent.counted.tail));
    }
}

// A kept file cut short anywhere, or with a number that never ends, resealed so that only the
// reading of its records can tell: each is refused, however near its end the fault lies.
TEST(KeptLedgerFormat, ACutOrEndlessRecordIsRefusedWhereverItLies) {
    LedgerState state{SNAPSHOT_HOURS, test::instantAt("2026-06-01T12:00:00Z"), {"a"}, {}};
    LedgerFile counted;
    counted.read = FileStamp{1, 1, 100, state.now, state.now};
    counted.counts = true;
    for (int i = 0; i < 60; ++i) {
        counted.records.push_back(CountedRecord{TokenSum{1000 + i}, plusSeconds(state.now, -i), 0});
    }
    state.files.push_back({1, 1, counted});
    FolderLedgers ledgers;
    ASSERT_TRUE(ledgers.try_emplace("/p", SNAPSHOT_HOURS).first->second.restore(std::move(state)));
    const std::string whole = keptLedgerBytes(ledgers, {"/p"}, SNAPSHOT_HOURS);
    const auto resealed = [](std::string bytes) {
        const uint64_t length = bytes.size() - KEPT_LEDGER_HEADER_BYTES;
        std::memcpy(bytes.data() + 16, &length, sizeof length);
        const uint64_t checksum =
            keptLedgerChecksum(std::string_view(bytes).substr(KEPT_LEDGER_HEADER_BYTES));
        std::memcpy(bytes.data() + 24, &checksum, sizeof checksum);
        return bytes;
    };
    ASSERT_TRUE(ledgersFromBytes(resealed(whole), {"/p"}, SNAPSHOT_HOURS).has_value());
    // The records and the empty tail after them end the file: its last 200 bytes are records.
    for (size_t cut = 1; cut <= 200; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(
            ledgersFromBytes(resealed(whole.substr(0, whole.size() - cut)), {"/p"}, SNAPSHOT_HOURS)
                .has_value());
        std::string endless = whole;
        std::memset(endless.data() + endless.size() - cut - 9, 0xff, 11);
        if (cut > 2) {
            EXPECT_FALSE(ledgersFromBytes(resealed(endless), {"/p"}, SNAPSHOT_HOURS).has_value());
        }
    }
}

// A tree of two files and a kept file whose figures lie: taken, it gives 1,000 tokens more than
// the transcripts hold, since a file that did not change is not read again. Each doubt must make
// the run ignore it and answer from the transcripts.
class KeptLedgerDoubts : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write(
            "claude/projects/alpha/one.jsonl",
            assistantLine(secondsBefore(now, 2 * HOUR), "claude-opus-4-6", "777001", "0", "0") +
                "\n");
        tree.write("claude/projects/beta/two.jsonl",
                   assistantLine(secondsBefore(now, 30 * HOUR)) + "\n");
        tree.makeFolder("cache");
        cold = coldAnswer(range, roots);
        ASSERT_EQ(keptAnswer(range, roots, cacheFolder), cold);
        kept = keptLedgerPathIn(cacheFolder, SNAPSHOT_HOURS);
        // The same ledger, but for the one record of 777,001 tokens.
        std::optional<FolderLedgers> read = loadKeptLedgers(kept, {projects}, SNAPSHOT_HOURS);
        ASSERT_TRUE(read.has_value());
        LedgerState state = test::ledgerStateOf(read->at(projects));
        int lies = 0;
        for (LedgerState::File& file : state.files) {
            for (CountedRecord& record : file.counted.records) {
                if (record.tokens == 777001) {
                    record.tokens += 1000;
                    ++lies;
                }
            }
        }
        ASSERT_EQ(lies, 1);
        FolderLedgers liar;
        ASSERT_TRUE(
            liar.try_emplace(projects, SNAPSHOT_HOURS).first->second.restore(std::move(state)));
        const std::string bytes = keptLedgerBytes(liar, {projects}, SNAPSHOT_HOURS);
        lying = bytes;
        writeText(kept, lying);
    }

    static void reseal(std::string& bytes) {
        const uint64_t checksum =
            keptLedgerChecksum(std::string_view(bytes).substr(KEPT_LEDGER_HEADER_BYTES));
        std::memcpy(bytes.data() + KEPT_LEDGER_HEADER_BYTES - sizeof checksum, &checksum,
                    sizeof checksum);
    }

    const Instant now = test::instantAt("2026-06-01T12:00:00Z");
    const HistoryRange range{now, 7};
    TempTree tree;
    const std::string projects = tree.path("claude/projects");
    const std::vector<UsageRoot> roots = rootsOf({projects});
    const std::string cacheFolder = tree.path("cache");
    const std::string keptFolder = tree.path("cache/tidepool");
    std::string cold;
    std::string kept;
    std::string lying;
};

TEST_F(KeptLedgerDoubts, AValidKeptFileIsTakenAsItStands) {
    // The lie shows: what the kept file says of an unchanged file is not read again.
    EXPECT_NE(keptAnswer(range, roots, cacheFolder), cold);
    EXPECT_NE(keptAnswer(range, roots, cacheFolder).find("778001"), std::string::npos);
}

TEST_F(KeptLedgerDoubts, EachDoubtRebuildsWithTheColdAnswer) {
    struct Doubt {
        const char* name;
        std::function<void()> make;
        // Roots and instant of the run, when they are what differs.
        std::vector<UsageRoot> roots;
        std::optional<Instant> at;
    };
    const auto edited = [this](const std::function<void(std::string&)>& edit) {
        return [this, edit] {
            std::string bytes = lying;
            edit(bytes);
            writeText(kept, bytes);
        };
    };
    tree.makeFolder("other/projects");
    std::error_code error;
    fs::create_directory_symlink(projects, tree.path("elsewhere"), error);
    ASSERT_FALSE(error);
    const std::vector<Doubt> doubts = {
        {"another format version", edited([](std::string& bytes) { ++bytes[8]; }), roots, {}},
        {"a wrong checksum", edited([](std::string& bytes) { bytes[24] ^= 1; }), roots, {}},
        {"a payload changed under its checksum",
         edited([](std::string& bytes) { bytes[bytes.size() / 2] ^= 1; }),
         roots,
         {}},
        {"not this format", edited([](std::string& bytes) { bytes[0] = 'T'; }), roots, {}},
        {"truncated", edited([](std::string& bytes) { bytes.pop_back(); }), roots, {}},
        {"cut within its header", edited([](std::string& bytes) { bytes.resize(20); }), roots, {}},
        {"longer than its header says",
         edited([](std::string& bytes) {
             bytes.push_back('\0');
             reseal(bytes);
         }),
         roots,
         {}},
        {"larger than the bound",
         [this] { ASSERT_EQ(truncate(kept.c_str(), KEPT_LEDGER_LIMIT + 1), 0); },
         roots,
         {}},
        {"readable by others", [this] { ASSERT_EQ(chmod(kept.c_str(), 0644), 0); }, roots, {}},
        {"in a folder others may write to",
         [this] { ASSERT_EQ(chmod(keptFolder.c_str(), 0777), 0); },
         roots,
         {}},
        {"a symbolic link to a kept file",
         [this] {
             writeText(tree.path("copy.bin"), lying);
             ASSERT_EQ(chmod(tree.path("copy.bin").c_str(), 0600), 0);
             ASSERT_EQ(unlink(kept.c_str()), 0);
             ASSERT_EQ(symlink(tree.path("copy.bin").c_str(), kept.c_str()), 0);
         },
         roots,
         {}},
        {"another set of folders", [] {}, rootsOf({projects, tree.path("other/projects")}), {}},
        {"the same files through another folder (another Claude folder)",
         [] {},
         rootsOf({tree.path("elsewhere")}),
         {}},
        {"a clock set back", [] {}, roots, plusSeconds(now, -HOUR)},
    };
    for (const Doubt& doubt : doubts) {
        SCOPED_TRACE(doubt.name);
        writeText(kept, lying);
        ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
        ASSERT_EQ(chmod(keptFolder.c_str(), 0700), 0);
        doubt.make();
        const HistoryRange at(doubt.at.value_or(now), 7);
        EXPECT_EQ(keptAnswer(at, doubt.roots, cacheFolder), coldAnswer(at, doubt.roots));
        unlink(kept.c_str());
    }
}

TEST_F(KeptLedgerDoubts, AnotherUsersFileIsNotTaken) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving the file to another user needs root; the owner rule's table is "
                        "in system_tests (PrivateFile)";
    }
    ASSERT_EQ(chown(kept.c_str(), 65534, 65534), 0);
    EXPECT_EQ(keptAnswer(range, roots, cacheFolder), cold);
}

TEST_F(KeptLedgerDoubts, AWriterThatDiedLeavesNothingTaken) {
    // What a writer killed before its rename leaves: its temporary file, half written.
    ASSERT_EQ(unlink(kept.c_str()), 0);
    const std::string leftover =
        cacheFolder + "/tidepool/.ledger-168h.bin.0f0f0f0f-0f0f-4f0f-8f0f-0f0f0f0f0f0f.tmp";
    writeText(leftover, lying.substr(0, lying.size() / 2));
    EXPECT_EQ(keptAnswer(range, roots, cacheFolder), cold);
    // The run kept its own ledger, and left the young leftover to whoever may still write it.
    EXPECT_TRUE(loadKeptLedgers(kept, {projects}, SNAPSHOT_HOURS).has_value());
    EXPECT_TRUE(fs::exists(leftover));
}

// Two writers replace the kept file at once, one with the ledger of an earlier tree, one with
// the current; readers between them find one of the two whole, never a mix, and every run that
// starts from what it found answers as a run from nothing.
TEST(KeptLedger, TwoWritersAtOnceLeaveReadersNoTornFileAndNoWrongAnswer) {
    const Instant now = test::instantAt("2026-06-01T12:00:00Z");
    TempTree tree;
    const std::string projects = tree.path("projects");
    for (int i = 0; i < 40; ++i) {
        std::string lines;
        for (int line = 0; line < 50; ++line) {
            lines += assistantLine(secondsBefore(now, (i * 50 + line) * 60.0)) + "\n";
        }
        tree.write("projects/p" + std::to_string(i % 4) + "/s" + std::to_string(i) + ".jsonl",
                   lines);
    }
    const std::vector<std::string> folders{projects};
    const std::string path = keptLedgerPathIn(tree.path("cache"), SNAPSHOT_HOURS);

    FolderLedgers earlier;
    earlier.try_emplace(projects, SNAPSHOT_HOURS).first->second.update(projects, now);
    tree.write("projects/p0/s0.jsonl",
               fileText(tree.path("projects/p0/s0.jsonl")) +
                   assistantLine(secondsBefore(now, 1), "claude-sonnet-4-6") + "\n");
    tree.write("projects/p1/new.jsonl", assistantLine(secondsBefore(now, 2)) + "\n");
    FolderLedgers current;
    current.try_emplace(projects, SNAPSHOT_HOURS).first->second.update(projects, now);
    const std::string earlierBytes = keptLedgerBytes(earlier, folders, SNAPSHOT_HOURS);
    const std::string currentBytes = keptLedgerBytes(current, folders, SNAPSHOT_HOURS);
    ASSERT_NE(earlierBytes, currentBytes);

    WindowTally cold;
    current.at(projects).tallyInto(cold, plusSeconds(now, -SNAPSHOT_HOURS * HOUR), Instant::max());
    const WindowData expected = cold.toWindowData();
    ASSERT_GT(expected.messages, 2000);

    constexpr int ROUNDS = 60;
    std::atomic<int> writersLeft{2};
    std::atomic<int> torn{0};
    std::atomic<int> wrong{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (const FolderLedgers* ledgers : {&earlier, &current}) {
        threads.emplace_back([&, ledgers] {
            for (int round = 0; round < ROUNDS; ++round) {
                storeKeptLedgers(path, *ledgers, folders, SNAPSHOT_HOURS);
            }
            --writersLeft;
        });
    }
    for (int reader = 0; reader < 2; ++reader) {
        threads.emplace_back([&] {
            do {
                const std::string bytes = fileText(path);
                if (!bytes.empty() && bytes != earlierBytes && bytes != currentBytes) {
                    ++torn;
                }
                std::optional<FolderLedgers> kept = loadKeptLedgers(path, folders, SNAPSHOT_HOURS);
                if (!kept) {
                    continue;
                }
                ++taken;
                TranscriptLedger& ledger = kept->at(projects);
                ledger.update(projects, now);
                const WindowData got = ledger.tally(SNAPSHOT_HOURS);
                if (got.tokens != expected.tokens || got.messages != expected.messages) {
                    ++wrong;
                }
            } while (writersLeft > 0);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(taken, 0);
    const std::string last = fileText(path);
    EXPECT_TRUE(last == earlierBytes || last == currentBytes);
    // No writer's temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tree.path("cache/tidepool"))) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

} // namespace
} // namespace tidepool
