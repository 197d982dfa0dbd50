// sway's IPC over a local socket, and reading its replies.
#include "shell/platform/sway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <array>
#include <cstring>

namespace tidepool::sway {
namespace {

// Bounds each single wait, not the whole request: a reply that comes in several pieces can take
// several steps.
constexpr int STEP_MS = 200;
constexpr std::uint32_t MAX_REPLY = 1 << 20;
// Each message and reply starts with "i3-ipc", the payload's length and the message type, both
// in the host's byte order.
constexpr std::array<char, 6> MAGIC{'i', '3', '-', 'i', 'p', 'c'};
// 6 bytes of magic, 4 of length and 4 of type.
constexpr qsizetype HEADER = 14;

// Reads exactly `size` bytes, waiting at most a step for each arrival.
std::optional<QByteArray> readExactly(QLocalSocket& socket, qsizetype size) {
    QByteArray data;
    while (data.size() < size) {
        // Bytes already buffered are taken first, since waitForReadyRead waits for new data and
        // could time out with the rest already here. A 14-byte header arriving as 10 and then 4
        // bytes takes two rounds; a size of 0 returns an empty array without waiting.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(STEP_MS)) {
            return std::nullopt;
        }
        data += socket.read(size - data.size());
    }
    return data;
}

} // namespace

// Blocks the calling thread, and opens a new connection for each request, which closes when
// `socket` goes out of scope.
std::optional<QByteArray> request(const QString& path, std::uint32_t type,
                                  const QByteArray& payload) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(STEP_MS)) {
        return std::nullopt;
    }
    QByteArray message(MAGIC.data(), MAGIC.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    socket.write(message);
    // write() only queues the bytes; with no event loop running in this function, these waits are
    // what sends them.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(STEP_MS)) {
            return std::nullopt;
        }
    }
    const std::optional<QByteArray> header = readExactly(socket, HEADER);
    if (!header) {
        return std::nullopt;
    }
    std::uint32_t replyLength = 0;
    // The length follows the 6 bytes of magic, an offset that is not aligned for a 32-bit read,
    // hence memcpy. It is checked before the payload is read, so an oversized reply is dropped
    // without being collected.
    std::memcpy(&replyLength, header->constData() + 6, 4);
    if (replyLength > MAX_REPLY) {
        return std::nullopt;
    }
    return readExactly(socket, static_cast<qsizetype>(replyLength));
}

// Window 42 and origin (10, 20) give "[id=42] move absolute position 10 20"; for atEachMap,
// "for_window " goes in front, which makes sway keep it as a rule.
QByteArray moveCommand(WId window, QPoint origin, MoveWhen when) {
    const QByteArray move = "[id=" + QByteArray::number(window) + "] move absolute position " +
                            QByteArray::number(origin.x()) + " " + QByteArray::number(origin.y());
    return when == MoveWhen::atEachMap ? "for_window " + move : move;
}

std::optional<QRect> workArea(const QByteArray& workspaces, const QRect& screen) {
    const QJsonDocument document = QJsonDocument::fromJson(workspaces);
    // Text that is not a JSON array yields an empty array here, and so nothing.
    for (const QJsonValue& value : document.array()) {
        const QJsonObject workspace = value.toObject();
        const QJsonObject rect = workspace.value(QLatin1String("rect")).toObject();
        const QRect area(rect.value(QLatin1String("x")).toInt(),
                         rect.value(QLatin1String("y")).toInt(),
                         rect.value(QLatin1String("width")).toInt(),
                         rect.value(QLatin1String("height")).toInt());
        // Several outputs can each have a visible workspace, so the rectangle must also lie within
        // `screen`. On a 1920x1080 screen at (0, 0), a workspace at (0, 30) of 1920x1050 is
        // returned. Missing numbers read as 0, which leaves an empty area that is skipped.
        if (workspace.value(QLatin1String("visible")).toBool() && !area.isEmpty() &&
            screen.contains(area)) {
            return area;
        }
    }
    return std::nullopt;
}

} // namespace tidepool::sway
