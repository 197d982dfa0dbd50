// The frames' icon folder: its theme layout and modes, names that follow the content, files
// written once, and folders it must not use.
#include "shell/sni/frame_icon_folder.h"

#include "support/env_setting.h"
#include "support/file_text.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {
namespace {

// A frame of `width` × `height` at 1× whose pixels are `fill`, with its 2× copy.
std::pair<QImage, QImage> frame(int width, int height, QRgb fill) {
    QImage at1x(width, height, QImage::Format_ARGB32);
    at1x.fill(fill);
    // The 2x copy is made on its own, not scaled from the 1x one, so its clear corner is exactly
    // one pixel of the larger image.
    QImage at2x(2 * width, 2 * height, QImage::Format_ARGB32);
    at2x.fill(fill);
    at2x.setPixel(0, 0, 0); // a transparent corner, to see where the frame sits in the square
    return {at1x, at2x};
}

// lstat looks at a link itself and not at its target, so a link would show up as S_IFLNK. The mask
// keeps the file type and the permission bits, which lets one comparison check both. When lstat
// fails, the zeroed struct gives 0, which equals none of the expected modes.
mode_t kindAndModeOf(const std::string& path) {
    struct stat found {};
    EXPECT_EQ(lstat(path.c_str(), &found), 0) << path;
    return found.st_mode & (S_IFMT | 07777);
}

// A file left alone keeps its inode number, so another number at the same path means that a
// different file has taken its place. A file rewritten in place would not be noticed this way.
ino_t inodeOf(const QString& path) {
    struct stat found {};
    EXPECT_EQ(lstat(path.toStdString().c_str(), &found), 0) << path.toStdString();
    return found.st_ino;
}

TEST(FrameIconFolder, WritesEachFrameAsAPrivateThemeIconCentredInItsSquare) {
    test::TempTree tree;
    std::optional<FrameIconFolder> folder = FrameIconFolder::openUnder(tree.root());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->themePath().toStdString(), tree.path("tidepool/icons"));
    // These folders did not exist before openUnder. Each must be a real folder open to its owner
    // alone.
    for (const char* made :
         {"tidepool", "tidepool/icons", "tidepool/icons/hicolor",
          "tidepool/icons/hicolor/24x24/apps", "tidepool/icons/hicolor/24x24@2/apps"}) {
        EXPECT_EQ(kindAndModeOf(tree.path(made)), 0700u | S_IFDIR) << made;
    }
    const std::string index = test::fileText(tree.path("tidepool/icons/hicolor/index.theme"));
    EXPECT_NE(index.find("Directories=24x24/apps,24x24@2/apps"), std::string::npos) << index;
    EXPECT_NE(index.find("[24x24@2/apps]\nSize=24\nScale=2\n"), std::string::npos) << index;

    // The frame fills the width of the 24 pixel square and leaves 24 - 15 = 9 rows free: 4 go
    // above and 5 below, so it covers rows 4 to 18. At 2x, 48 - 30 = 18 rows are free, 9 on each
    // side, and it covers rows 9 to 38.
    const auto [at1x, at2x] = frame(24, 15, 0xFFD77757);
    const std::optional<FrameIcon> icon = folder->iconFor(at1x, at2x);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->name.startsWith(QStringLiteral("tidepool-crab-")))
        << icon->name.toStdString();
    const QString at1xPath = folder->themePath() + "/hicolor/24x24/apps/" + icon->name + ".png";
    // The file path points to the 2x picture, while the name alone leaves the choice of scale to
    // the icon theme.
    EXPECT_EQ(icon->filePath, folder->themePath() + "/hicolor/24x24@2/apps/" + icon->name + ".png");
    EXPECT_EQ(kindAndModeOf(at1xPath.toStdString()), 0600u | S_IFREG);
    EXPECT_EQ(kindAndModeOf(icon->filePath.toStdString()), 0600u | S_IFREG);

    const QImage small(at1xPath, "PNG");
    ASSERT_EQ(small.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(small.pixel(0, 3)), 0) << "above the frame stays clear";
    EXPECT_EQ(small.pixel(0, 4), 0xFFD77757u) << "the frame's first row";
    EXPECT_EQ(small.pixel(23, 18), 0xFFD77757u) << "the frame's last row";
    EXPECT_EQ(qAlpha(small.pixel(0, 19)), 0) << "below the frame stays clear";
    const QImage large(icon->filePath, "PNG");
    ASSERT_EQ(large.size(), QSize(48, 48));
    // The corner cleared by frame() lands at (0, 9). Together with the filled pixel beside it, it
    // fixes the offset in both directions.
    EXPECT_EQ(qAlpha(large.pixel(0, 9)), 0) << "the 2x frame's own clear corner";
    EXPECT_EQ(large.pixel(1, 9), 0xFFD77757u);
    EXPECT_EQ(large.pixel(47, 38), 0xFFD77757u);
    EXPECT_EQ(qAlpha(large.pixel(47, 39)), 0);
}

