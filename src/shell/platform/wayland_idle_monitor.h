// The user's idle time from the Wayland compositor's idle notifier, over a connection of our own.
#pragma once

#include "shell/platform/wayland_idle_conversation.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QLocalSocket;
class QTimer;

namespace tidepool {

// Where the compositor listens, from the session's facts.
struct WaylandEndpoint {
    // The socket's path; used when there is no descriptor.
    QString socketPath;
    // A connection handed to the process (WAYLAND_SOCKET), or -1.
    int socketDescriptor = -1;
};

// Connects to the compositor on the first ask and keeps the connection, over which the
// compositor says when the user has been idle for a minute and when input comes again; its own
// connection, since Qt's (where Qt runs on Wayland at all) is not ours to read.
class WaylandIdleMonitor : public QObject {
public:
    using Answer = std::function<void(std::optional<std::chrono::milliseconds> idleTime)>;

    // The notification's timeout. rest_after counts whole minutes, so an idle time under a minute
    // never rests the crab, and past it the idle time is known to the event's delivery.
    static constexpr std::chrono::minutes NOTICE_AFTER{1};
    // The longest wait for the compositor to list its globals and take the requests.
    static constexpr std::chrono::seconds SETTLE_BOUND{2};

    explicit WaylandIdleMonitor(WaylandEndpoint endpoint, QObject* parent = nullptr);
    ~WaylandIdleMonitor() override;

    // Calls `answer` with the idle time once the compositor has told whether it tells it (at
    // once after the first time), or with nothing where it does not: no socket, no idle
    // notifier, a protocol error, a lost connection, or no answer within SETTLE_BOUND.
    void ask(Answer answer);

private:
    void connectOnce();
    void readCompositor();
    void failConversation();
    // Gives the answers waiting, once the conversation is past its start.
    void answerWaiting();

    WaylandEndpoint endpoint_;
    WaylandIdleConversation conversation_{NOTICE_AFTER};
    QLocalSocket* socket_ = nullptr;
    QTimer* settleBound_;
    std::vector<Answer> waiting_;
};

} // namespace tidepool
