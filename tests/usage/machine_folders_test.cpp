// Which configured folders of other machines are read.
#include "usage/machine_folders.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace tidepool {
namespace {

// The fixture's folders as the rule returns them: with any link in the temporary folder's own
// path resolved.
std::string real(const std::string& path) {
    // A path that cannot be resolved, for instance because it does not exist, comes back
    // unchanged. The buffer is local, but the result is a string of its own, so nothing points
    // into it afterwards.
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

TEST(MachineFolders, FolderRules) {
    const test::TempTree tree;
    const std::string home = tree.makeFolder("home");
    const std::string own = tree.makeFolder("home/.claude");
    const std::string desktop = real(tree.makeFolder("sync/desktop-claude"));
    const std::string laptop = real(tree.makeFolder("home/Sync/laptop-claude"));
    // Two links to whole folders: the first must be recognised as this machine's own folder and
    // dropped, the second as a repeat of the desktop's.
    ASSERT_EQ(symlink(own.c_str(), tree.path("own-link").c_str()), 0);
    ASSERT_EQ(symlink(desktop.c_str(), tree.path("desktop-link").c_str()), 0);
    // Folders of their own whose transcripts are this machine's, or the laptop's.
    const std::string laptopProjects = tree.makeFolder("home/Sync/laptop-claude/projects");
    tree.makeFolder("home/.claude/projects");
    const std::string ownAgain = real(tree.makeFolder("sync/own-again"));
    // A relative link target is resolved from the folder that holds the link, here sync/own-again,
    // so two steps up lead to the top of the temporary tree and from there to the own projects
    // folder.
    ASSERT_EQ(symlink("../../home/.claude/projects", (ownAgain + "/projects").c_str()), 0);
    const std::string laptopAgain = real(tree.makeFolder("sync/laptop-again"));
    ASSERT_EQ(symlink(laptopProjects.c_str(), (laptopAgain + "/projects").c_str()), 0);

    // Results keep the configured order and the first of several equal entries stays. That is why
    // swapping the laptop and its double changes which name is returned, though both share one
    // projects folder.
    const struct {
        const char* name;
        std::vector<std::string> configured;
        std::vector<std::pair<std::string, std::string>> folders; // name, folder
    } cases[] = {
        {"absolute", {desktop}, {{"desktop-claude", desktop}}},
        {"trailing slash keeps the name", {desktop + "/"}, {{"desktop-claude", desktop}}},
        {"against the home", {"~/Sync/laptop-claude"}, {{"laptop-claude", laptop}}},
        {"other relative paths", {"Sync/laptop-claude", "./x", "~user/x"}, {}},
        {"missing", {tree.path("nowhere"), "~/Sync/none"}, {}},
        {"the own folder", {own, "~/.claude"}, {}},
        {"a link to the own folder", {tree.path("own-link")}, {}},
        {"listed twice, once through a link",
         {desktop, tree.path("desktop-link"), "~/Sync/laptop-claude", desktop},
         {{"desktop-claude", desktop}, {"laptop-claude", laptop}}},
        {"empty entry", {""}, {}},
        {"projects/ a link to the own projects/", {ownAgain}, {}},
        {"projects/ a link to a listed folder's projects/",
         {"~/Sync/laptop-claude", laptopAgain},
         {{"laptop-claude", laptop}}},
        {"the first of two with the same projects/ counts",
         {laptopAgain, "~/Sync/laptop-claude"},
         {{"laptop-again", laptopAgain}}},
        {"the own projects/ listed as a folder", {"~/.claude/projects"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        // Names and folders are gathered into pairs so that one comparison covers both, along with
        // their order and number.
        for (const MachineFolder& f : machineFoldersFrom(c.configured, home, own)) {
            got.emplace_back(f.name, f.folder);
        }
        EXPECT_EQ(got, c.folders) << c.name;
    }
}

// What a watch waits for: every entry that names a place, there or not.
TEST(MachineFolders, ListedFoldersNamePlacesThatMayNotExistYet) {
    // Nothing has to exist for this function, and the paths come back as written apart from the
    // home put in for "~". Relative paths, "~user" and empty entries name no place and are left
    // out; with an empty home the "~/" entries go as well.
    const struct {
        std::vector<std::string> configured;
        const char* home;
        std::vector<std::string> listed;
    } cases[] = {
        {{"/nowhere/m", "~/Sync/m", "~", "rel/m", "~user/m", ""},
         "/home/u",
         {"/nowhere/m", "/home/u/Sync/m", "/home/u"}},
        {{"~/Sync/m", "/m"}, "", {"/m"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listedMachineFolders(c.configured, c.home), c.listed) << c.home;
    }
}

TEST(MachineFolders, NoHomeLeavesOnlyAbsolutePaths) {
    const test::TempTree tree;
    const std::string desktop = real(tree.makeFolder("desktop"));
    // The desktop folder exists and is listed both ways, so the one result shows that the "~/"
    // entry was dropped for want of a home. The own folder is not created here, which must not
    // keep the other from being returned.
    const auto folders = machineFoldersFrom({"~/desktop", desktop}, "", tree.path(".claude"));
    // Stops the test before the element access below if the list is empty.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].folder, desktop);
}

} // namespace
} // namespace tidepool
