// What the tree watch reports: the transcripts and folders that changed anywhere in each tree,
// the watched files replaced; not other files or hidden ones; and folders watched as they appear,
// become readable or come back.
#include "support/temp_tree.h"
#include "support/unprivileged_user.h"
#include "system/tree_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tidepool {
namespace {

namespace fs = std::filesystem;

// What changes() reported, as words a table can hold: "file R", "folder R" and "walk" for each
// tree (R relative to the temporary folder, the tree's number before it when there are several)
// and "file N" for each single file changed.
std::vector<std::string> reported(TreeWatch& watch, const test::TempTree& tree) {
    const WatchChanges changes = watch.changes();
    const auto relative = [&](const std::string& path) {
        return path.starts_with(tree.root() + "/") ? path.substr(tree.root().size() + 1) : path;
    };
    std::vector<std::string> words;
    for (size_t root = 0; root < changes.trees.size(); ++root) {
        const std::string prefix =
            changes.trees.size() > 1 ? std::to_string(root) + ": " : std::string();
        const TreeChanges& seen = changes.trees[root];
        if (seen.walk) {
            words.push_back(prefix + "walk");
        }
        for (const std::string& file : seen.files) {
            words.push_back(prefix + "file " + relative(file));
        }
        for (const std::string& folder : seen.folders) {
            words.push_back(prefix + "folder " + relative(folder));
        }
    }
    for (size_t file = 0; file < changes.files.size(); ++file) {
        if (changes.files[file]) {
            words.push_back("file " + std::to_string(file));
        }
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    EXPECT_EQ(changes.any(), !words.empty());
    return words;
}

using Words = std::vector<std::string>;

// inotify queues an event within the call that makes the change, so changes() right after it
// sees it; no waiting is needed either way.
TEST(TreeWatch, ReportsWhatChangedWhereARefreshWouldRead) {
    struct Case {
        const char* change;
        std::function<void(const test::TempTree&)> act;
        Words reported;
    };
    const std::vector<Case> cases = {
        {"a line appended",
         [](const test::TempTree& t) {
             std::ofstream(t.path("home/projects/p/s.jsonl"), std::ios::app) << "{}\n";
         },
         {"file home/projects/p/s.jsonl"}},
        {"a new transcript",
         [](const test::TempTree& t) { t.write("home/projects/p/n.jsonl", ""); },
         {"file home/projects/p/n.jsonl"}},
        {"a transcript renamed over another",
         [](const test::TempTree& t) {
             fs::rename(t.path("home/projects/p/s.jsonl"), t.path("home/projects/q/deep/d.jsonl"));
         },
         {"file home/projects/p/s.jsonl", "file home/projects/q/deep/d.jsonl"}},
        {"a transcript deleted",
         [](const test::TempTree& t) { fs::remove(t.path("home/projects/q/deep/d.jsonl")); },
         {"file home/projects/q/deep/d.jsonl"}},
        {"a transcript touched",
         [](const test::TempTree& t) {
             t.setModified("home/projects/p/s.jsonl", Instant(std::chrono::seconds(1)));
         },
         {"file home/projects/p/s.jsonl"}},
        {"a new folder",
         [](const test::TempTree& t) { t.makeFolder("home/projects/r"); },
         {"folder home/projects/r"}},
        {"a folder removed",
         [](const test::TempTree& t) { fs::remove_all(t.path("home/projects/q")); },
         {"file home/projects/q/deep/d.jsonl", "folder home/projects/q",
          "folder home/projects/q/deep"}},
        {"a folder moved within the tree",
         [](const test::TempTree& t) {
             fs::rename(t.path("home/projects/q"), t.path("home/projects/p/q"));
         },
         {"folder home/projects/p/q", "folder home/projects/q"}},
        {"a folder moved out",
         [](const test::TempTree& t) {
             fs::rename(t.path("home/projects/q"), t.path("home/elsewhere"));
         },
         {"folder home/projects/q"}},
        {"a folder's permissions changed",
         [](const test::TempTree& t) {
             fs::permissions(t.path("home/projects/q"), fs::perms::owner_all);
         },
         {"folder home/projects/q"}},
        {"the cache replaced",
         [](const test::TempTree& t) {
             t.write("home/cache.json.tmp", "{}");
             fs::rename(t.path("home/cache.json.tmp"), t.path("home/cache.json"));
         },
         {"file 0"}},
        {"the cache written",
         [](const test::TempTree& t) { t.write("home/cache.json", "{}"); },
         {"file 0"}},
        {"another file in the tree",
         [](const test::TempTree& t) { t.write("home/projects/p/notes.txt", "x"); },
         {}},
        {"a hidden transcript",
         [](const test::TempTree& t) { t.write("home/projects/p/.s.jsonl", "x"); },
         {}},
        {"a hidden folder",
         [](const test::TempTree& t) { t.makeFolder("home/projects/.h/x"); },
         {}},
        {"another file beside the cache",
         [](const test::TempTree& t) { t.write("home/other.json", "{}"); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        test::TempTree tree;
        tree.write("home/projects/p/s.jsonl", "{}\n");
        tree.write("home/projects/q/deep/d.jsonl", "{}\n");
        tree.write("home/cache.json", "{}");
        TreeWatch watch;
        ASSERT_GE(watch.descriptor(), 0);
        watch.watch({tree.path("home/projects")}, "jsonl", {tree.path("home/cache.json")});
        EXPECT_EQ(reported(watch, tree), Words{});
        c.act(tree);
        EXPECT_EQ(reported(watch, tree), c.reported);
        EXPECT_EQ(reported(watch, tree), Words{}) << "reported once";
        EXPECT_TRUE(watch.complete());
        EXPECT_TRUE(watch.complete(0));
    }
}

// Folders that appear later are watched too: the tree's root itself, folders several levels deep
// made at once, below the root and below a folder of the tree, a folder moved in; a hidden
// folder is not.
TEST(TreeWatch, WatchesFoldersAsTheyAppear) {
    test::TempTree tree;
    TreeWatch watch;
    watch.watch({tree.path("home/.claude/projects")}, "jsonl", {});
    EXPECT_EQ(reported(watch, tree), Words{});

    tree.makeFolder("home/.claude");
    EXPECT_EQ(reported(watch, tree), Words{}) << "the root is not there yet";
    tree.makeFolder("home/.claude/projects/a/b/c");
    EXPECT_EQ(reported(watch, tree), Words{"walk"});
    tree.write("home/.claude/projects/a/b/c/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"file home/.claude/projects/a/b/c/s.jsonl"});
    tree.write("home/.claude/other.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{}) << "outside the tree";

    // Two levels made before the watch sees the first.
    tree.makeFolder("home/.claude/projects/r/s");
    EXPECT_EQ(reported(watch, tree), Words{"folder home/.claude/projects/r"});
    tree.write("home/.claude/projects/r/s/n.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"file home/.claude/projects/r/s/n.jsonl"});
    tree.makeFolder("home/.claude/projects/a/b/c/d/e");
    EXPECT_EQ(reported(watch, tree), Words{"folder home/.claude/projects/a/b/c/d"});
    tree.write("home/.claude/projects/a/b/c/d/e/n.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"file home/.claude/projects/a/b/c/d/e/n.jsonl"});

    tree.write("home/elsewhere/m/s.jsonl", "{}\n");
    fs::rename(tree.path("home/elsewhere/m"), tree.path("home/.claude/projects/m"));
    EXPECT_EQ(reported(watch, tree), Words{"folder home/.claude/projects/m"});
    tree.write("home/.claude/projects/m/t.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"file home/.claude/projects/m/t.jsonl"});

    tree.makeFolder("home/.claude/projects/.hidden");
    tree.write("home/.claude/projects/.hidden/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{});

    // The root removed and made again.
    fs::remove_all(tree.path("home/.claude/projects"));
    EXPECT_TRUE(watch.changes().trees.at(0).walk);
    tree.write("home/.claude/projects/z/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"walk"});
    tree.write("home/.claude/projects/z/t.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"file home/.claude/projects/z/t.jsonl"});

    // The root moved away: what happens in it is no longer the tree's.
    fs::rename(tree.path("home/.claude/projects"), tree.path("home/moved"));
    EXPECT_EQ(reported(watch, tree), Words{"walk"});
    tree.write("home/moved/z/u.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{});
    tree.write("home/.claude/projects/v.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"walk"});
    EXPECT_TRUE(watch.complete());
}

// A root made a moment after its parent (`mkdir -p`): the parent's event has the watch look for
// the root and, not finding it yet, watch the parent, which hears nothing of a root made between
// the two. Made on another thread at moments spread over the time the watch takes to answer the
// parent's event, the root must be watched each time.
TEST(TreeWatch, ARootMadeJustAfterItsParentIsWatched) {
    test::TempTree tree;
    const std::string parent = tree.path("home/.claude");
    const std::string root = parent + "/projects";
    TreeWatch watch;
    ASSERT_GE(watch.descriptor(), 0);
    watch.watch({root}, "jsonl", {});
    int made[2];
    ASSERT_EQ(pipe(made), 0);
    int missed = 0;
    for (int round = 0; round < 1000; ++round) {
        std::thread maker([&] {
            mkdir(parent.c_str(), 0755);
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::nanoseconds(round % 300 * 100);
            while (std::chrono::steady_clock::now() < until) {
            }
            mkdir(root.c_str(), 0755);
            const char byte = 0;
            EXPECT_EQ(write(made[1], &byte, 1), 1);
        });
        for (bool done = false; !done;) {
            pollfd ready[] = {{watch.descriptor(), POLLIN, 0}, {made[0], POLLIN, 0}};
            poll(ready, 2, -1);
            watch.changes();
            done = ready[1].revents != 0;
        }
        char byte = 0;
        EXPECT_EQ(read(made[0], &byte, 1), 1);
        maker.join();
        watch.changes();
        tree.write("home/.claude/projects/s.jsonl", "{}\n");
        if (!watch.changes().trees.at(0).any()) {
            ++missed;
        }
        fs::remove_all(parent);
        watch.changes();
    }
    close(made[0]);
    close(made[1]);
    EXPECT_EQ(missed, 0) << "rounds in which a write in the root went unseen";
}

// A single file in the folder that a missing root is awaited from does not end the wait; a file
// whose folder is missing is watched for too.
TEST(TreeWatch, TheRootIsAwaitedBesideAWatchedFile) {
    test::TempTree tree;
    tree.write("home/.claude/cache.json", "{}");
    TreeWatch watch;
    watch.watch({tree.path("home/.claude/projects")}, "jsonl",
                {tree.path("home/.claude/cache.json"), tree.path("home/.config/tidepool/t.conf")});
    tree.write("home/.claude/cache.json", "{}");
    EXPECT_EQ(reported(watch, tree), Words{"file 0"});
    tree.makeFolder("home/.claude/projects");
    EXPECT_EQ(reported(watch, tree), Words{"walk"});
    tree.write("home/.claude/projects/p/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"folder home/.claude/projects/p"});
    tree.write("home/.config/tidepool/t.conf", "");
    EXPECT_EQ(reported(watch, tree), Words{"file 1"});
    tree.write("home/.config/tidepool/t.conf", "[machines]\n");
    EXPECT_EQ(reported(watch, tree), Words{"file 1"});
}

// Several trees: each one's changes are its own, each heals on its own, and a new list replaces
// the old one.
TEST(TreeWatch, EveryRootOfSeveralIsWatched) {
    test::TempTree tree;
    tree.write("a/projects/p/s.jsonl", "{}\n");
    tree.write("b/projects/p/s.jsonl", "{}\n");
    TreeWatch watch;
    watch.watch({tree.path("a/projects"), tree.path("b/projects"), tree.path("c/projects")},
                "jsonl", {tree.path("a/cache.json"), tree.path("b/cache.json")});
    tree.write("a/projects/p/s.jsonl", "{}\n");
    tree.write("b/cache.json", "{}");
    EXPECT_EQ(reported(watch, tree), (Words{"0: file a/projects/p/s.jsonl", "file 1"}));

    // Each root removed and made again, the first as well as the last.
    fs::remove_all(tree.path("a/projects"));
    fs::remove_all(tree.path("b/projects"));
    EXPECT_EQ(reported(watch, tree),
              (Words{"0: file a/projects/p/s.jsonl", "0: folder a/projects/p", "0: walk",
                     "1: file b/projects/p/s.jsonl", "1: folder b/projects/p", "1: walk"}));
    tree.write("a/projects/q/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"0: walk"});
    tree.write("a/projects/q/t.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"0: file a/projects/q/t.jsonl"});
    tree.write("c/projects/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"2: walk"});

    // What happened before a new list that still holds the folder is not lost.
    tree.write("b/cache.json", "{}");
    tree.write("c/projects/s.jsonl", "{}\n");
    watch.watch({tree.path("c/projects")}, "jsonl", {tree.path("b/cache.json")});
    EXPECT_EQ(reported(watch, tree), (Words{"file 0", "file c/projects/s.jsonl"}));

    watch.watch({tree.path("c/projects")}, "jsonl", {});
    tree.write("a/projects/q/t.jsonl", "{}\n");
    tree.write("b/cache.json", "{}");
    EXPECT_EQ(reported(watch, tree), Words{});
    tree.write("c/projects/s.jsonl", "{}\n");
    EXPECT_EQ(reported(watch, tree), Words{"file c/projects/s.jsonl"});
}

// A folder that the user cannot read is not watched, as the walk does not enter it, until it
// is made readable: then it is watched at once, wherever it is and however it came.
TEST(TreeWatch, AFolderIsWatchedOnceItBecomesReadable) {
    test::TempTree tree;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(tree.root().c_str(), test::UNPRIVILEGED_ID, test::UNPRIVILEGED_ID), 0);
    }
    const auto check = [&](const char* what, const Words& got, const Words& expected) {
        if (got == expected) {
            return true;
        }
        std::cerr << what << ": reported";
        for (const std::string& word : got) {
            std::cerr << " [" << word << "]";
        }
        std::cerr << "\n";
        return false;
    };
    EXPECT_TRUE(test::asUnprivilegedUser([&] {
        tree.write("projects/locked/s.jsonl", "{}\n");
        tree.write("elsewhere/moved/s.jsonl", "{}\n");
        tree.write("other/s.jsonl", "{}\n");
        const auto lock = [&](const char* folder) { return chmod(tree.path(folder).c_str(), 0); };
        const auto unlock = [&](const char* folder) {
            return chmod(tree.path(folder).c_str(), 0755);
        };
        // Without read permission but with write permission, which moving a folder to another
        // parent needs.
        const bool lockedMoved = chmod(tree.path("elsewhere/moved").c_str(), 0300) == 0;
        if (lock("projects/locked") != 0 || !lockedMoved || lock("other") != 0) {
            return false;
        }
        TreeWatch watch;
        watch.watch({tree.path("projects"), tree.path("other")}, "jsonl", {});
        bool ok = true;
        ok &= check("nothing yet", reported(watch, tree), {});
        ok &= unlock("projects/locked") == 0;
        ok &= check("made readable", reported(watch, tree), {"0: folder projects/locked"});
        tree.write("projects/locked/t.jsonl", "{}\n");
        ok &= check("written in it", reported(watch, tree), {"0: file projects/locked/t.jsonl"});

        ok &=
            rename(tree.path("elsewhere/moved").c_str(), tree.path("projects/moved").c_str()) == 0;
        ok &= check("moved in unreadable", reported(watch, tree), {"0: folder projects/moved"});
        ok &= unlock("projects/moved") == 0;
        ok &= check("then made readable", reported(watch, tree), {"0: folder projects/moved"});
        tree.write("projects/moved/t.jsonl", "{}\n");
        ok &= check("written in it", reported(watch, tree), {"0: file projects/moved/t.jsonl"});

        ok &= unlock("other") == 0;
        ok &= check("the root made readable", reported(watch, tree), {"1: walk"});
        tree.write("other/t.jsonl", "{}\n");
        ok &= check("written in it", reported(watch, tree), {"1: file other/t.jsonl"});
        return ok && watch.complete();
    }));
}

} // namespace
} // namespace tidepool
