// The crab's frame path per tray host over one table of sessions, and the names a user may give.
#include "shell/platform/frame_path_rules.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

constexpr FramePath PIXMAP{FrameSource::pixmap, FrameNotice::newIcon};
constexpr FramePath GNOME_PATH{FrameSource::themeIcon, FrameNotice::propertiesChanged};

TEST(FramePathRules, EachDesktopGetsItsHostsCheapestPathAndAnOverrideWins) {
    const struct {
        const char* desktop;
        const char* chosen;
        FramePath path;
    } cases[] = {
        // GNOME Shell's extension, also under Ubuntu's name for the session.
        {"GNOME", "", GNOME_PATH},
        {"ubuntu:GNOME", "", GNOME_PATH},
        {"gnome", "", GNOME_PATH},
        // Flashback runs another panel, which reads what NewIcon announces.
        {"GNOME-Flashback:GNOME-Classic", "", PIXMAP},
        // XFCE, Plasma and every other host: the pixmaps, which every host reads.
        {"XFCE", "", PIXMAP},
        {"KDE", "", PIXMAP},
        {"sway", "", PIXMAP},
        {"LXQt", "", PIXMAP},
        {"", "", PIXMAP},
        // The user's choice, whatever the desktop; a name that means nothing is no choice.
        {"GNOME", "pixmap", PIXMAP},
        {"KDE", "theme-icon", {FrameSource::themeIcon, FrameNotice::newIcon}},
        {"",
         "icon-file+properties-changed",
         {FrameSource::iconFile, FrameNotice::propertiesChanged}},
        {"XFCE",
         "pixmap+properties-changed",
         {FrameSource::pixmap, FrameNotice::propertiesChanged}},
        {"XFCE", "theme-icon+new-icon", {FrameSource::themeIcon, FrameNotice::newIcon}},
        {"GNOME", "names", GNOME_PATH},
        {"GNOME", "pixmap+", GNOME_PATH},
        {"GNOME", "pixmap+new", GNOME_PATH},
        {"GNOME", "Pixmap", GNOME_PATH},
        {"GNOME", "icon-file+properties-changed+new-icon", GNOME_PATH},
        {"GNOME", "+properties-changed", GNOME_PATH},
    };
    for (const auto& c : cases) {
        SessionFacts session;
        session.currentDesktop = QString::fromUtf8(c.desktop);
        session.framePathOverride = QString::fromUtf8(c.chosen);
        const FramePath path = framePathFor(session);
        EXPECT_EQ(path.source, c.path.source) << c.desktop << " / " << c.chosen;
        EXPECT_EQ(path.notice, c.path.notice) << c.desktop << " / " << c.chosen;
    }
}

} // namespace
} // namespace tidepool
