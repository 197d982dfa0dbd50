// The tree watch on a thread of its own: set up in time it reports what changed only; held past
// the wait by a mount that stopped answering, it reports the tree whole once it is set up, then
// follows the tree's changes.
#include "support/stuck_mount.h"
#include "support/temp_tree.h"
#include "system/detached_tree_watch.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <vector>

namespace tidepool {
namespace {

using std::chrono::steady_clock;

// Long enough for a watch's thread to answer on a loaded machine; only a fault waits it out.
constexpr std::chrono::seconds BOUND{20};

// The changes taken once the watch says some wait, or none after BOUND.
WatchChanges nextChanges(DetachedTreeWatch& watch) {
    pollfd wait{watch.descriptor(), POLLIN, 0};
    const int waitMs = static_cast<int>(std::chrono::milliseconds(BOUND).count());
    if (poll(&wait, 1, waitMs) != 1) {
        ADD_FAILURE() << "no change told within " << BOUND.count() << " s";
        return {};
    }
    return watch.take();
}

bool names(const TreeChanges& tree, const std::string& file) {
    return tree.walk || std::find(tree.files.begin(), tree.files.end(), file) != tree.files.end();
}

TEST(DetachedTreeWatch, SetUpInTimeReportsWhatChangedOnly) {
    const test::TempTree tree;
    tree.write("other/projects/p/a.jsonl", "{}\n");
    tree.write("other/cache.json", "{}");
    DetachedTreeWatch watch({tree.path("other/projects")}, "jsonl",
                            {tree.path("other/cache.json")});
    ASSERT_TRUE(watch.setUpBy(steady_clock::now() + BOUND));
    EXPECT_TRUE(watch.complete(0));
    EXPECT_FALSE(watch.take().any()) << "nothing went unseen";

    const std::string added = tree.write("other/projects/p/b.jsonl", "{}\n");
    const WatchChanges changes = nextChanges(watch);
    ASSERT_EQ(changes.trees.size(), 1u);
    EXPECT_FALSE(changes.trees[0].walk);
    // The thread may hand over the file's create and its write in two batches before a take.
    ASSERT_FALSE(changes.trees[0].files.empty());
    for (const std::string& file : changes.trees[0].files) {
        EXPECT_EQ(file, added);
    }
    EXPECT_FALSE(changes.files[0]);
    EXPECT_FALSE(changes.roots);
}

// The folder is on a mount that stops answering before the watch starts; when the mount answers
// again (the plain folder it covered), whatever changed meanwhile went unseen, so the tree is
// reported whole, the cache as changed and the roots as changed; then its changes are followed.
TEST(DetachedTreeWatch, SetUpLateReportsTheTreeWholeThenFollowsIt) {
    const test::TempTree tree;
    tree.write("other/projects/p/a.jsonl", "{}\n");
    tree.write("other/cache.json", "{}");
    test::StuckMount mount(tree.path("other"));
    ASSERT_TRUE(mount.mounted());
    DetachedTreeWatch watch({tree.path("other/projects")}, "jsonl",
                            {tree.path("other/cache.json")});
    EXPECT_FALSE(watch.setUpBy(steady_clock::now() + std::chrono::seconds(1)));
    EXPECT_FALSE(watch.complete(0)) << "not set up: the tree is walked at each refresh";
    EXPECT_FALSE(watch.take().any());

    mount.release();
    const WatchChanges late = nextChanges(watch);
    ASSERT_EQ(late.trees.size(), 1u);
    EXPECT_TRUE(late.trees[0].walk);
    EXPECT_EQ(late.files, std::vector<bool>{true});
    EXPECT_TRUE(late.roots);
    EXPECT_TRUE(watch.complete(0));

    const std::string added = tree.write("other/projects/p/b.jsonl", "{}\n");
    const WatchChanges followed = nextChanges(watch);
    ASSERT_EQ(followed.trees.size(), 1u);
    EXPECT_TRUE(names(followed.trees[0], added)) << "a line written after the set-up went unseen";
    std::ofstream(tree.path("other/cache.json")) << "{\"x\": 1}";
    EXPECT_EQ(nextChanges(watch).files, std::vector<bool>{true});
}

} // namespace
} // namespace tidepool
