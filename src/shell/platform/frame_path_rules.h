// How the crab's frames reach a StatusNotifierItem host: the per-desktop rule.
#pragma once

#include "shell/platform/session_facts.h"

#include <QStringView>

#include <optional>

namespace tidepool {

// What the item offers as each frame's icon.
enum class FrameSource {
    pixmap,    // IconPixmap: the frame's bitmaps on the bus
    themeIcon, // IconName in the item's own IconThemePath, the frames written there as PNGs
    iconFile,  // IconName as the absolute path of the frame's PNG file, no IconThemePath
};

// How the item tells the host of a new frame.
enum class FrameNotice {
    newIcon,           // the NewIcon signal, after which the host reads the icon properties
    propertiesChanged, // the bus's PropertiesChanged, carrying the changed property's value
};

struct FramePath {
    FrameSource source = FrameSource::pixmap;
    FrameNotice notice = FrameNotice::newIcon;

    bool operator==(const FramePath&) const = default;
};

// The cheapest path for the session's tray host, as measured per host (bench/README.md): on
// GNOME a name in the item's own theme announced by PropertiesChanged, since the AppIndicator
// extension keeps a named icon by its name and takes the changed value from the signal without
// the delay and the reads that follow a NewIcon; elsewhere the pixmaps with NewIcon, which every
// host reads and which XFCE's tray and Plasma draw at least as cheaply as a name.
// `session.framePathOverride`, when it names a path, wins.
FramePath framePathFor(const SessionFacts& session);

// A path by its name, "SOURCE" or "SOURCE+NOTICE" with SOURCE one of pixmap, theme-icon,
// icon-file and NOTICE new-icon (the default) or properties-changed; nothing for anything else.
std::optional<FramePath> parseFramePath(QStringView text);

} // namespace tidepool
