// Which accounts tidepool.conf's account groups make, and the folders each of them reads.
#include "usage/account_set.h"

#include "support/env_setting.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace tidepool {
namespace {

// Builds real folders and a link in a temporary tree, turns configurations into account sets with
// accountSetFrom, and compares the accounts and folders that come out. HOME points into the tree
// before any call, because the configured paths begin with "~". The helpers resolve links in the
// tree's root and shorten folders to paths below it, so the expected values stay readable wherever
// the tree lies.
std::string real(const std::string& path) {
    char buffer[PATH_MAX];
    // A path that cannot be resolved, such as a missing one, comes back unchanged.
    return realpath(path.c_str(), buffer) ? buffer : path;
}

// An account as "name: folder, machine, …" with the folders' paths below the tree's root.
std::string described(const AccountFolders& account, const std::string& root) {
    std::string text = account.name + ":";
    for (const MachineFolder& folder : account.folders) {
        // One more than the root's length also skips the slash: "/tmp/t/own" under "/tmp/t"
        // becomes "own". A folder outside the root keeps its full path, which makes a mismatch
        // easy to see.
        text += " " + (folder.folder.starts_with(root) ? folder.folder.substr(root.size() + 1)
                                                       : folder.folder);
    }
    return text;
}

TEST(AccountSet, FolderRules) {
    const test::TempTree tree;
    // Resolved, so that the prefix still matches account folders given in resolved form when the
    // temporary folder is itself reached through a link.
    const std::string root = real(tree.root());
    const std::string home = tree.makeFolder("home");
    test::EnvSetting homeSetting("HOME", home.c_str());
    tree.makeFolder("home/.claude");
    tree.makeFolder("home/.claude-work");
    tree.makeFolder("home/Sync/work-desktop");
    tree.makeFolder("own");
    // A second name for the work folder, used by the row that expects two accounts on one folder
    // to become one.
    ASSERT_EQ(symlink(tree.path("home/.claude-work").c_str(), tree.path("work-link").c_str()), 0);
    const std::string own = tree.path("own");

    using Account = TidepoolConfig::Account;
    // Unusable folders drop out without being counted as problems: of a, b, c and d just d is
    // left. Two things do count as one problem each: a machine copy that is another account's
    // folder, and a shown name that matches no account. Neither removes an account.
    const struct {
        const char* name;
        std::vector<Account> accounts;
        std::string show;
        std::vector<std::string> expected; // described()
        size_t problems;
        // An index into the resulting accounts, so "w" as the second of two gives 1; empty when
        // nothing is fixed.
        std::optional<size_t> fixed;
    } cases[] = {
        {"no group: the own folder", {}, "", {": own"}, 0, std::nullopt},
        {"two accounts",
         {{"personal", "~/.claude", {}}, {"work", "~/.claude-work", {"~/Sync/work-desktop"}}},
         "",
         {"personal: home/.claude", "work: home/.claude-work home/Sync/work-desktop"},
         0,
         std::nullopt},
        {"absolute folder",
         {{"w", home + "/.claude-work", {}}},
         "",
         {"w: home/.claude-work"},
         0,
         std::nullopt},
        {"missing and relative folders count not at all",
         {{"a", "~/none", {}}, {"b", "home/.claude", {}}, {"c", "", {}}, {"d", "~/.claude", {}}},
         "",
         {"d: home/.claude"},
         0,
         std::nullopt},
        {"only missing folders: as without groups",
         {{"a", "~/none", {}}},
         "",
         {": own"},
         0,
         std::nullopt},
        {"the same folder through a link counts once",
         {{"a", "~/.claude-work", {}}, {"b", tree.path("work-link"), {}}},
         "",
         {"a: home/.claude-work"},
         0,
         std::nullopt},
        {"a machine copy listed twice counts once",
         {{"w", "~/.claude-work", {"~/Sync/work-desktop", "~/Sync/work-desktop", "~/none"}}},
         "",
         {"w: home/.claude-work home/Sync/work-desktop"},
         0,
         std::nullopt},
        {"an account's folder as another's machine copy",
         {{"p", "~/.claude", {}}, {"w", "~/.claude-work", {"~/.claude", "~/Sync/work-desktop"}}},
         "",
         {"p: home/.claude", "w: home/.claude-work home/Sync/work-desktop"},
         1,
         std::nullopt},
        {"fixed account",
         {{"p", "~/.claude", {}}, {"w", "~/.claude-work", {}}},
         "w",
         {"p: home/.claude", "w: home/.claude-work"},
         0,
         1},
        {"show names no account",
         {{"p", "~/.claude", {}}},
         "x",
         {"p: home/.claude"},
         1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        TidepoolConfig config;
        config.accounts = c.accounts;
        config.accountsShown.show = c.show;
        // The own folder is the fallback for a configuration that yields no account, and the
        // account made from it has an empty name, hence ": own".
        const AccountSet set = accountSetFrom(config, own);
        std::vector<std::string> got;
        for (const AccountFolders& account : set.accounts) {
            got.push_back(described(account, root));
        }
        // The comparison covers order too: accounts stay in configured order, and an account's own
        // folder comes before its machine copies.
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(set.problems.size(), c.problems) << c.name;
        EXPECT_EQ(set.fixed, c.fixed) << c.name;
    }
}

TEST(AccountSet, WithoutGroupsTheMachinesGroupCounts) {
    const test::TempTree tree;
    const std::string home = tree.makeFolder("home");
    test::EnvSetting homeSetting("HOME", home.c_str());
    const std::string desktop = real(tree.makeFolder("home/desktop"));
    TidepoolConfig config;
    config.machines.folders = {"~/desktop"};
    // With no account group the single account holds the own folder first and the machine's folder
    // second, so the desktop is expected at index 1.
    const AccountSet set = accountSetFrom(config, tree.makeFolder("own"));
    ASSERT_EQ(set.accounts.size(), 1u);
    ASSERT_EQ(set.accounts[0].folders.size(), 2u);
    EXPECT_EQ(set.accounts[0].folders[1].folder, desktop);

    // With an account group, [machines] belongs to no account.
    config.accounts = {{"w", "~/desktop", {}}};
    // The machines setting is still filled in from above. The account's folder is now the desktop,
    // and the count falls from two to one because the own folder is no longer used.
    const AccountSet accounts = accountSetFrom(config, tree.path("own"));
    ASSERT_EQ(accounts.accounts.size(), 1u);
    ASSERT_EQ(accounts.accounts[0].folders.size(), 1u);
    EXPECT_EQ(accounts.accounts[0].folders[0].folder, desktop);
}

} // namespace
} // namespace tidepool