TEST(FrameIconFolder, NamesFollowTheContentAndEachFrameIsWrittenOnce) {
    test::TempTree tree;
    std::optional<FrameIconFolder> folder = FrameIconFolder::openUnder(tree.root());
    ASSERT_TRUE(folder);
    const auto [redAt1x, redAt2x] = frame(24, 15, 0xFFD77757);
    const auto [blueAt1x, blueAt2x] = frame(24, 15, 0xFF3050A0);
    // Same fill as the red frame but four pixels narrower, so a name made from the colours alone
    // would clash.
    const auto [narrowAt1x, narrowAt2x] = frame(20, 15, 0xFFD77757);
    const FrameIcon red = *folder->iconFor(redAt1x, redAt2x);
    const FrameIcon blue = *folder->iconFor(blueAt1x, blueAt2x);
    const FrameIcon narrow = *folder->iconFor(narrowAt1x, narrowAt2x);
    EXPECT_NE(red.name, blue.name);
    EXPECT_NE(red.name, narrow.name) << "the same colours in another size are another frame";

    const ino_t written = inodeOf(red.filePath);
    // The same folder object is asked again, with images equal to the first ones; the file must
    // stay the very one written before.
    const FrameIcon again = *folder->iconFor(redAt1x, redAt2x);
    EXPECT_EQ(again.name, red.name);
    EXPECT_EQ(inodeOf(red.filePath), written) << "a frame seen before is not written again";

    // Another run names the same frame the same and writes it afresh.
    std::optional<FrameIconFolder> next = FrameIconFolder::openUnder(tree.root());
    ASSERT_TRUE(next);
    // The second folder object accepts the folders made by the first. The name must come from the
    // content alone, with no counter or process state in it, or the two runs would differ.
    EXPECT_EQ(next->iconFor(redAt1x, redAt2x)->name, red.name);
    EXPECT_NE(inodeOf(red.filePath), written);
}

TEST(FrameIconFolder, AFrameLargerThanTheSquareIsRefused) {
    test::TempTree tree;
    std::optional<FrameIconFolder> folder = FrameIconFolder::openUnder(tree.root());
    ASSERT_TRUE(folder);
    // One pixel over the 24 of the square is enough to be refused; the frame is not scaled down or
    // cropped.
    const auto [wideAt1x, wideAt2x] = frame(25, 15, 0xFFD77757);
    EXPECT_FALSE(folder->iconFor(wideAt1x, wideAt2x));
    EXPECT_FALSE(folder->iconFor(QImage(), QImage()));
}

TEST(FrameIconFolder, AFolderOthersMayUseOrALinkIsNotUsed) {
    // Each case prepares a tree with one thing wrong, and openUnder must then give nothing instead
    // of repairing it.
    const struct {
        const char* what;
        void (*prepare)(const test::TempTree&);
    } cases[] = {
        {"a shared folder of ours",
         [](const test::TempTree& tree) {
             tree.makeFolder("tidepool");
             // chmod sets the mode exactly, whatever the umask. With 0755 others can only read and
             // list, and that is already too much.
             chmod(tree.path("tidepool").c_str(), 0755);
         }},
        {"a folder others may write to, on the way down",
         [](const test::TempTree& tree) {
             tree.makeFolder("tidepool/icons/hicolor/24x24");
             // The loose mode is on the fourth folder down, so a check of the top folder alone
             // would miss it.
             chmod(tree.path("tidepool/icons/hicolor/24x24").c_str(), 0777);
         }},
        {"a link to another folder",
         [](const test::TempTree& tree) {
             tree.makeFolder("elsewhere");
             // The target is private and ours, which leaves the link itself as the reason for the
             // refusal.
             chmod(tree.path("elsewhere").c_str(), 0700);
             // ASSERT_EQ returns from the function it stands in, here the lambda only; the loop
             // below still goes on to its own check.
             ASSERT_EQ(symlink(tree.path("elsewhere").c_str(), tree.path("tidepool").c_str()), 0);
         }},
        {"a file where the folder goes",
         [](const test::TempTree& tree) { tree.write("tidepool/icons", "not a folder"); }},
    };
    for (const auto& c : cases) {
        // A new tree for each case keeps the folders of one from deciding the next.
        test::TempTree tree;
        c.prepare(tree);
        EXPECT_FALSE(FrameIconFolder::openUnder(tree.root())) << c.what;
    }
    // A relative path would depend on the working directory, so only absolute ones are taken. The
    // empty path is refused as well.
    EXPECT_FALSE(FrameIconFolder::openUnder("relative/folder"));
    EXPECT_FALSE(FrameIconFolder::openUnder(""));
}

TEST(FrameIconFolder, TheRuntimeFolderComesFirstAndTheCacheFolderWhenItCannotBeUsed) {
    test::TempTree runtime;
    test::TempTree cache;
    // The cache folder stays set for the whole test, while the blocks below vary the runtime
    // folder only.
    const test::EnvSetting cacheHome("XDG_CACHE_HOME", cache.root().c_str());
    {
        const test::EnvSetting runtimeDir("XDG_RUNTIME_DIR", runtime.root().c_str());
        EXPECT_EQ(FrameIconFolder::openForUser()->themePath().toStdString(),
                  runtime.path("tidepool/icons"));
    }
    // The cast gives all three items one type, without which the braced list could not be deduced.
    // The null pointer stands for an unset variable; the last value is a relative path.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "run/user/1000"}) {
        const test::EnvSetting runtimeDir("XDG_RUNTIME_DIR", unusable);
        EXPECT_EQ(FrameIconFolder::openForUser()->themePath().toStdString(),
                  cache.path("tidepool/icons"))
            << (unusable ? unusable : "(unset)");
    }
    runtime.makeFolder("tidepool");
    // The runtime folder is now a proper absolute path again, but the folder inside it is open to
    // its group. That refusal too must lead on to the cache folder and not end the search.
    chmod(runtime.path("tidepool").c_str(), 0775);
    const test::EnvSetting runtimeDir("XDG_RUNTIME_DIR", runtime.root().c_str());
    EXPECT_EQ(FrameIconFolder::openForUser()->themePath().toStdString(),
              cache.path("tidepool/icons"));
}

} // namespace
} // namespace tidepool
