// A private file is this user's alone: the owner and mode rules, and a read that keeps to them.
#include "support/temp_tree.h"
#include "system/private_file.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {
namespace {

// Tries the privacy rules first on plain numbers, then on real files. The rule functions take
// owner, mode and the current user as arguments, so a foreign owner needs no second account. The
// file test changes one mode at a time around a readable file and restores it before the next, so
// a refusal has one cause.
constexpr uid_t ME = 1000;
constexpr uid_t OTHER = 1001;

TEST(PrivateFile, OwnerAndModeRules) {
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool file;
        bool folder;
    };
    // A folder may be readable by others but not writable, since who can write it can replace its
    // files; a file may not even be read. The sticky bit does not excuse 01777.
    const Case cases[] = {
        {"own file 0600", ME, S_IFREG | 0600, true, false},
        {"own file 0400", ME, S_IFREG | 0400, true, false},
        {"own file readable by the group", ME, S_IFREG | 0640, false, false},
        {"own file readable by all", ME, S_IFREG | 0604, false, false},
        {"another user's file 0600", OTHER, S_IFREG | 0600, false, false},
        {"own folder 0700", ME, S_IFDIR | 0700, false, true},
        {"own folder 0755", ME, S_IFDIR | 0755, false, true},
        {"own folder writable by the group", ME, S_IFDIR | 0770, false, false},
        {"own folder writable by all", ME, S_IFDIR | 0703, false, false},
        {"own sticky folder writable by all", ME, S_IFDIR | 01777, false, false},
        {"another user's folder 0700", OTHER, S_IFDIR | 0700, false, false},
        {"own FIFO 0600", ME, S_IFIFO | 0600, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPrivateFileOf(c.owner, c.mode, ME), c.file);
        EXPECT_EQ(isPrivateFolderOf(c.owner, c.mode, ME), c.folder);
    }
}

TEST(PrivateFile, ReadsOnlyAPrivateFileWithinItsBound) {
    const test::TempTree tree;
    const std::string folder = tree.makeFolder("cache");
    // Modes are set with chmod() because those given at creation depend on the umask.
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    const std::string path = tree.write("cache/kept", "twelve bytes");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // The link leads to the very file that may be read, so its refusal comes from being a link.
    ASSERT_EQ(symlink(path.c_str(), (folder + "/link").c_str()), 0);
    ByteBuffer buffer;

    // The text is 12 bytes long: a bound of 12 still admits it, 11 does not.
    ASSERT_TRUE(readPrivateFile(path, buffer, 12));
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), "twelve bytes");
    EXPECT_FALSE(readPrivateFile(path, buffer, 11));
    EXPECT_FALSE(readPrivateFile(folder + "/link", buffer, 100));
    EXPECT_FALSE(readPrivateFile(folder + "/missing", buffer, 100));

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(readPrivateFile(path, buffer, 100));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    EXPECT_FALSE(readPrivateFile(path, buffer, 100));
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    // With both modes restored the same read works, which shows that the modes caused the
    // refusals.
    EXPECT_TRUE(readPrivateFile(path, buffer, 100));
}

} // namespace
} // namespace tidepool
