// The idle notification's requests and the events that move the conversation on.
#include "shell/platform/wayland_idle_conversation.h"

#include "shell/platform/wayland_wire.h"

#include <algorithm>

namespace tidepool {
namespace {

using wayland::encodeRequest;

// The objects this client creates, in the order it creates them.
enum ObjectId : std::uint32_t {
    registryObject = 2,
    listedCallback,
    seatObject,
    notifierObject,
    notificationObject,
    boundCallback,
};

// wl_display
constexpr std::uint16_t SYNC = 0;
constexpr std::uint16_t GET_REGISTRY = 1;
constexpr std::uint16_t DISPLAY_ERROR = 0;
// wl_registry
constexpr std::uint16_t BIND = 0;
constexpr std::uint16_t GLOBAL = 0;
constexpr std::uint16_t GLOBAL_REMOVE = 1;
// wl_callback
constexpr std::uint16_t DONE = 0;
// ext_idle_notifier_v1; org_kde_kwin_idle's get_idle_timeout is its opcode 0.
constexpr std::uint16_t GET_IDLE_NOTIFICATION = 1;
constexpr std::uint16_t GET_INPUT_IDLE_NOTIFICATION = 2;
constexpr std::uint16_t GET_IDLE_TIMEOUT = 0;
// ext_idle_notification_v1 and org_kde_kwin_idle_timeout alike.
constexpr std::uint16_t IDLED = 0;
constexpr std::uint16_t RESUMED = 1;

constexpr std::string_view SEAT = "wl_seat";
constexpr std::string_view NOTIFIER = "ext_idle_notifier_v1";
constexpr std::string_view KDE_IDLE = "org_kde_kwin_idle";
// The newest notifier this client speaks: version 2 adds the notification of input alone.
constexpr std::uint32_t NOTIFIER_VERSION = 2;

std::string bind(std::uint32_t name, std::string_view interface, std::uint32_t version,
                 std::uint32_t id) {
    return encodeRequest(registryObject, BIND, {name, interface, version, id});
}

} // namespace

std::string WaylandIdleConversation::opening() {
    return encodeRequest(wayland::DISPLAY_OBJECT, GET_REGISTRY, {registryObject}) +
           encodeRequest(wayland::DISPLAY_OBJECT, SYNC, {listedCallback});
}

std::string WaylandIdleConversation::receive(std::string_view bytes, Clock::time_point now) {
    std::string requests;
    unread_.append(bytes);
    std::string_view rest = unread_;
    while (stage_ != Stage::failed) {
        const wayland::MessageSplit split = wayland::splitMessage(rest);
        if (split.status == wayland::SplitStatus::needMore) {
            break;
        }
        if (split.status == wayland::SplitStatus::malformed) {
            fail();
            return {};
        }
        requests += handle(split.message.object, split.message.opcode, split.message.body, now);
        rest.remove_prefix(split.size);
    }
    if (stage_ == Stage::failed) {
        unread_.clear();
        return {};
    }
    unread_.erase(0, unread_.size() - rest.size());
    return requests;
}

void WaylandIdleConversation::fail() {
    stage_ = Stage::failed;
    unread_.clear();
    idleSince_.reset();
}

std::optional<std::chrono::milliseconds>
WaylandIdleConversation::idleTime(Clock::time_point now) const {
    if (stage_ != Stage::watching) {
        return std::nullopt;
    }
    if (!idleSince_) {
        return std::chrono::milliseconds::zero();
    }
    return timeout_ + std::chrono::duration_cast<std::chrono::milliseconds>(now - *idleSince_);
}

std::string WaylandIdleConversation::handle(std::uint32_t object, std::uint16_t opcode,
                                            std::string_view body, Clock::time_point now) {
    if (object == wayland::DISPLAY_OBJECT && opcode == DISPLAY_ERROR) {
        fail();
    } else if (object == registryObject && opcode == GLOBAL) {
        const std::optional<wayland::RegistryGlobal> global = wayland::registryGlobalIn(body);
        if (!global) {
            fail();
            return {};
        }
        const Global offered{global->name, global->version};
        // The first of each: a desktop has one seat, and the notifier watches it.
        if (global->interface == SEAT && !seat_) {
            seat_ = offered;
        } else if (global->interface == NOTIFIER && !notifier_) {
            notifier_ = offered;
        } else if (global->interface == KDE_IDLE && !kdeIdle_) {
            kdeIdle_ = offered;
        }
    } else if (object == registryObject && opcode == GLOBAL_REMOVE) {
        // A notification of a seat or notifier gone says nothing more.
        const std::optional<std::uint32_t> name = wayland::WireReader(body).word();
        const auto isGone = [&](const std::optional<Global>& global) {
            return global && name && global->name == *name;
        };
        if (stage_ != Stage::listing && (isGone(seat_) || isGone(notifier_) || isGone(kdeIdle_))) {
            fail();
        }
    } else if (object == listedCallback && opcode == DONE && stage_ == Stage::listing) {
        return requestNotification();
    } else if (object == boundCallback && opcode == DONE && stage_ == Stage::binding) {
        stage_ = Stage::watching;
    } else if (object == notificationObject && opcode == IDLED) {
        // The user has given no input for the timeout up to now.
        idleSince_ = now;
    } else if (object == notificationObject && opcode == RESUMED) {
        idleSince_.reset();
    }
    return {};
}

std::string WaylandIdleConversation::requestNotification() {
    if (!seat_ || (!notifier_ && !kdeIdle_)) {
        fail();
        return {};
    }
    const auto timeout = static_cast<std::uint32_t>(timeout_.count());
    // A seat of version 1 sends nothing this client must read.
    std::string requests = bind(seat_->name, SEAT, 1, seatObject);
    if (notifier_) {
        const std::uint32_t version = std::min(notifier_->version, NOTIFIER_VERSION);
        // Input alone, as the other desktops' idle times count it: a playing video's inhibitor
        // keeps the screen on but is no one at the keyboard.
        const std::uint16_t request =
            version >= 2 ? GET_INPUT_IDLE_NOTIFICATION : GET_IDLE_NOTIFICATION;
        requests +=
            bind(notifier_->name, NOTIFIER, version, notifierObject) +
            encodeRequest(notifierObject, request, {notificationObject, timeout, seatObject});
        // Only the globals bound matter from here.
        kdeIdle_.reset();
    } else {
        requests += bind(kdeIdle_->name, KDE_IDLE, 1, notifierObject) +
                    encodeRequest(notifierObject, GET_IDLE_TIMEOUT,
                                  {notificationObject, seatObject, timeout});
    }
    stage_ = Stage::binding;
    // The compositor answers the sync after the requests before it, or sends an error first.
    return requests + encodeRequest(wayland::DISPLAY_OBJECT, SYNC, {boundCallback});
}

} // namespace tidepool
