// What the usage watch tells apart: a machine's transcripts, the caches, and tidepool.conf or a
// folder it lists appearing, which may change the roots.
#include "support/temp_tree.h"
#include "usage/usage_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <set>
#include <string>
#include <vector>

namespace tidepool {
namespace {

namespace fs = std::filesystem;

using Words = std::set<std::string>;

// "projects N" for each root whose transcripts changed, "caches" and "config", as one read of the
// events gives them.
Words reportedOnce(UsageWatch& watch) {
    const UsageChanges changes = watch.changes();
    Words words;
    for (size_t root = 0; root < changes.projects.size(); ++root) {
        if (changes.projects[root].any()) {
            words.insert("projects " + std::to_string(root));
        }
    }
    if (changes.caches) {
        words.insert("caches");
    }
    if (changes.config) {
        words.insert("config");
    }
    EXPECT_EQ(changes.usage(), !words.empty() && words != Words{"config"});
    return words;
}

// What the watch reports until it has reported all of `expected`, for 5 s at most; with nothing
// expected, what waits now. Another machine's folder is watched on a thread of its own, so its
// events come a moment after those of this machine's.
Words reported(UsageWatch& watch, const Words& expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Words words = reportedOnce(watch);
    while (!std::includes(words.begin(), words.end(), expected.begin(), expected.end()) &&
           std::chrono::steady_clock::now() < until) {
        pollfd ready{watch.descriptor(), POLLIN, 0};
        poll(&ready, 1, 100);
        words.merge(reportedOnce(watch));
    }
    return words;
}

TEST(UsageWatch, TellsTranscriptsCachesAndConfigurationApart) {
    test::TempTree tree;
    tree.write("here/projects/p/s.jsonl", "{}\n");
    tree.write("there/projects/p/s.jsonl", "{}\n");
    UsageWatch watch;
    ASSERT_GE(watch.descriptor(), 0);
    const std::vector<UsageRoot> roots = {
        {tree.path("here/projects"), tree.path("here/cache.json"), "here", tree.path("here")},
        {tree.path("there/projects"), tree.path("there/cache.json"), "there", tree.path("there")}};
    watch.watch({roots, tree.path("config/tidepool.conf"), {tree.path("later")}, {false, true}});
    EXPECT_EQ(reported(watch, {}), Words{});

    // Moved in whole, so that its thread sees one event and not a write and a close apart.
    ASSERT_EQ(std::rename(tree.write("s.jsonl", "{}\n{}\n").c_str(),
                          tree.path("there/projects/p/s.jsonl").c_str()),
              0);
    EXPECT_EQ(reported(watch, {"projects 1"}), Words{"projects 1"});
    tree.write("here/cache.json", "{}");
    EXPECT_EQ(reported(watch, {"caches"}), Words{"caches"});
    tree.write("config/tidepool.conf", "[machines]\n");
    EXPECT_EQ(reported(watch, {"config"}), Words{"config"});
    tree.makeFolder("later");
    EXPECT_EQ(reported(watch, {"config"}), Words{"config"}) << "a listed folder appeared";

    // A new list, the configured folder's among them.
    watch.watch({{{tree.path("later/projects"), tree.path("later/cache.json"), "later",
                   tree.path("later")}},
                 tree.path("config/tidepool.conf"),
                 {},
                 {}});
    tree.write("here/projects/p/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, {}), Words{});
    tree.write("later/projects/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, {"projects 0", "config"}), (Words{"projects 0", "config"}))
        << "the root appeared";
    tree.write("later/projects/s.jsonl", "{}\n{}\n");
    EXPECT_EQ(reported(watch, {"projects 0"}), Words{"projects 0"});
    EXPECT_TRUE(watch.complete());
}

// Which machine folders count depends on where their projects/ folders lead: one that is a link to
// another's counts once. So a root that appears, goes or is replaced asks for the roots again.
TEST(UsageWatch, ARootThatComesGoesOrIsReplacedMayChangeTheRoots) {
    test::TempTree tree;
    tree.write("here/projects/p/s.jsonl", "{}\n");
    tree.makeFolder("there");
    UsageWatch watch;
    ASSERT_GE(watch.descriptor(), 0);
    watch.watch(
        {{{tree.path("here/projects"), tree.path("here/cache.json"), "here", tree.path("here")},
          {tree.path("there/projects"), tree.path("there/cache.json"), "there",
           tree.path("there")}},
         "",
         {},
         {}});
    const struct {
        const char* what;
        std::function<void()> change;
        Words seen;
    } steps[] = {
        {"a root made as a link to another",
         [&] {
             fs::create_directory_symlink(tree.path("here/projects"), tree.path("there/projects"));
         },
         {"projects 1", "config"}},
        {"a transcript written in it",
         [&] { tree.write("here/projects/p/s.jsonl", "{}\n{}\n"); },
         {"projects 0", "projects 1"}},
        {"its mode changed: the same folder still",
         [&] { fs::permissions(tree.path("here/projects"), fs::perms(0755)); },
         {"projects 0", "projects 1"}},
        {"the link replaced by a folder of its own",
         [&] {
             fs::remove(tree.path("there/projects"));
             tree.makeFolder("there/projects");
         },
         {"projects 1", "config"}},
        {"the root the link led to replaced by another folder",
         [&] {
             fs::rename(tree.path("here/projects"), tree.path("here/old"));
             tree.makeFolder("here/projects");
         },
         {"projects 0", "config"}},
        {"a root gone",
         [&] { fs::remove_all(tree.path("here/projects")); },
         {"projects 0", "config"}},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(reported(watch, step.seen), step.seen) << step.what;
    }
}

// A listed folder whose projects/ leads to a tree read already does not count, and nothing of it
// is read; whatever becomes of its projects/ asks for the roots again.
TEST(UsageWatch, AListedFoldersProjectsIsWatchedWhileItDoesNotCount) {
    test::TempTree tree;
    tree.write("here/projects/p/s.jsonl", "{}\n");
    tree.makeFolder("mirror");
    fs::create_directory_symlink(tree.path("here/projects"), tree.path("mirror/projects"));
    UsageWatch watch;
    ASSERT_GE(watch.descriptor(), 0);
    watch.watch(
        {{{tree.path("here/projects"), tree.path("here/cache.json"), "here", tree.path("here")}},
         "",
         {tree.path("mirror")},
         {}});
    fs::remove(tree.path("mirror/projects"));
    EXPECT_EQ(reported(watch, {"config"}), Words{"config"}) << "the link removed";
    tree.makeFolder("mirror/projects");
    EXPECT_EQ(reported(watch, {"config"}), Words{"config"}) << "a folder of its own made";
    tree.write("mirror/cache.json", "{}");
    EXPECT_EQ(reported(watch, {}), Words{}) << "nothing else of it is watched";
}

} // namespace
} // namespace tidepool
