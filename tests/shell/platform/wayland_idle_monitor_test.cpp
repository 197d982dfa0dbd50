// The compositor's idle time over a real socket: a handed-over connection that tells it, and
// every compositor that does not, each answered with nothing.
#include "shell/platform/wayland_idle_monitor.h"
#include "shell/platform/wayland_wire.h"
#include "support/event_wait.h"
#include "support/temp_tree.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tidepool {
namespace {

using namespace std::chrono_literals;
using wayland::encodeRequest;

struct Asked {
    bool answered = false;
    std::optional<std::chrono::milliseconds> idleTime;
};

Asked askAndWait(WaylandIdleMonitor& monitor) {
    Asked asked;
    monitor.ask([&](std::optional<std::chrono::milliseconds> idleTime) {
        asked = {true, idleTime};
    });
    // Past the bound on the compositor's start, so that a silent one has had its time.
    test::waitUntil([&] { return asked.answered; }, WaylandIdleMonitor::SETTLE_BOUND + 10s);
    return asked;
}

TEST(WaylandIdleMonitor, TellsTheIdleTimeOverAHandedConnection) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // The compositor's whole side, written before the client asks: a seat and a notifier, the
    // answers to both syncs, and idled for the notification between them.
    const std::string compositor =
        encodeRequest(2, 0, {1u, std::string_view("wl_seat"), 7u}) +
        encodeRequest(2, 0, {2u, std::string_view("ext_idle_notifier_v1"), 2u}) +
        encodeRequest(3, 0, {0u}) + encodeRequest(6, 0, {}) + encodeRequest(7, 0, {0u});
    ASSERT_EQ(write(ends[1], compositor.data(), compositor.size()),
              static_cast<ssize_t>(compositor.size()));

    WaylandIdleMonitor monitor({.socketPath = {}, .socketDescriptor = ends[0]});
    const Asked asked = askAndWait(monitor);
    ASSERT_TRUE(asked.answered);
    EXPECT_GE(asked.idleTime, std::optional(std::chrono::milliseconds(1min)));

    // The client asked for a notification of a minute's lack of input on the seat it bound; its
    // requests leave as the event loop runs.
    const std::string notification = encodeRequest(5, 2, {6u, 60000u, 4u});
    std::string requests;
    EXPECT_TRUE(test::waitUntil([&] {
        char buffer[4096];
        const ssize_t size = recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT);
        if (size > 0) {
            requests.append(buffer, static_cast<size_t>(size));
        }
        return requests.find(notification) != std::string::npos;
    }));
    close(ends[1]);
}

TEST(WaylandIdleMonitor, AnswersNothingWhereNoCompositorTellsTheIdleTime) {
    const test::TempTree tree;
    enum class Compositor { none, silent, hangsUp, malformed };
    const struct {
        const char* what;
        Compositor compositor;
        QString path;
    } cases[] = {
        {"no socket", Compositor::none, QString::fromStdString(tree.path("wayland-0"))},
        {"no path", Compositor::none, QString()},
        {"silent", Compositor::silent, QString::fromStdString(tree.path("wayland-1"))},
        {"hangs up", Compositor::hangsUp, QString::fromStdString(tree.path("wayland-2"))},
        {"malformed", Compositor::malformed, QString::fromStdString(tree.path("wayland-3"))},
    };
    for (const auto& c : cases) {
        QLocalServer server;
        if (c.compositor != Compositor::none) {
            ASSERT_TRUE(server.listen(c.path)) << c.what;
        }
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            QLocalSocket* client = server.nextPendingConnection();
            if (c.compositor == Compositor::hangsUp) {
                client->disconnectFromServer();
            } else if (c.compositor == Compositor::malformed) {
                client->write(QByteArray("\x02\0\0\0\x04\0\0\0", 8));
            }
        });
        WaylandIdleMonitor monitor({.socketPath = c.path});
        const Asked asked = askAndWait(monitor);
        EXPECT_TRUE(asked.answered) << c.what;
        EXPECT_EQ(asked.idleTime, std::nullopt) << c.what;
        // Once over, it answers nothing at once.
        bool again = false;
        monitor.ask([&](std::optional<std::chrono::milliseconds> idleTime) {
            again = !idleTime.has_value();
        });
        EXPECT_TRUE(again) << c.what;
    }
}

} // namespace
} // namespace tidepool
