// The conversation with a Wayland compositor about the user's idleness, apart from its socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidepool {

// Lists the compositor's globals, then asks its idle notifier to say when the first seat has seen
// no input for `timeout` and when input comes again: ext_idle_notifier_v1, counting input alone
// (get_input_idle_notification) where the notifier is of version 2, or else
// org_kde_kwin_idle, which the older compositors offer instead (wlroots up to 0.16). Bytes in,
// bytes out: the caller carries them over the socket.
class WaylandIdleConversation {
public:
    using Clock = std::chrono::steady_clock;

    enum class Stage {
        // Waiting for the end of the registry's globals.
        listing,
        // The notification asked for, waiting for the compositor to have taken the request.
        binding,
        // The compositor tells the idleness.
        watching,
        // No idle notifier, a protocol error, malformed bytes, or the connection lost: the
        // conversation is over and tells nothing.
        failed,
    };

    explicit WaylandIdleConversation(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    // The requests that open the conversation: the registry, and a sync whose answer comes after
    // the registry's globals.
    static std::string opening();
    // Reads `bytes`, the next the compositor sent, received at `now`, and returns the requests to
    // send in answer.
    std::string receive(std::string_view bytes, Clock::time_point now);
    // The connection is lost.
    void fail();

    Stage stage() const { return stage_; }
    // While watching, the user's idle time at `now`: zero until the compositor says idle (the
    // user gave input less than the timeout ago), then the timeout plus the time since; nothing
    // at any other stage.
    std::optional<std::chrono::milliseconds> idleTime(Clock::time_point now) const;

private:
    std::string handle(std::uint32_t object, std::uint16_t opcode, std::string_view body,
                       Clock::time_point now);
    std::string requestNotification();

    struct Global {
        std::uint32_t name = 0;
        std::uint32_t version = 0;
    };

    std::chrono::milliseconds timeout_;
    Stage stage_ = Stage::listing;
    std::string unread_;
    std::optional<Global> seat_;
    std::optional<Global> notifier_;
    std::optional<Global> kdeIdle_;
    std::optional<Clock::time_point> idleSince_;
};

} // namespace tidepool
