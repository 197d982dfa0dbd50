// sway's IPC against a stand-in server, and the work area in its workspaces.
#include "shell/platform/sway.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tidepool {
namespace {

// The first output's full rectangle, bar included. Its last row is 799, so a screen starting at y
// 800 touches it without overlapping.
const QRect WHOLE(0, 0, 1280, 800);

// A sway IPC socket that takes one message and answers with `reply` as written, then hangs up.
class SwayStandIn {
public:
    // The socket is bound and listening before the thread starts, so a client can connect as soon
    // as the constructor returns; the backlog holds the connection until accept takes it.
    explicit SwayStandIn(QByteArray reply) : path_(tree_.path("sway-ipc.sock")) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy leaves out the terminating NUL, which the zeroed structure supplies. The path
        // therefore has to be shorter than sun_path.
        std::memcpy(address.sun_path, path_.c_str(), path_.size());
        // GoogleTest's fatal assertions cannot be used in a constructor, so the failure is only
        // recorded. The thread still starts, and its accept then fails and ends it.
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, 1) != 0) {
            ADD_FAILURE() << "cannot listen at " << path_;
        }
        // The reply is captured by value, since the constructor's parameter is gone while the
        // thread may still be running.
        server_ = std::thread([this, reply] {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            // The fixed header is 14 bytes: six of magic, four of length and four of type, as
            // message() lays them out.
            std::array<char, 14> header{};
            if (readAll(client, header.data(), header.size())) {
                // The header is kept before the payload is read, so a message cut short still
                // shows up in the comparison as a bare header.
                received_ = QByteArray(header.data(), header.size());
                std::uint32_t length = 0;
                // The length sits at offset 6, which is not aligned for a 32-bit integer, so it is
                // copied out in the host's byte order.
                std::memcpy(&length, header.data() + 6, 4);
                QByteArray payload(static_cast<qsizetype>(length), '\0');
                if (readAll(client, payload.data(), payload.size())) {
                    received_ += payload;
                }
            }
            // In two writes, as a reply may arrive.
            const qsizetype half = reply.size() / 2;
            // The program may hang up before reading it all.
            (void)!send(client, reply.constData(), static_cast<size_t>(half), MSG_NOSIGNAL);
            (void)!send(client, reply.constData() + half, static_cast<size_t>(reply.size() - half),
                        MSG_NOSIGNAL);
            close(client);
        });
    }
    ~SwayStandIn() {
        // Unblocks an accept that no client came to.
        shutdown(listener_, SHUT_RDWR);
        // The thread is no longer joinable if received() has already waited for it, and joining
        // twice would throw.
        if (server_.joinable()) {
            server_.join();
        }
        // The listener is closed only after the join, so the thread cannot call accept on a number
        // that has been given to another descriptor.
        close(listener_);
    }

    QString path() const { return QString::fromStdString(path_); }
    // The message the program sent, header and payload; read once the request has returned.
    QByteArray received() {
        // Joining first makes the thread's writes to received_ visible here without a lock. A call
        // made before the client connects would end the accept and return nothing.
        shutdown(listener_, SHUT_RDWR);
        if (server_.joinable()) {
            server_.join();
        }
        return received_;
    }

private:
    // A stream may deliver fewer bytes than asked for, so reading goes on until the count is met;
    // an early end or an error gives false. A size of zero succeeds without reading, so a message
    // with no payload does not block.
    static bool readAll(int fd, char* data, qsizetype size) {
        while (size > 0) {
            const ssize_t done = read(fd, data, static_cast<size_t>(size));
            if (done <= 0) {
                return false;
            }
            data += done;
            size -= done;
        }
        return true;
    }

    // This member has to stay ahead of path_, because members are initialised in the order of
    // declaration and path_ is made from the tree.
    test::TempTree tree_;
    std::string path_;
    int listener_ = -1;
    std::thread server_;
    // Written by the server thread without a lock, so it may be read only after that thread has
    // been joined.
    QByteArray received_;
};

// Builds both the expected requests and the scripted replies. The length counts the payload alone:
// message(1, "[{}]") is 18 bytes long with a length of 4, and chopping two bytes leaves a header
// that promises more than follows.
QByteArray message(std::uint32_t type, const QByteArray& payload) {
    QByteArray bytes("i3-ipc");
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    return bytes + payload;
}

