// The idle notifier's conversation against scripted compositors: which protocol it asks, what it
// tells of the idleness, and every way it ends telling nothing.
#include "shell/platform/wayland_idle_conversation.h"
#include "shell/platform/wayland_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidepool {
namespace {

using namespace std::chrono_literals;
using wayland::encodeRequest;
using Stage = WaylandIdleConversation::Stage;

// Sent on the wire in milliseconds, which is why the expected requests carry 60000.
constexpr std::chrono::milliseconds TIMEOUT = 60s;
// An arbitrary origin: the conversation is given its times as arguments, so minutes of idleness
// are tested without waiting.
const WaylandIdleConversation::Clock::time_point START{};

// One entry of the compositor's registry. The name is the number used to bind the global and to
// announce its removal; it is not an object id.
struct Offered {
    std::uint32_t name;
    std::string_view interface;
    std::uint32_t version;
};

// What a compositor sends: events are framed as requests are.
std::string globals(const std::vector<Offered>& offered) {
    std::string bytes;
    for (const Offered& global : offered) {
        // Object 2 is the registry created by the opening, and event 0 announces a global.
        bytes += encodeRequest(2, 0, {global.name, global.interface, global.version});
    }
    return bytes;
}
std::string done(std::uint32_t callback) {
    // A finished callback is two events: done on the callback itself, then the display, object 1,
    // releasing its id.
    return encodeRequest(callback, 0, {0u}) + encodeRequest(1, 1, {callback});
}
// The scripts rely on fixed object ids: 2 is the registry, 3 the first sync, 4 the seat, 5 the
// notifier, 6 the notification and 7 the second sync. Creating another object in between would
// shift them and break these constants.
const std::string LISTED = done(3);
const std::string BOUND = done(7);
// Idled and resumed are events 0 and 1 of the notification, object 6.
const std::string IDLED = encodeRequest(6, 0, {});
const std::string RESUMED = encodeRequest(6, 1, {});

std::string bind(std::uint32_t name, std::string_view interface, std::uint32_t version,
                 std::uint32_t id) {
    // The registry does not know which type it creates, so a bind spells out the interface and
    // version ahead of the new id.
    return encodeRequest(2, 0, {name, interface, version, id});
}
// A second sync follows the binding requests. Its answer shows that the compositor has handled
// them, and only then does the conversation start watching.
const std::string BOUND_SYNC = encodeRequest(1, 0, {7u});

// A conversation past the listing of `offered`; the requests it sent in answer.
std::string listed(WaylandIdleConversation& conversation, const std::vector<Offered>& offered) {
    // wl_seat's capabilities and name come to the seat, which asks nothing of them.
    return conversation.receive(globals(offered) + LISTED, START);
}

TEST(WaylandIdleConversation, OpensWithTheRegistryAndASync) {
    // The registry is asked for first, so the sync's answer arrives after the globals that already
    // exist and marks the end of the listing.
    EXPECT_EQ(WaylandIdleConversation::opening(),
              encodeRequest(1, 1, {2u}) + encodeRequest(1, 0, {3u}));
}

// The seat is bound first, at version 1, even when the notifier is listed ahead of it. The
// notifier's version is the lower of the offered one and 2, so an offer of 5 is bound at 2.
// Version 2 uses request 2 and version 1 uses request 1.
TEST(WaylandIdleConversation, AsksTheNotifierItFindsForANotificationOnTheFirstSeat) {
    const std::string seat = bind(1, "wl_seat", 1, 4);
    const struct {
        const char* what;
        std::vector<Offered> offered;
        std::string requests;
    } cases[] = {
        {"version 2: input alone",
         {{1, "wl_seat", 7}, {9, "ext_idle_notifier_v1", 2}},
         seat + bind(9, "ext_idle_notifier_v1", 2, 5) + encodeRequest(5, 2, {6u, 60000u, 4u})},
        {"a newer notifier is bound at version 2",
         {{1, "wl_seat", 7}, {9, "ext_idle_notifier_v1", 5}},
         seat + bind(9, "ext_idle_notifier_v1", 2, 5) + encodeRequest(5, 2, {6u, 60000u, 4u})},
        {"version 1",
         {{9, "ext_idle_notifier_v1", 1}, {1, "wl_seat", 8}},
         seat + bind(9, "ext_idle_notifier_v1", 1, 5) + encodeRequest(5, 1, {6u, 60000u, 4u})},
        // get_idle_timeout takes the seat before the timeout.
        {"KDE's, as wlroots 0.15 offers",
         {{1, "wl_seat", 7}, {4, "wl_output", 4}, {12, "org_kde_kwin_idle", 1}},
         seat + bind(12, "org_kde_kwin_idle", 1, 5) + encodeRequest(5, 0, {6u, 4u, 60000u})},
        {"both: the standard one",
         {{12, "org_kde_kwin_idle", 1}, {1, "wl_seat", 7}, {9, "ext_idle_notifier_v1", 1}},
         seat + bind(9, "ext_idle_notifier_v1", 1, 5) + encodeRequest(5, 1, {6u, 60000u, 4u})},
        {"the first of two seats",
         {{1, "wl_seat", 7}, {2, "wl_seat", 7}, {9, "ext_idle_notifier_v1", 2}},
         seat + bind(9, "ext_idle_notifier_v1", 2, 5) + encodeRequest(5, 2, {6u, 60000u, 4u})},
    };
    for (const auto& c : cases) {
        WaylandIdleConversation conversation(TIMEOUT);
        EXPECT_EQ(listed(conversation, c.offered), c.requests + BOUND_SYNC) << c.what;
        EXPECT_EQ(conversation.stage(), Stage::binding) << c.what;
        // Until the second sync is answered the idle time is unknown, which is told as no value
        // and not as zero.
        EXPECT_EQ(conversation.idleTime(START), std::nullopt) << c.what;
    }
}

// Both a seat and a known notifier are required. With either missing the conversation fails as
// soon as the listing ends and sends nothing, not even a bind for the one it found.
TEST(WaylandIdleConversation, WithoutANotifierOrASeatItTellsNothing) {
    const std::vector<Offered> cases[] = {
        {},
        {{1, "wl_seat", 7}},
        {{1, "wl_seat", 7}, {3, "zwp_idle_inhibit_manager_v1", 1}},
        {{9, "ext_idle_notifier_v1", 2}},
        {{12, "org_kde_kwin_idle", 1}},
    };
    for (const auto& offered : cases) {
        WaylandIdleConversation conversation(TIMEOUT);
        EXPECT_EQ(listed(conversation, offered), "") << offered.size();
        EXPECT_EQ(conversation.stage(), Stage::failed) << offered.size();
        EXPECT_EQ(conversation.idleTime(START), std::nullopt) << offered.size();
    }
}

TEST(WaylandIdleConversation, IdleTimeIsZeroUntilIdledThenTheTimeoutAndTheTimeSince) {
    WaylandIdleConversation conversation(TIMEOUT);
    listed(conversation, {{1, "wl_seat", 7}, {9, "ext_idle_notifier_v1", 2}});
    // The answer to the second sync calls for no further request; it only moves the stage to
    // watching.
    EXPECT_EQ(conversation.receive(BOUND, START), "");
    EXPECT_EQ(conversation.stage(), Stage::watching);
    // Before any idled event the user counts as active, however much time has passed.
    EXPECT_EQ(conversation.idleTime(START + 30s), 0ms);

    // The event comes once the timeout has already run out, so input stopped 60 seconds earlier,
    // at 10 seconds.
    conversation.receive(IDLED, START + 70s);
    EXPECT_EQ(conversation.idleTime(START + 70s), 60s);
    // Five minutes is 300 seconds, 230 after the event at 70. Adding the timeout of 60 gives 290
    // seconds.
    EXPECT_EQ(conversation.idleTime(START + 5min), 60s + 230s);

    conversation.receive(RESUMED, START + 6min);
    EXPECT_EQ(conversation.idleTime(START + 6min + 30s), 0ms);
    // A second idle spell counts from its own event: one second after it the answer is 61 seconds,
    // with nothing left over from the first.
    conversation.receive(IDLED, START + 8min);
    EXPECT_EQ(conversation.idleTime(START + 8min + 1s), 61s);
}

TEST(WaylandIdleConversation, BytesCutAnywhereReadAsTheWhole) {
    // The stream runs from the listing to idled, with an event for the seat in the middle that has
    // to be skipped. Reading it through ends in the watching stage with an idle time of 60
    // seconds.
    const std::string stream = globals({{1, "wl_seat", 7}, {9, "ext_idle_notifier_v1", 2}}) +
                               LISTED + encodeRequest(4, 0, {3u}) + BOUND + IDLED;
    WaylandIdleConversation whole(TIMEOUT);
    const std::string requests = whole.receive(stream, START);
    // The cut runs from 1 to one less than the size, so both parts hold bytes. Depending on where
    // it falls, the requests leave in the first call or the second, so the two outputs are joined
    // before comparing.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        WaylandIdleConversation parts(TIMEOUT);
        std::string sent = parts.receive(stream.substr(0, cut), START);
        sent += parts.receive(stream.substr(cut), START);
        EXPECT_EQ(sent, requests) << cut;
        EXPECT_EQ(parts.stage(), Stage::watching) << cut;
        EXPECT_EQ(parts.idleTime(START), 60s) << cut;
    }
    WaylandIdleConversation byBytes(TIMEOUT);
    std::string sent;
    // Single bytes make the conversation keep an unfinished message over many calls, where the
    // two-part cuts need it kept over one.
    for (const char byte : stream) {
        sent += byBytes.receive(std::string_view(&byte, 1), START);
    }
    EXPECT_EQ(sent, requests);
    EXPECT_EQ(byBytes.idleTime(START), 60s);
}

