#include "shell/popup_on_screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tidepool {
namespace {

// A Wayland client learns the pointer's position only over its own surfaces, and XWayland only
// over X11 windows: over the compositor's bars and menus it reports where the pointer last left
// one.
std::optional<QPoint> pointerPosition() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return std::nullopt;
    }
    return QCursor::pos();
}

// sway's IPC: a 14-byte header ("i3-ipc", payload length, message type, both native-endian)
// before each message and reply.
constexpr std::uint32_t GET_WORKSPACES = 1;
constexpr std::uint32_t MAX_REPLY = 1 << 20;

bool transfer(int fd, char* data, size_t size, bool sending) {
    while (size > 0) {
        const ssize_t done = sending ? send(fd, data, size, MSG_NOSIGNAL) : recv(fd, data, size, 0);
        if (done <= 0) {
            return false;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// sway's workspaces, asked over the socket it names in SWAYSOCK; every step is bounded, since
// the answer only refines where the panel goes.
std::optional<QByteArray> swayWorkspaces() {
    const QByteArray path = qgetenv("SWAYSOCK");
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    const timeval timeout{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    std::array<char, 14> header{'i', '3', '-', 'i', 'p', 'c'};
    const std::uint32_t empty = 0;
    std::memcpy(header.data() + 6, &empty, 4);
    std::memcpy(header.data() + 10, &GET_WORKSPACES, 4);
    std::optional<QByteArray> reply;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        transfer(fd, header.data(), header.size(), true) &&
        transfer(fd, header.data(), header.size(), false)) {
        std::uint32_t length = 0;
        std::memcpy(&length, header.data() + 6, 4);
        QByteArray payload(static_cast<qsizetype>(std::min(length, MAX_REPLY)), '\0');
        if (length <= MAX_REPLY &&
            transfer(fd, payload.data(), static_cast<size_t>(payload.size()), false)) {
            reply = payload;
        }
    }
    close(fd);
    return reply;
}

ScreenAreas areasOf(const QScreen& screen) {
    ScreenAreas areas{screen.geometry(), screen.availableGeometry()};
    if (areas.available == areas.geometry) {
        if (const std::optional<QByteArray> workspaces = swayWorkspaces()) {
            if (const std::optional<QRect> area = swayWorkArea(*workspaces, areas.geometry)) {
                areas.available = *area;
            }
        }
    }
    return areas;
}

} // namespace

QPoint popupOriginOnScreen(const ItemAnchor& itemAnchor, const QSize& size) {
    const std::optional<QPoint> pointer = pointerPosition();
    // sway's usual bar, waybar, hands points inside its own widget, which would pass for points
    // in the bar once sway's work area shows where the bar is.
    const bool swaySession = !qEnvironmentVariableIsEmpty("SWAYSOCK");
    const ItemAnchor anchor =
        swaySession && itemAnchor.kind == ItemAnchor::Kind::hostPoint ? ItemAnchor{} : itemAnchor;
    if (anchor.kind != ItemAnchor::Kind::none) {
        if (QScreen* screen = QGuiApplication::screenAt(anchor.rect.center())) {
            const ScreenAreas areas = areasOf(*screen);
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
    return popoverOrigin(ItemAnchor{}, pointer, size, areasOf(*screen));
}

std::optional<QRect> swayWorkArea(const QByteArray& workspaces, const QRect& screen) {
    const QJsonDocument document = QJsonDocument::fromJson(workspaces);
    for (const QJsonValue& value : document.array()) {
        const QJsonObject workspace = value.toObject();
        const QJsonObject rect = workspace.value(QLatin1String("rect")).toObject();
        const QRect area(rect.value(QLatin1String("x")).toInt(),
                         rect.value(QLatin1String("y")).toInt(),
                         rect.value(QLatin1String("width")).toInt(),
                         rect.value(QLatin1String("height")).toInt());
        if (workspace.value(QLatin1String("visible")).toBool() && !area.isEmpty() &&
            screen.contains(area)) {
            return area;
        }
    }
    return std::nullopt;
}

void popUpMenu(std::unique_ptr<QMenu> menu, const ItemAnchor& anchor) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint origin = popupOriginOnScreen(anchor, menu->sizeHint());
    menu.release()->popup(origin);
}

} // namespace tidepool
