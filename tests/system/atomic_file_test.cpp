// Replacing a file in one step: modes, what is left behind, planted symbolic links, and the
// removal of what killed writers left.
#include "system/atomic_file.h"

#include "support/file_text.h"
#include "support/temp_tree.h"
#include "system/uuid.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace tidepool {
namespace {

using test::fileText;
using test::folderListing;
using test::modeOf;
using test::TempTree;
using test::writeText;

// Sets the process umask for one test and puts the old one back.
class ScopedUmask {
public:
    // umask() returns the mask it replaces, which is the only way the old one is learned here. The
    // mask belongs to the whole process, so it also affects files the test itself makes while this
    // object lives.
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

// The mode must not depend on the umask: with 0277, a file merely created with mode 0600 would end
// up as 0400.
TEST(ReplaceFileAtomically, WritesAFileOfMode0600AndLeavesNothingElse) {
    for (const mode_t mask : {mode_t{022}, mode_t{0277}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        TempTree folder;
        // Declared after the folder, so that the folder is made under the normal mask and the mask
        // is put back before the folder is removed. Under 0277 the temporary folder itself would
        // lack the owner's write permission.
        const ScopedUmask scoped(mask);
        const std::string target = folder.path("cache.json");
        ASSERT_TRUE(replaceFileAtomically(target, "{\"a\": 1}\n"));
        EXPECT_EQ(fileText(target), "{\"a\": 1}\n");
        EXPECT_EQ(modeOf(target), 0600u);
        // The listing names everything in the folder, so a temporary file left behind would show
        // up here.
        EXPECT_EQ(folderListing(folder.root()), "cache.json");
    }
}

TEST(ReplaceFileAtomically, GivesTheFileTheModeAskedFor) {
    TempTree folder;
    // This mask would cut a file created with 0644 down to 0600, so the mode has to be set apart
    // from the creation.
    const ScopedUmask scoped(077);
    const std::string target = folder.path("settings.json");
    ASSERT_TRUE(replaceFileAtomically(target, "{}", 0644));
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(fileText(target), "{}");
}

TEST(ReplaceFileAtomically, PutsANewFileInPlaceOfTheOld) {
    TempTree folder;
    const std::string target = folder.path("cache.json");
    writeText(target, "old content");
    // A second name for the old file: writing into the old file in place would change it too.
    ASSERT_EQ(link(target.c_str(), folder.path("old-link").c_str()), 0);
    ASSERT_TRUE(replaceFileAtomically(target, "new"));
    EXPECT_EQ(fileText(target), "new");
    EXPECT_EQ(fileText(folder.path("old-link")), "old content");
    EXPECT_EQ(folderListing(folder.root()), "cache.json old-link");
}

// The first name drawn is a link to the victim, the second is free. The case without a victim
// matters on its own: opening a dangling link for creation, without insisting on a new file, would
// create the file it points to.
TEST(ReplaceFileAtomically, NeverWritesThroughALinkPlantedAtTheTemporaryName) {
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
        std::vector<std::string> names = {planted, folder.path("fresh.tmp")};
        size_t drawn = 0;
        // A third draw would make at() throw, so the test ends there instead of reading past the
        // names.
        ASSERT_TRUE(replaceFileAtomically(target, "new", 0600, [&] { return names.at(drawn++); }));
        EXPECT_EQ(drawn, 2u);
        EXPECT_EQ(fileText(target), "new");
        EXPECT_EQ(fileText(victim), victimExists ? "precious" : "<missing>");
        struct stat status {};
        // lstat() looks at the link itself, so this also works when its target does not exist.
        ASSERT_EQ(lstat(planted.c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
        // fresh.tmp is not in the list, because it was renamed to the target.
        EXPECT_EQ(folderListing(folder.root()),
                  victimExists ? "cache.json planted.tmp victim" : "cache.json planted.tmp");
    }
}

// The name source returns the same taken name at each call, so only a limit on the attempts can
// end the call.
TEST(ReplaceFileAtomically, GivesUpWhenEveryTemporaryNameIsTaken) {
    TempTree folder;
    const std::string target = folder.path("cache.json");
    writeText(target, "old");
    const std::string taken = folder.path("taken.tmp");
    writeText(taken, "someone else's");
    size_t drawn = 0;
    EXPECT_FALSE(replaceFileAtomically(target, "new", 0600, [&] {
        ++drawn;
        return taken;
    }));
    // The bounds ask for a retry and for an end to the retries, without fixing their number.
    EXPECT_GT(drawn, 1u);
    EXPECT_LT(drawn, 100u);
    EXPECT_EQ(fileText(target), "old");
    EXPECT_EQ(fileText(taken), "someone else's");
}

// Covers a failure late and one early: first the new content cannot take the target's name, then
// the target's folder does not exist, so no temporary file can be made beside it.
TEST(ReplaceFileAtomically, LeavesTheOldStateAndNoTemporaryFileOnFailure) {
    TempTree folder;
    // A non-empty folder at the target's name cannot be renamed over.
    const std::string target = folder.path("cache.json");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    writeText(target + "/inside", "kept");
    EXPECT_FALSE(replaceFileAtomically(target, "new"));
    EXPECT_EQ(fileText(target + "/inside"), "kept");
    EXPECT_EQ(folderListing(folder.root()), "cache.json");

    // The missing parent must not be created on the way.
    EXPECT_FALSE(replaceFileAtomically(folder.path("missing/cache.json"), "new"));
    EXPECT_EQ(folderListing(folder.root()), "cache.json");
}

// Sets the modification time of `path` (not following a link) to `secondsAgo` before now.
void age(const std::string& path, long secondsAgo) {
    timeval now{};
    gettimeofday(&now, nullptr);
    const timespec when[2] = {{now.tv_sec - secondsAgo, 0}, {now.tv_sec - secondsAgo, 0}};
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Each refused name departs from the pattern in one place: the leading dot, the ending, the
// target's name, the dot after it, or the UUID. The UUID fails with capital letters, a digit where
// a hyphen belongs, one digit too few or too many, and a letter that is not hexadecimal.
TEST(IsTemporaryNameFor, AcceptsExactlyTheWritersPattern) {
    const std::string uuid = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";
    const struct {
        std::string name;
        bool matches;
    } cases[] = {
        {".cache.json." + uuid + ".tmp", true},
        {".cache.json." + randomUuid().toString() + ".tmp", true},
        {"cache.json." + uuid + ".tmp", false},
        {".cache.json." + uuid + ".tmp~", false},
        {".cache.json." + uuid, false},
        {".other.json." + uuid + ".tmp", false},
        {".cache.jsonx" + uuid + ".tmp", false},
        {".cache.json.0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B.tmp", false},
        {".cache.json.0f1e2d3c04b5a-4978-8a6b-5c4d3e2f1a0b.tmp", false},
        {".cache.json.0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0.tmp", false},
        {".cache.json.0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0bb.tmp", false},
        {".cache.json.0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1g0b.tmp", false},
        {".cache.json.." + uuid + ".tmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTemporaryNameFor(c.name, "cache.json"), c.matches);
    }
}

// Only `stale` has the right name, the right type and enough age. The others each fail on one of
// these, so a check that was dropped would show as a missing entry.
TEST(RemoveStaleTemporaries, RemovesOnlyOldRegularFilesOfTheWritersPattern) {
    TempTree folder;
    const std::string target = folder.path("cache.json");
    writeText(target, "current");
    const auto temporary = [&](const char* uuid) {
        return folder.path(std::string(".cache.json.") + uuid + ".tmp");
    };
    const std::string stale = temporary("00000000-0000-4000-8000-000000000001");
    const std::string young = temporary("00000000-0000-4000-8000-000000000002");
    const std::string future = temporary("00000000-0000-4000-8000-000000000003");
    const std::string link = temporary("00000000-0000-4000-8000-000000000004");
    const std::string folderNamed = temporary("00000000-0000-4000-8000-000000000005");
    const std::string otherName = folder.path(".cache.json.backup.tmp");
    const std::string otherTarget =
        folder.path(".other.json.00000000-0000-4000-8000-000000000006.tmp");
    const std::string victim = folder.path("victim");
    for (const auto& path : {stale, young, future, otherName, otherTarget, victim}) {
        writeText(path, "x");
    }
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir(folderNamed.c_str(), 0700), 0);
    // Ages come after all the writing, since a write would set the time to now again. Whatever is
    // to survive by its name or type is made an hour old, so that its age cannot be what saves it.
    for (const auto& path : {stale, otherName, otherTarget, victim, link, folderNamed, target}) {
        age(path, 3600);
    }
    age(young, 30);
    age(future, -3600);

    // With a limit of 60 seconds, the file aged 3600 goes and the one aged 30 stays. The one dated
    // an hour ahead has an age of -3600 and stays too.
    removeStaleTemporaries(target, currentInstant(), 60);
    EXPECT_EQ(fileText(stale), "<missing>");
    for (const auto& kept : {young, future, otherName, otherTarget, victim}) {
        EXPECT_EQ(fileText(kept), "x") << kept;
    }
    // Not following the link shows that the link itself is still there; the victim's content was
    // checked above.
    struct stat status {};
    EXPECT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(lstat(folderNamed.c_str(), &status), 0);
    EXPECT_EQ(fileText(target), "current");
}

// The call returns nothing, so the test is that it does not throw and does not create the folder.
TEST(RemoveStaleTemporaries, AMissingFolderIsNoError) {
    TempTree folder;
    removeStaleTemporaries(folder.path("missing/cache.json"), currentInstant(), 60);
    EXPECT_EQ(folderListing(folder.root()), "");
}

TEST(EnsurePrivateDirectory, CreatesMode0700OrKeepsWhatIsThere) {
    TempTree folder;
    // This mask takes nothing from 0700 or from the 0755 given to mkdir() below, so both modes can
    // be compared exactly.
    const ScopedUmask scoped(022);
    const std::string created = folder.path(".claude");
    ASSERT_TRUE(ensurePrivateDirectory(created));
    EXPECT_EQ(modeOf(created), 0700u);

    const std::string existing = folder.path("existing");
    ASSERT_EQ(mkdir(existing.c_str(), 0755), 0);
    EXPECT_TRUE(ensurePrivateDirectory(existing));
    // A folder already there keeps its wider mode; it is not tightened to 0700.
    EXPECT_EQ(modeOf(existing), 0755u);

    // Only the last folder of the path is made, so a missing parent is a failure.
    EXPECT_FALSE(ensurePrivateDirectory(folder.path("missing/.claude")));
}

} // namespace
} // namespace tidepool
