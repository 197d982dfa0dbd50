// Finding the screen, its work area and the pointer for the placement core.
#include "shell/popover/popover_on_screen.h"

#include "shell/platform/sway.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <optional>

namespace tidepool {
namespace {

// A Wayland client learns the pointer's position only over its own surfaces, and XWayland only
// over X11 windows: over the compositor's bars and menus it reports where the pointer last left
// one.
std::optional<QPoint> pointerPosition(const SessionFacts& session) {
    if (session.waylandSession || session.platform.startsWith(QLatin1String("wayland"))) {
        return std::nullopt;
    }
    return QCursor::pos();
}

// sway tells X11 clients nothing of its bars, so its workspaces are where Tidepool learns of them.
ScreenAreas areasOf(const QScreen& screen, const SessionFacts& session) {
    ScreenAreas areas{screen.geometry(), screen.availableGeometry()};
    if (areas.available == areas.geometry) {
        if (const std::optional<QByteArray> workspaces =
                sway::request(session.swaySocket, sway::GET_WORKSPACES)) {
            if (const std::optional<QRect> area = sway::workArea(*workspaces, areas.geometry)) {
                areas.available = *area;
            }
        }
    }
    return areas;
}

} // namespace

QPoint popoverOriginOnScreen(const ItemAnchor& itemAnchor, const QSize& size,
                             const SessionFacts& session) {
    const std::optional<QPoint> pointer = pointerPosition(session);
    // sway's usual bar, waybar, hands points inside its own widget, which would pass for points
    // in the bar once sway's work area shows where the bar is.
    const bool swaySession = !session.swaySocket.isEmpty();
    const ItemAnchor anchor =
        swaySession && itemAnchor.kind == ItemAnchor::Kind::hostPoint ? ItemAnchor{} : itemAnchor;
    if (anchor.kind != ItemAnchor::Kind::none) {
        if (QScreen* screen = QGuiApplication::screenAt(anchor.rect.center())) {
            const ScreenAreas areas = areasOf(*screen, session);
            if (anchor.kind == ItemAnchor::Kind::itemRect ||
                isScreenPoint(anchor.rect.topLeft(), areas)) {
                return popoverOrigin(anchor, pointer, size, areas);
            }
        }
    }
    QScreen* screen = pointer ? QGuiApplication::screenAt(*pointer) : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return popoverOrigin(ItemAnchor{}, pointer, size, areasOf(*screen, session));
}

void popUpMenu(std::unique_ptr<QMenu> menu, const ItemAnchor& anchor, const SessionFacts& session) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint origin = popoverOriginOnScreen(anchor, menu->sizeHint(), session);
    menu.release()->popup(origin);
}

} // namespace tidepool
