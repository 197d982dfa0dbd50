// sway's IPC, for what sway tells X11 clients nothing of.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWindow>

#include <cstdint>
#include <optional>

namespace tidepool::sway {

// IPC message types.
constexpr std::uint32_t RUN_COMMAND = 0;
constexpr std::uint32_t GET_WORKSPACES = 1;

// Sends one message of `type` to the sway IPC socket at `socket` and returns the reply's payload.
// Every step is bounded (a fifth of a second each), since the answers only refine what the
// program does; nothing on any failure or a reply over 1 MiB.
std::optional<QByteArray> request(const QString& socket, std::uint32_t type,
                                  const QByteArray& payload = {});

enum class MoveWhen { now, atEachMap };

// The command that moves the floating X11 window `window` to `origin` in sway's layout, now or
// as a rule that runs each time the window maps.
QByteArray moveCommand(WId window, QPoint origin, MoveWhen when);

// The work area of `screen` in sway's reply to GET_WORKSPACES (a JSON array): the rectangle of
// the workspace visible on that screen, which leaves out the bars. Nothing when the reply holds no
// such workspace.
std::optional<QRect> workArea(const QByteArray& workspaces, const QRect& screen);

} // namespace tidepool::sway