// An empty payload is a valid result and differs from no result, which stands for a reply that is
// cut short, absent or too large. The oversized case is one byte past the limit, 1048577 spaces.
TEST(SwayIpc, SendsTheTypedMessageAndReturnsTheWholeReplyPayload) {
    const struct {
        const char* what;
        std::uint32_t type;
        QByteArray payload;
        QByteArray reply;
        std::optional<QByteArray> result;
    } cases[] = {
        {"workspaces", sway::GET_WORKSPACES, "", message(1, R"([{"num": 1}])"),
         QByteArray(R"([{"num": 1}])")},
        {"a command", sway::RUN_COMMAND, "[id=7] move absolute position 9 30",
         message(0, R"([{"success": true}])"), QByteArray(R"([{"success": true}])")},
        {"an empty reply", sway::GET_WORKSPACES, "", message(1, ""), QByteArray("")},
        {"cut off in the payload", sway::GET_WORKSPACES, "", message(1, "[{}]").chopped(2),
         std::nullopt},
        {"cut off in the header", sway::GET_WORKSPACES, "", QByteArray("i3-ipc\x04"), std::nullopt},
        {"no reply", sway::GET_WORKSPACES, "", QByteArray(), std::nullopt},
        {"a reply over 1 MiB", sway::GET_WORKSPACES, "", message(1, QByteArray((1 << 20) + 1, ' ')),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SwayStandIn sway(c.reply);
        // The request has to come back before received() is called, since received() shuts the
        // listener down.
        EXPECT_EQ(sway::request(sway.path(), c.type, c.payload), c.result) << c.what;
        EXPECT_EQ(sway.received(), message(c.type, c.payload)) << c.what;
    }
}

// The two ways to have no server are an empty path and a path in an existing folder where no
// socket was made.
TEST(SwayIpc, NothingWithoutASocketOrAServerOnIt) {
    const test::TempTree tree;
    EXPECT_EQ(sway::request(QString(), sway::GET_WORKSPACES), std::nullopt);
    EXPECT_EQ(sway::request(QString::fromStdString(tree.path("none.sock")), sway::GET_WORKSPACES),
              std::nullopt);
}

// Visibility decides, not focus: workspace 3 is unfocused yet gives the second screen its area of
// 1920 by 1050. Hidden workspace 2 covers the whole first screen, so picking it would lose the 30
// pixels kept for the bar.
TEST(SwayWorkArea, TheVisibleWorkspaceOnTheScreenLeavesOutTheBars) {
    // Two outputs side by side, a 30-pixel bar on the first; workspace 2 is hidden.
    const QByteArray reply = R"([
        {"num": 1, "name": "1", "visible": true, "focused": true,
         "rect": {"x": 0, "y": 30, "width": 1280, "height": 770}},
        {"num": 2, "name": "2", "visible": false, "focused": false,
         "rect": {"x": 0, "y": 0, "width": 1280, "height": 800}},
        {"num": 3, "name": "3", "visible": true, "focused": false,
         "rect": {"x": 1280, "y": 0, "width": 1920, "height": 1050}}
    ])";
    const struct {
        const char* what;
        QByteArray reply;
        QRect screen;
        std::optional<QRect> area;
    } cases[] = {
        {"first screen", reply, WHOLE, QRect(0, 30, 1280, 770)},
        {"second screen", reply, QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1050)},
        {"a screen sway does not list", reply, QRect(0, 800, 1280, 800), std::nullopt},
        {"only hidden workspaces", R"([{"visible": false, "rect": {"x": 0, "y": 30,
             "width": 1280, "height": 770}}])",
         WHOLE, std::nullopt},
        {"an empty rectangle", R"([{"visible": true, "rect": {"x": 0, "y": 0, "width": 0,
             "height": 0}}])",
         WHOLE, std::nullopt},
        {"not JSON", "i3-ipc", WHOLE, std::nullopt},
        {"an object, not a list", R"({"visible": true})", WHOLE, std::nullopt},
        {"nothing", "", WHOLE, std::nullopt},
    };
    for (const auto& c : cases) {
        // The work area is computed from the reply's bytes alone, so no server is needed. Unusable
        // JSON, an empty rectangle and an unmatched screen all give no area, not an empty one.
        EXPECT_EQ(sway::workArea(c.reply, c.screen), c.area) << c.what;
    }
}

} // namespace
} // namespace tidepool