TEST(WaylandIdleConversation, ErrorsMalformedBytesAndLostGlobalsEndIt) {
    // Event 0 of the display carries the object at fault, a code and a text. Any such error ends
    // the conversation, whichever stage it is in.
    const std::string error = encodeRequest(1, 0, {6u, 0u, std::string_view("invalid timeout")});
    // Removals go by registry name: 1 is the seat and 9 the notifier, and losing either is final.
    // Name 4 is an output that was never bound, so its removal changes nothing, as do a later
    // global and events the conversation does not use.
    const struct {
        const char* what;
        // Sent after the listing of a seat and a notifier.
        std::string bytes;
        Stage stage;
    } cases[] = {
        {"a protocol error before the sync's answer", error + BOUND, Stage::failed},
        {"a protocol error while watching", BOUND + error, Stage::failed},
        {"a size under the header",
         BOUND + encodeRequest(6, 0, {}).substr(0, 4) + std::string("\x04\0\0\0", 4),
         Stage::failed},
        {"a malformed global", BOUND + encodeRequest(2, 0, {5u}), Stage::failed},
        {"the seat removed", BOUND + encodeRequest(2, 1, {1u}), Stage::failed},
        {"the notifier removed", BOUND + encodeRequest(2, 1, {9u}), Stage::failed},
        {"another global removed", BOUND + encodeRequest(2, 1, {4u}), Stage::watching},
        {"a new global", BOUND + globals({{20, "wl_output", 4}}), Stage::watching},
        {"events for other objects", BOUND + encodeRequest(4, 0, {3u}) + encodeRequest(6, 7, {}),
         Stage::watching},
    };
    for (const auto& c : cases) {
        WaylandIdleConversation conversation(TIMEOUT);
        listed(conversation,
               {{1, "wl_seat", 7}, {4, "wl_output", 4}, {9, "ext_idle_notifier_v1", 2}});
        // Idled is added to every case. After a failure it has to be ignored, and while watching
        // it gives the idle time checked below.
        EXPECT_EQ(conversation.receive(c.bytes + IDLED, START), "") << c.what;
        EXPECT_EQ(conversation.stage(), c.stage) << c.what;
        EXPECT_EQ(conversation.idleTime(START).has_value(), c.stage == Stage::watching) << c.what;
        // Nothing read after the end brings it back.
        conversation.receive(BOUND + RESUMED, START);
        EXPECT_EQ(conversation.stage(), c.stage) << c.what;
    }

    WaylandIdleConversation lost(TIMEOUT);
    listed(lost, {{1, "wl_seat", 7}, {9, "ext_idle_notifier_v1", 2}});
    lost.receive(BOUND + IDLED, START);
    // The owner can end the conversation itself. The idle time known until then is dropped, so a
    // stale value is not reported.
    lost.fail();
    EXPECT_EQ(lost.idleTime(START), std::nullopt);
}

} // namespace
} // namespace tidepool
