// The folder search: extensions, hidden entries, links, and files that change under it.
#include "support/temp_tree.h"
#include "system/directory_walk.h"
#include "system/file_read.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {
namespace {

// Gives the paths found under a folder of the tree, relative to the tree's root, so that a test
// can compare them with literals. Duplicates are kept: a file that the walk reports twice makes
// the comparison fail.
std::vector<std::string> names(const test::TempTree& tree, const std::string& root) {
    std::vector<std::string> found;
    for (const auto& file : findFilesWithExtension(tree.path(root), "jsonl")) {
        // The added 1 drops the slash after the root: with a root of "/tmp/t", "/tmp/t/r/a.jsonl"
        // becomes "r/a.jsonl".
        found.push_back(file.path.substr(tree.root().size() + 1));
    }
    // Sorted so that no test depends on the order in which the walk meets its entries.
    std::sort(found.begin(), found.end());
    return found;
}

// A name with no dot, or one that ends in its dot, has an empty extension.
TEST(PathExtension, IsTheTextAfterTheLastDot) {
    EXPECT_EQ(pathExtension("a.jsonl"), "jsonl");
    EXPECT_EQ(pathExtension("a.b.jsonl"), "jsonl");
    EXPECT_EQ(pathExtension("a.jsonl.bak"), "bak");
    EXPECT_EQ(pathExtension("jsonl"), "");
    EXPECT_EQ(pathExtension("a."), "");
}

// Three files of the tree count. "c.JSONL" is left out because the extension must match in case,
// and a hidden folder hides what lies in it at either depth. "empty.jsonl" and "g.jsonl" are
// folders: neither is reported itself, but the second is still entered.
TEST(FindFiles, WalksEveryDepthAndSkipsHiddenEntries) {
    test::TempTree tree;
    tree.write("r/a.jsonl", "");
    tree.write("r/x/y/z/b.jsonl", "");
    tree.write("r/x/c.JSONL", "");
    tree.write("r/.d.jsonl", "");
    tree.write("r/.h/e.jsonl", "");
    tree.write("r/x/.h/f.jsonl", "");
    tree.makeFolder("r/empty.jsonl");
    tree.write("r/g.jsonl/h.jsonl", "");
    EXPECT_EQ(names(tree, "r"),
              (std::vector<std::string>{"r/a.jsonl", "r/g.jsonl/h.jsonl", "r/x/y/z/b.jsonl"}));
    // A root that is missing, or that is a file even of the right extension, gives an empty list
    // rather than an error.
    EXPECT_TRUE(findFilesWithExtension(tree.path("missing"), "jsonl").empty());
    EXPECT_TRUE(findFilesWithExtension(tree.path("r/a.jsonl"), "jsonl").empty());
}

// Open descriptors of this process, to see that a walk closes every folder it opened.
size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        // The iterator's own descriptor on /proc/self/fd is counted too, but in every call alike,
        // so two counts still compare.
        ++count;
    }
    return count;
}

// Expects 609 files: 600 in the wide folder, one in its subfolder, and two at each of the depths
// 20, 40, 60 and 80. The descriptor count must be the same after the walk as before it.
TEST(FindFiles, FoldersOfManyEntriesAndTreesDeeperThanTheDescriptorsHeld) {
    test::TempTree tree;
    // Long names, so that the big folder's listing takes several reads.
    const std::string longName(100, 'n');
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "r/wide/" + longName + std::to_string(i) + ".jsonl";
        tree.write(name, "");
        expected.push_back(name);
    }
    tree.write("r/wide/" + longName + ".txt", "");
    // A folder whose name begins like those of its 600 neighbours, so the walk has to go down from
    // the middle of a long listing.
    tree.write("r/wide/" + longName + "/inside.jsonl", "");
    expected.push_back("r/wide/" + longName + "/inside.jsonl");
    std::string deep = "r";
    for (int depth = 1; depth <= 80; ++depth) {
        deep += "/d" + std::to_string(depth);
        if (depth % 20 == 0) {
            tree.write(deep + "/at.jsonl", "");
            // The folder beside the deeper chain gives the walk a second branch at this level,
            // which it must not lose when it goes down the first.
            tree.write(deep + "/beside/b.jsonl", "");
            expected.push_back(deep + "/at.jsonl");
            expected.push_back(deep + "/beside/b.jsonl");
        }
    }
    std::sort(expected.begin(), expected.end());
    const size_t before = openDescriptors();
    EXPECT_EQ(names(tree, "r"), expected);
    EXPECT_EQ(openDescriptors(), before);
}

