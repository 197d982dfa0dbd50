// The crab's frames as PNG files in an icon theme folder of the user's own, for hosts that draw a
// named icon more cheaply than a pixmap.
#pragma once

#include <QImage>
#include <QSet>
#include <QString>

#include <optional>
#include <string>

namespace tidepool {

// A frame's icon: its name in the folder's theme and the absolute path of its 2× file.
struct FrameIcon {
    QString name;
    QString filePath;
};

// `<base>/tidepool/icons`, laid out as a "hicolor" theme: `hicolor/index.theme`, each frame at 1×
// as `hicolor/24x24/apps/NAME.png` and at 2× as `hicolor/24x24@2/apps/NAME.png`, the frame
// centred in the square. NAME is "tidepool-crab-" and a digest of the 2× frame's pixels, so a
// frame of other content gets another name and a host's cache of an older one never shows it.
class FrameIconFolder {
public:
    // Makes the folders that are missing, mode 0700. Nothing when one of them, made now or
    // found, is not a real folder of the effective user's that only they may use (another
    // user could otherwise put other pictures under the names the item gives), or when
    // `base` is not absolute.
    static std::optional<FrameIconFolder> openUnder(const std::string& base);
    // Under $XDG_RUNTIME_DIR when it is absolute and the folder can be had there, else under the
    // user's cache folder.
    static std::optional<FrameIconFolder> openForUser();

    // The folder to give as IconThemePath.
    QString themePath() const { return themePath_; }
    // The icon of the frame drawn as `at1x` and `at2x`, its files written, each by an atomic
    // replace, the first time this folder sees the frame; nothing when they cannot be written.
    std::optional<FrameIcon> iconFor(const QImage& at1x, const QImage& at2x);

    // The side of the 1× square the frames are centred in.
    static constexpr int SQUARE_SIDE = 24;

private:
    explicit FrameIconFolder(QString themePath) : themePath_(std::move(themePath)) {}

    QString themePath_;
    QSet<QString> written_;
};

} // namespace tidepool
