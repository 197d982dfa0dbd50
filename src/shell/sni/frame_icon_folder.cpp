// Writing the crab's frames into the user's own icon theme folder.
#include "shell/sni/frame_icon_folder.h"

#include "system/atomic_file.h"
#include "system/home_directory.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {
namespace {

// Stores crab frames as PNG files in a private icon theme that a host can load by name. Opening
// checks or creates the folder chain from the top down and writes the theme index, and only then
// yields an object. Each frame is named by its content, padded to a square at both scales and
// written once per object. The directory names in this index must match the folders made in
// openUnder and the paths built in iconFor.
constexpr char INDEX_THEME[] = "[Icon Theme]\n"
                               "Name=hicolor\n"
                               "Comment=Tidepool's crab frames\n"
                               "Directories=24x24/apps,24x24@2/apps\n"
                               "\n"
                               "[24x24/apps]\n"
                               "Size=24\n"
                               "Context=Applications\n"
                               "Type=Threshold\n"
                               "\n"
                               "[24x24@2/apps]\n"
                               "Size=24\n"
                               "Scale=2\n"
                               "Context=Applications\n"
                               "Type=Threshold\n";

// The folder exists, or is made now, as a real folder (no link) of the effective user's with
// no access for anyone else.
bool havePrivateFolder(const std::string& path) {
    if (!ensurePrivateDirectory(path)) {
        return false;
    }
    // lstat doesn't follow a link in the last component, so a link to a folder fails S_ISDIR.
    // Owner and mode are tested here because the folder may have existed already.
    struct stat found {};
    return lstat(path.c_str(), &found) == 0 && S_ISDIR(found.st_mode) &&
           found.st_uid == geteuid() && (found.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// `image` centred in a transparent square of `side` pixels, as PNG bytes.
QByteArray squarePng(const QImage& image, int side) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage square(side, side, QImage::Format_ARGB32);
    // Zero is fully transparent in ARGB32; a new QImage starts with undefined pixels.
    square.fill(0);
    // A 20×17 image in a 24 square gets left 2 and top 3; the odd spare row ends up at the bottom.
    // The image must not exceed `side`, or the offsets turn negative and the copy leaves the
    // buffer; iconFor checks this beforehand.
    const int left = (side - argb.width()) / 2;
    const int top = (side - argb.height()) / 2;
    for (int y = 0; y < argb.height(); ++y) {
        // Both images are ARGB32, so a pixel is 4 bytes and rows can be copied without conversion.
        std::memcpy(square.scanLine(top + y) + static_cast<ptrdiff_t>(left) * 4,
                    argb.constScanLine(y), static_cast<size_t>(argb.width()) * 4);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "PNG")) {
        // An empty array signals failure to iconFor.
        return {};
    }
    return bytes;
}

std::string_view bytesOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

QString frameName(const QImage& at2x) {
    const QImage argb = at2x.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const int size[2] = {argb.width(), argb.height()};
    // The size goes in first so that frames with the same bytes but another shape, such as 2×8 and
    // 4×4, get different names.
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof(size)));
    for (int y = 0; y < argb.height(); ++y) {
        // Hashing only width × 4 bytes per row keeps any scan line padding out of the digest.
        digest.addData(QByteArrayView(reinterpret_cast<const char*>(argb.constScanLine(y)),
                                      static_cast<qsizetype>(argb.width()) * 4));
    }
    return QStringLiteral("tidepool-crab-") + QString::fromLatin1(digest.result().toHex().left(16));
}

} // namespace

std::optional<FrameIconFolder> FrameIconFolder::openUnder(const std::string& base) {
    if (base.empty() || base.front() != '/') {
        return std::nullopt;
    }
    const std::string root = base + "/tidepool";
    const std::string icons = root + "/icons";
    const std::string theme = icons + "/hicolor";
    // Parents come before their children, so each level is verified before anything is made inside
    // it.
    for (const std::string& folder : {root, icons, theme, theme + "/24x24", theme + "/24x24/apps",
                                      theme + "/24x24@2", theme + "/24x24@2/apps"}) {
        if (!havePrivateFolder(folder)) {
            return std::nullopt;
        }
    }
    if (!replaceCacheFileAtomically(theme + "/index.theme", INDEX_THEME)) {
        return std::nullopt;
    }
    return FrameIconFolder(QString::fromStdString(icons));
}

std::optional<FrameIconFolder> FrameIconFolder::openForUser() {
    // An unset variable skips this attempt; an empty or relative value is turned down by
    // openUnder. Both end at the cache folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        if (std::optional<FrameIconFolder> folder = openUnder(runtime)) {
            return folder;
        }
    }
    return openUnder(userCacheFolder());
}

std::optional<FrameIcon> FrameIconFolder::iconFor(const QImage& at1x, const QImage& at2x) {
    // Oversized frames are refused, not scaled: the limits are 24 pixels a side at 1× and 48 at
    // 2×.
    if (at1x.isNull() || at2x.isNull() || at1x.width() > SQUARE_SIDE ||
        at1x.height() > SQUARE_SIDE || at2x.width() > 2 * SQUARE_SIDE ||
        at2x.height() > 2 * SQUARE_SIDE) {
        return std::nullopt;
    }
    const QString name = frameName(at2x);
    const QString file = QStringLiteral("/apps/") + name + QStringLiteral(".png");
    const QString at1xPath = themePath_ + QStringLiteral("/hicolor/24x24") + file;
    const QString at2xPath = themePath_ + QStringLiteral("/hicolor/24x24@2") + file;
    // Only the 2× image decides the name, so a later call with the same 2× frame reuses the files,
    // whatever its `at1x` holds.
    if (!written_.contains(name)) {
        const QByteArray png1x = squarePng(at1x, SQUARE_SIDE);
        const QByteArray png2x = squarePng(at2x, 2 * SQUARE_SIDE);
        if (png1x.isEmpty() || png2x.isEmpty() ||
            !replaceCacheFileAtomically(at1xPath.toStdString(), bytesOf(png1x)) ||
            !replaceCacheFileAtomically(at2xPath.toStdString(), bytesOf(png2x))) {
            return std::nullopt;
        }
        // Recorded only after both files are in place, so a failed write is tried again on the
        // next call.
        written_.insert(name);
    }
    return FrameIcon{name, at2xPath};
}

} // namespace tidepool