// Walks the same tree twice, first on all the processors that the thread may use and then on one,
// and expects the same 161 files: four in each of 40 folders, and one directly in the root.
TEST(FindFiles, ARootOfManyFoldersGivesEachFileOnceOnOneProcessorOrSeveral) {
    test::TempTree tree;
    std::vector<std::string> expected;
    for (int folder = 0; folder < 40; ++folder) {
        const std::string project = "r/p" + std::to_string(folder);
        for (int file = 0; file < 3; ++file) {
            expected.push_back(tree.write(project + "/s" + std::to_string(file) + ".jsonl", ""));
        }
        expected.push_back(tree.write(project + "/s0/agent.jsonl", ""));
        tree.write(project + "/.hidden/x.jsonl", "");
        tree.write(project + "/notes.txt", "");
    }
    expected.push_back(tree.write("r/top.jsonl", ""));
    // write() gave full paths; they are cut as names() cuts its own.
    for (std::string& path : expected) {
        path = path.substr(tree.root().size() + 1);
    }
    std::sort(expected.begin(), expected.end());
    // Keeps the thread's allowed processors, both to choose one from and to put them back at the
    // end.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const size_t before = openDescriptors();
    EXPECT_EQ(names(tree, "r"), expected);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first processor that is allowed, since processor 0 may be outside the set and
    // asking for it alone would then fail.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(names(tree, "r"), expected);
    // Without this, later tests in the same process would stay on one processor. The check before
    // it is an EXPECT, so a wrong list does not skip it.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FindFiles, ReportsModificationTimesAndSizes) {
    test::TempTree tree;
    tree.write("r/a.jsonl", "12345");
    // The time has a fraction of 123456 microseconds, so a walk that kept whole seconds or
    // milliseconds would fail.
    const Instant when(std::chrono::microseconds(1700000000123456));
    tree.setModified("r/a.jsonl", when);
    const auto found = findFilesWithExtension(tree.path("r"), "jsonl");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].modified, when);
    EXPECT_EQ(found[0].size, 5);
}

TEST(FindFiles, LinksToFoldersAreNotFollowedButLinksToFilesAre) {
    test::TempTree tree;
    tree.write("outside/o.jsonl", "");
    tree.write("r/a.jsonl", "");
    ASSERT_EQ(symlink(tree.path("outside").c_str(), tree.path("r/out").c_str()), 0);
    // A link back to the folder being walked: following it would find "a.jsonl" again at every
    // turn.
    ASSERT_EQ(symlink(tree.path("r").c_str(), tree.path("r/loop").c_str()), 0);
    ASSERT_EQ(symlink(tree.path("outside/o.jsonl").c_str(), tree.path("r/link.jsonl").c_str()), 0);
    // The link's name has the right extension but it leads to a folder, so it is neither reported
    // nor entered.
    ASSERT_EQ(symlink(tree.path("outside").c_str(), tree.path("r/dir.jsonl").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", tree.path("r/dangling.jsonl").c_str()), 0);
    // A pipe with a matching name is not a regular file and must not be listed.
    ASSERT_EQ(mkfifo(tree.path("r/pipe.jsonl").c_str(), 0600), 0);
    const auto found = names(tree, "r");
    // A dangling link is kept with no time: reading it fails later, like any unreadable file.
    EXPECT_EQ(found, (std::vector<std::string>{"r/a.jsonl", "r/dangling.jsonl", "r/link.jsonl"}));
}

TEST(ReadWholeFile, ContentThenZeroedPadding) {
    test::TempTree tree;
    const std::string content(100000, 'a');
    tree.write("f", content);
    ByteBuffer buffer;
    buffer.reserve(200000, 0);
    // Fills the buffer with a byte other than zero, so that zeros after the content can only come
    // from the read.
    std::fill(buffer.data(), buffer.data() + buffer.capacity(), 'z');
    ASSERT_TRUE(readWholeFile(tree.path("f"), buffer, 64));
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), content);
    // The 64 bytes of padding lie past size(), which counts the content alone.
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(buffer.data()[buffer.size() + i], '\0');
    }
    // The same buffer again, still holding the longer content: an empty file must reset the size
    // and zero the padding from the first byte.
    tree.write("empty", "");
    ASSERT_TRUE(readWholeFile(tree.path("empty"), buffer, 64));
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.data()[0], '\0');
}

