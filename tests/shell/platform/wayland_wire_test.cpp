// The Wayland wire format: requests as bytes, messages split off a stream, arguments read back.
#include "shell/platform/wayland_wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace tidepool::wayland {
namespace {

using namespace std::string_literals;

// Words in the host's byte order, as the wire carries them.
std::string words(std::initializer_list<std::uint32_t> values) {
    // Built by hand and not with encodeRequest, so the expected bytes are independent of the
    // encoder under test.
    std::string bytes;
    for (const std::uint32_t value : values) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return bytes;
}

// The second word holds the size in its upper half and the opcode in its lower, and the size
// includes the 8-byte header. The padded bind is 8 for the header, 4 for the name, 4 for the
// length, 24 for the text and 8 for the last two words, 48 in all. The length word says 21: it
// counts the NUL but not the padding.
TEST(WaylandWire, RequestsCarryTheirSizeAndOpcodeAndPadStringsToWholeWords) {
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"no arguments", encodeRequest(5, 0, {}), words({5, 8u << 16})},
        {"get_registry", encodeRequest(1, 1, {2u}), words({1, 12u << 16 | 1, 2})},
        {"three words", encodeRequest(5, 2, {6u, 60000u, 4u}),
         words({5, 20u << 16 | 2, 6, 60000, 4})},
        // "wl_seat" and its NUL fill two words exactly.
        {"bind, no padding", encodeRequest(2, 0, {7u, std::string_view("wl_seat"), 1u, 4u}),
         words({2, 32u << 16, 7, 8}) + "wl_seat\0"s + words({1, 4})},
        // 20 bytes with the NUL, padded to 24.
        {"bind, padded",
         encodeRequest(2, 0, {9u, std::string_view("ext_idle_notifier_v1"), 2u, 5u}),
         words({2, 48u << 16, 9, 21}) + "ext_idle_notifier_v1\0\0\0\0"s + words({2, 5})},
        {"empty string", encodeRequest(3, 1, {std::string_view()}),
         words({3, 16u << 16 | 1, 1}) + "\0\0\0\0"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bytes, c.expected) << c.what;
        // Every message has to end on a word boundary, or the next one would start out of step.
        EXPECT_EQ(c.bytes.size() % 4, 0u) << c.what;
    }
}

// The size is judged as soon as the header is there, without waiting for a body. A header claiming
// 4100 bytes is malformed at once, while one claiming 4096 only needs more. Both are whole words,
// so the bound alone separates them.
TEST(WaylandWire, MessagesSplitOffTheStreamOnlyWhenWholeAndWellFormed) {
    // Four words, 16 bytes: object 2, then the size with opcode 1, then a body of two words.
    const std::string global = words({2, 16u << 16 | 1, 42, 7});
    const struct {
        const char* what;
        std::string bytes;
        SplitStatus status;
        std::size_t size;
    } cases[] = {
        {"nothing yet", "", SplitStatus::needMore, 0},
        {"half a header", global.substr(0, 5), SplitStatus::needMore, 0},
        {"header only", global.substr(0, 8), SplitStatus::needMore, 0},
        {"one word short", global.substr(0, 12), SplitStatus::needMore, 0},
        {"whole", global, SplitStatus::complete, 16},
        {"whole, the next begun", global + global.substr(0, 6), SplitStatus::complete, 16},
        {"size under the header", words({2, 4u << 16}), SplitStatus::malformed, 0},
        {"size zero", words({2, 0}), SplitStatus::malformed, 0},
        {"size not whole words", words({2, 10u << 16, 0}), SplitStatus::malformed, 0},
        {"size past the bound", words({2, 4100u << 16}), SplitStatus::malformed, 0},
        {"at the bound, cut short", words({2, 4096u << 16}), SplitStatus::needMore, 0},
    };
    for (const auto& c : cases) {
        const MessageSplit split = splitMessage(c.bytes);
        EXPECT_EQ(split.status, c.status) << c.what;
        // The size is how much of the stream the message takes up. It stays 0 unless the message
        // is complete, so nothing is consumed from an unfinished or malformed one.
        EXPECT_EQ(split.size, c.size) << c.what;
    }
    // The four extra bytes belong to the next message and must not show up in this one's body.
    const std::string followed = global + "more";
    const MessageSplit split = splitMessage(followed);
    EXPECT_EQ(split.message.object, 2u);
    EXPECT_EQ(split.message.opcode, 1u);
    EXPECT_EQ(split.message.body, words({42, 7}));
}

// A length of 7 covers "wl_sea" and its NUL, and one byte of padding rounds it up to 8. A length
// of 5 also needs 8 bytes, so a body that stops after 5 is refused. Length 0 is a null string and
// gives no value, while length 1 is an empty string.
TEST(WaylandWire, StringsNeedTheirNulAndTheirPaddingWithinTheBody) {
    const struct {
        const char* what;
        std::string body;
        std::optional<std::string> text;
        // The word after the string, read next.
        std::optional<std::uint32_t> next;
    } cases[] = {
        {"padded", words({7}) + "wl_sea\0\0"s + words({9}), "wl_sea", 9},
        {"one word", words({4}) + "abc\0"s + words({9}), "abc", 9},
        {"empty", words({1}) + "\0\0\0\0"s + words({9}), "", 9},
        {"null string", words({0}) + words({9}), std::nullopt, std::nullopt},
        {"no NUL", words({4}) + "abcd"s + words({9}), std::nullopt, std::nullopt},
        {"padding cut off", words({5}) + "abcd\0"s, std::nullopt, std::nullopt},
        {"length past the body", words({4000}) + "abc\0"s, std::nullopt, std::nullopt},
        {"no length", "ab"s, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        WireReader reader(c.body);
        EXPECT_EQ(reader.string(), c.text) << c.what;
        // The position is checked only after a string that was read. The next word is right only
        // if the padding was skipped too, and nothing may remain after it.
        if (c.text) {
            EXPECT_EQ(reader.word(), c.next) << c.what;
            EXPECT_TRUE(reader.atEnd()) << c.what;
        }
    }
}

TEST(WaylandWire, GlobalsAndErrorsReadOnlyFromExactBodies) {
    // The text has 20 characters, 21 with its NUL, and is padded to 24 before the version word.
    const std::string global = words({7, 21}) + "ext_idle_notifier_v1\0\0\0\0"s + words({2});
    EXPECT_EQ(registryGlobalIn(global), (RegistryGlobal{7, "ext_idle_notifier_v1", 2}));
    // A body with a word too many is refused like one too short, so a message of another shape is
    // not half understood.
    EXPECT_EQ(registryGlobalIn(global + words({0})), std::nullopt);
    // Dropping the last four bytes takes away the version and leaves the string whole.
    EXPECT_EQ(registryGlobalIn(global.substr(0, global.size() - 4)), std::nullopt);

    // The text has 12 characters, so the length is 13 and three bytes of padding follow the NUL.
    const std::string error = words({6, 3, 13}) + "invalid seat\0\0\0\0"s;
    EXPECT_EQ(displayErrorIn(error), (DisplayError{6, 3, "invalid seat"}));
    EXPECT_EQ(displayErrorIn(error + words({0})), std::nullopt);
    EXPECT_EQ(displayErrorIn(words({6, 3})), std::nullopt);
}

} // namespace
} // namespace tidepool::wayland
