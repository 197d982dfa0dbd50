// Replacing a file in one step: modes, what is left behind, and planted symbolic links.
#include "usage/status_line_atomic_file.h"

#include "support/file_text.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tidepool {
namespace {

using test::fileText;
using test::folderListing;
using test::TempTree;
using test::writeText;

// The tests replace files through replaceFileAtomically in a temporary folder, then look at
// content, mode and the folder listing to see what was left behind. Some pass their own source of
// temporary names, which lets them decide what already stands at a name when it is tried.
// ensurePrivateDirectory is checked at the end for new, existing and impossible folders. Because
// the umask belongs to the whole process, tests that change it do so through a scoped object.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link would show its own mode and not its
    // target's.
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the process umask for one test and puts the old one back.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in the same call, which is what the
    // destructor puts back.
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

TEST(ReplaceFileAtomically, WritesAFileOfMode0600AndLeavesNothingElse) {
    // The mask 0277 takes away the owner's write bit: a file created with 0600 would end up as
    // 0400. Getting 0600 under all three masks means the mode cannot rest on creation alone.
    for (const mode_t mask : {mode_t{022}, mode_t{0277}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        TempTree folder;
        // Declared after the folder, so the mask is restored before the temporary tree is removed.
        const ScopedUmask scoped(mask);
        const std::string target = folder.path("cache.json");
        ASSERT_TRUE(replaceFileAtomically(target, "{\"a\": 1}\n"));
        EXPECT_EQ(fileText(target), "{\"a\": 1}\n");
        EXPECT_EQ(modeOf(target), 0600u);
        EXPECT_EQ(folderListing(folder.root()), "cache.json");
    }
}

TEST(ReplaceFileAtomically, PutsANewFileInPlaceOfTheOld) {
    TempTree folder;
    const std::string target = folder.path("cache.json");
    writeText(target, "old content");
    // A second name for the old file: writing into the old file in place would change it too.
    ASSERT_EQ(link(target.c_str(), folder.path("old-link").c_str()), 0);
    ASSERT_TRUE(replaceFileAtomically(target, "new"));
    EXPECT_EQ(fileText(target), "new");
    // The old content is still reachable through the second name, so the target now names a
    // different file.
    EXPECT_EQ(fileText(folder.path("old-link")), "old content");
    EXPECT_EQ(folderListing(folder.root()), "cache.json old-link");
}

TEST(ReplaceFileAtomically, NeverWritesThroughALinkPlantedAtTheTemporaryName) {
    // The link is tried with and without a file behind it, since opening a dangling link for
    // creation could make the file it points to.
    for (const bool victimExists : {true, false}) {
        SCOPED_TRACE(victimExists);
        TempTree folder;
        const std::string target = folder.path("cache.json");
        const std::string victim = folder.path("victim");
        const std::string planted = folder.path("planted.tmp");
        if (victimExists) {
            writeText(victim, "precious");
        }
        ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
        // The first name drawn is the planted link, the second is free. Exactly two draws show
        // that the taken name was passed over and the next one used.
        std::vector<std::string> names = {planted, folder.path("fresh.tmp")};
        size_t drawn = 0;
        ASSERT_TRUE(replaceFileAtomically(target, "new", [&] { return names.at(drawn++); }));
        EXPECT_EQ(drawn, 2u);
        EXPECT_EQ(fileText(target), "new");
        // fileText gives "<missing>" for a file that is not there, so the second round checks that
        // nothing was created through the link.
        EXPECT_EQ(fileText(victim), victimExists ? "precious" : "<missing>");
        struct stat status {};
        ASSERT_EQ(lstat(planted.c_str(), &status), 0);
        // The link itself must survive: the function may not clear a name it did not create.
        EXPECT_TRUE(S_ISLNK(status.st_mode));
        EXPECT_EQ(folderListing(folder.root()),
                  victimExists ? "cache.json planted.tmp victim" : "cache.json planted.tmp");
    }
}

TEST(ReplaceFileAtomically, GivesUpWhenEveryTemporaryNameIsTaken) {
    TempTree folder;
    const std::string target = folder.path("cache.json");
    writeText(target, "old");
    const std::string taken = folder.path("taken.tmp");
    writeText(taken, "someone else's");
    size_t drawn = 0;
    // The same taken name comes back on every draw, so no attempt can succeed.
    EXPECT_FALSE(replaceFileAtomically(target, "new", [&] {
        ++drawn;
        return taken;
    }));
    // It must try again at least once but also stop; 100 is a loose ceiling, not the exact number
    // of attempts.
    EXPECT_GT(drawn, 1u);
    EXPECT_LT(drawn, 100u);
    EXPECT_EQ(fileText(target), "old");
    EXPECT_EQ(fileText(taken), "someone else's");
}

TEST(ReplaceFileAtomically, LeavesTheOldStateAndNoTemporaryFileOnFailure) {
    TempTree folder;
    // A non-empty folder at the target's name cannot be renamed over.
    const std::string target = folder.path("cache.json");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    writeText(target + "/inside", "kept");
    EXPECT_FALSE(replaceFileAtomically(target, "new"));
    EXPECT_EQ(fileText(target + "/inside"), "kept");
    // The temporary file must be gone although the last step, the rename, failed.
    EXPECT_EQ(folderListing(folder.root()), "cache.json");

    // Here the parent folder is missing, so there is no place for a temporary file either.
    EXPECT_FALSE(replaceFileAtomically(folder.path("missing/cache.json"), "new"));
    EXPECT_EQ(folderListing(folder.root()), "cache.json");
}

TEST(EnsurePrivateDirectory, CreatesMode0700OrKeepsWhatIsThere) {
    TempTree folder;
    const ScopedUmask scoped(022);
    const std::string created = folder.path(".claude");
    ASSERT_TRUE(ensurePrivateDirectory(created));
    EXPECT_EQ(modeOf(created), 0700u);

    const std::string existing = folder.path("existing");
    ASSERT_EQ(mkdir(existing.c_str(), 0755), 0);
    EXPECT_TRUE(ensurePrivateDirectory(existing));
    // An existing folder counts as success and keeps its mode, even when others can read it.
    EXPECT_EQ(modeOf(existing), 0755u);

    // Missing parents are not created, only the last level.
    EXPECT_FALSE(ensurePrivateDirectory(folder.path("missing/.claude")));
}

} // namespace
} // namespace tidepool
