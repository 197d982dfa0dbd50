// Choosing the crab's frame path by the session's tray host.
#include "shell/platform/frame_path_rules.h"

#include <QStringList>

namespace tidepool {
namespace {

// Settles the frame path in three steps: a valid override, then the desktop, then the defaults of
// FramePath. The desktop is matched against each part of a colon-separated list, ignoring case, so
// "ubuntu:GNOME" counts as GNOME.
bool desktopIs(const SessionFacts& session, const char* name) {
    return session.currentDesktop.split(QLatin1Char(':'))
        .contains(QLatin1String(name), Qt::CaseInsensitive);
}

} // namespace

FramePath framePathFor(const SessionFacts& session) {
    // An override that does not parse, an empty one included, is passed over silently and the
    // desktop rule applies.
    if (const std::optional<FramePath> chosen = parseFramePath(session.framePathOverride)) {
        return *chosen;
    }
    if (desktopIs(session, "GNOME")) {
        return {FrameSource::themeIcon, FrameNotice::propertiesChanged};
    }
    return {};
}

std::optional<FramePath> parseFramePath(QStringView text) {
    // "theme-icon+properties-changed" splits at index 10 into source and notice. Only the first
    // plus splits, so a second one stays in the notice and makes it unknown. Names are matched
    // with case.
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    const QStringView source = plus < 0 ? text : text.left(plus);
    const QStringView notice = plus < 0 ? QStringView() : text.mid(plus + 1);
    FramePath path;
    if (source == QLatin1String("pixmap")) {
        path.source = FrameSource::pixmap;
    } else if (source == QLatin1String("theme-icon")) {
        path.source = FrameSource::themeIcon;
    } else if (source == QLatin1String("icon-file")) {
        path.source = FrameSource::iconFile;
    } else {
        return std::nullopt;
    }
    // "pixmap" alone takes NewIcon, but "pixmap+" has an empty notice and is rejected.
    if (plus < 0 || notice == QLatin1String("new-icon")) {
        path.notice = FrameNotice::newIcon;
    } else if (notice == QLatin1String("properties-changed")) {
        path.notice = FrameNotice::propertiesChanged;
    } else {
        return std::nullopt;
    }
    return path;
}

} // namespace tidepool
