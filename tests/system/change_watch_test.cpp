// Which changes the watch reports: transcripts anywhere in the tree, folders made or removed,
// the watched file replaced; not other files, hidden ones, or files beside the watched one.
#include "support/temp_tree.h"
#include "system/change_watch.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tidepool {
namespace {

namespace fs = std::filesystem;

// inotify queues an event within the call that makes the change, so changed() right after it
// sees it; no waiting is needed either way.
TEST(ChangeWatch, ReportsWhatARefreshWouldRead) {
    struct Case {
        const char* change;
        std::function<void(const test::TempTree&)> act;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"a line appended",
         [](const test::TempTree& t) {
             std::ofstream(t.path("home/projects/p/s.jsonl"), std::ios::app) << "{}\n";
         },
         true},
        {"a new transcript",
         [](const test::TempTree& t) { t.write("home/projects/p/n.jsonl", ""); }, true},
        {"a transcript renamed over another",
         [](const test::TempTree& t) {
             fs::rename(t.path("home/projects/p/s.jsonl"), t.path("home/projects/q/deep/d.jsonl"));
         },
         true},
        {"a transcript deleted",
         [](const test::TempTree& t) { fs::remove(t.path("home/projects/q/deep/d.jsonl")); }, true},
        {"a transcript touched",
         [](const test::TempTree& t) {
             t.setModified("home/projects/p/s.jsonl", Instant(std::chrono::seconds(1)));
         },
         true},
        {"a new folder", [](const test::TempTree& t) { t.makeFolder("home/projects/r"); }, true},
        {"a folder removed",
         [](const test::TempTree& t) { fs::remove_all(t.path("home/projects/q")); }, true},
        {"the cache replaced",
         [](const test::TempTree& t) {
             t.write("home/cache.json.tmp", "{}");
             fs::rename(t.path("home/cache.json.tmp"), t.path("home/cache.json"));
         },
         true},
        {"the cache written", [](const test::TempTree& t) { t.write("home/cache.json", "{}"); },
         true},
        {"another file in the tree",
         [](const test::TempTree& t) { t.write("home/projects/p/notes.txt", "x"); }, false},
        {"a hidden transcript",
         [](const test::TempTree& t) { t.write("home/projects/p/.s.jsonl", "x"); }, false},
        {"another file beside the cache",
         [](const test::TempTree& t) { t.write("home/other.json", "{}"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        test::TempTree tree;
        tree.write("home/projects/p/s.jsonl", "{}\n");
        tree.write("home/projects/q/deep/d.jsonl", "{}\n");
        tree.write("home/cache.json", "{}");
        ChangeWatch watch;
        ASSERT_GE(watch.descriptor(), 0);
        watch.watchTree(tree.path("home/projects"), "jsonl");
        watch.watchFile(tree.path("home/cache.json"));
        EXPECT_FALSE(watch.changed());
        c.act(tree);
        EXPECT_EQ(watch.changed(), c.reported);
        EXPECT_FALSE(watch.changed()) << "reported once";
        EXPECT_TRUE(watch.complete());
    }
}

// Folders that appear later are watched too: the tree's root itself, folders several levels deep
// made at once, a folder moved in; a hidden folder is not.
TEST(ChangeWatch, WatchesFoldersAsTheyAppear) {
    test::TempTree tree;
    ChangeWatch watch;
    watch.watchTree(tree.path("home/.claude/projects"), "jsonl");
    EXPECT_FALSE(watch.changed());

    tree.makeFolder("home/.claude");
    EXPECT_FALSE(watch.changed()) << "the root is not there yet";
    tree.makeFolder("home/.claude/projects/a/b/c");
    EXPECT_TRUE(watch.changed());
    tree.write("home/.claude/projects/a/b/c/s.jsonl", "{}\n");
    EXPECT_TRUE(watch.changed());
    tree.write("home/.claude/other.jsonl", "{}\n");
    EXPECT_FALSE(watch.changed()) << "outside the tree";

    tree.write("home/elsewhere/m/s.jsonl", "{}\n");
    fs::rename(tree.path("home/elsewhere/m"), tree.path("home/.claude/projects/m"));
    EXPECT_TRUE(watch.changed());
    tree.write("home/.claude/projects/m/t.jsonl", "{}\n");
    EXPECT_TRUE(watch.changed());

    tree.makeFolder("home/.claude/projects/.hidden");
    EXPECT_FALSE(watch.changed());
    tree.write("home/.claude/projects/.hidden/s.jsonl", "{}\n");
    EXPECT_FALSE(watch.changed());

    // The root removed and made again.
    fs::remove_all(tree.path("home/.claude/projects"));
    EXPECT_TRUE(watch.changed());
    tree.write("home/.claude/projects/z/s.jsonl", "{}\n");
    EXPECT_TRUE(watch.changed());
    tree.write("home/.claude/projects/z/t.jsonl", "{}\n");
    EXPECT_TRUE(watch.changed());
    EXPECT_TRUE(watch.complete());
}

// A change right after a refresh waits for the gap to pass; one after a quiet spell runs at once.
TEST(RefreshDueAt, OneRefreshPerGapAtMost) {
    using std::chrono::milliseconds;
    const std::chrono::steady_clock::time_point last{std::chrono::hours(1)};
    const struct {
        milliseconds changeAfterLast;
        milliseconds dueAfterLast;
    } cases[] = {
        {milliseconds(0), milliseconds(1000)},    {milliseconds(10), milliseconds(1000)},
        {milliseconds(999), milliseconds(1000)},  {milliseconds(1000), milliseconds(1000)},
        {milliseconds(1001), milliseconds(1001)}, {milliseconds(60000), milliseconds(60000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refreshDueAt(last, last + c.changeAfterLast, std::chrono::seconds(1)),
                  last + c.dueAfterLast)
            << c.changeAfterLast.count();
    }
}

} // namespace
} // namespace tidepool