// The bound itself is allowed: 1000 bytes are read and 1001 refused.
TEST(ReadWholeFile, ABoundRefusesLargerFilesWithoutReadingThemWhole) {
    test::TempTree tree;
    constexpr size_t bound = 1000;
    const struct {
        size_t size;
        bool read;
    } cases[] = {{0, true}, {999, true}, {1000, true}, {1001, false}, {16 << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        tree.write("f", std::string(c.size, 'a'));
        ByteBuffer buffer;
        EXPECT_EQ(readWholeFile(tree.path("f"), buffer, 64, bound), c.read);
        if (c.read) {
            EXPECT_EQ(buffer.size(), c.size);
        }
        // A file far beyond the bound costs no more memory than one just past it.
        EXPECT_LT(buffer.capacity(), size_t{1} << 20);
    }
}

// What the walk found may be out of date by the time of the read. The file listed with 5000 bytes
// gives the 10 it has now, and the removed one gives false.
TEST(ReadWholeFile, FilesThatChangeOrVanishAfterTheWalk) {
    test::TempTree tree;
    tree.write("r/gone.jsonl", "x");
    tree.write("r/shrunk.jsonl", std::string(5000, 'x'));
    const auto found = findFilesWithExtension(tree.path("r"), "jsonl");
    ASSERT_EQ(found.size(), 2u);
    ASSERT_EQ(unlink(tree.path("r/gone.jsonl").c_str()), 0);
    ASSERT_EQ(truncate(tree.path("r/shrunk.jsonl").c_str(), 10), 0);
    ByteBuffer buffer;
    EXPECT_FALSE(readWholeFile(tree.path("r/gone.jsonl"), buffer, 64));
    ASSERT_TRUE(readWholeFile(tree.path("r/shrunk.jsonl"), buffer, 64));
    EXPECT_EQ(buffer.size(), 10u);
}

// A writer that appends while the file is read must not lengthen the read; a file cut shorter
// meanwhile ends where it now ends.
TEST(RegularFile, ReadsNoMoreThanTheSizeAtOpening) {
    test::TempTree tree;
    const std::string path = tree.write("f", "0123456789");
    std::string read;
    char bytes[4];
    RegularFile growing(path);
    ASSERT_TRUE(growing.isOpen());
    // The size at opening is 10, so after these 4 bytes the loop gets 4, then 2, then 0, though
    // the file has grown to 18.
    ASSERT_EQ(growing.read(bytes, 4), 4);
    read.append(bytes, 4);
    std::ofstream(path, std::ios::app) << "appended";
    for (long got; (got = growing.read(bytes, sizeof bytes)) > 0;) {
        read.append(bytes, static_cast<size_t>(got));
    }
    EXPECT_EQ(read, "0123456789");

    RegularFile shrinking(path);
    ASSERT_TRUE(shrinking.isOpen());
    ASSERT_EQ(shrinking.read(bytes, 4), 4);
    // Cut to 6 bytes with 4 already read: 2 are left, and the next read reports the end.
    ASSERT_EQ(truncate(path.c_str(), 6), 0);
    EXPECT_EQ(shrinking.read(bytes, sizeof bytes), 2);
    EXPECT_EQ(shrinking.read(bytes, sizeof bytes), 0);
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFile) {
    test::TempTree tree;
    tree.makeFolder("folder");
    // Nothing writes to this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(tree.path("fifo").c_str(), 0600), 0);
    ByteBuffer buffer;
    EXPECT_FALSE(readWholeFile(tree.path("folder"), buffer, 64));
    EXPECT_FALSE(readWholeFile(tree.path("fifo"), buffer, 64));
    EXPECT_FALSE(readWholeFile("/dev/null", buffer, 64));
    EXPECT_FALSE(readWholeFile(tree.path("missing"), buffer, 64));
}

} // namespace
} // namespace tidepool
