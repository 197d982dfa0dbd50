// The Wayland wire format: the requests an idle watch sends and the events it reads, as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tidepool::wayland {

// wl_display is always object 1; a client numbers the objects it creates from 2 up.
constexpr std::uint32_t DISPLAY_OBJECT = 1;
// A message's header: its object, then its size in bytes (header included) in the high half and
// its opcode in the low half, both 32-bit words in the host's byte order like every argument.
constexpr std::size_t HEADER_SIZE = 8;
// libwayland's own bound on a message, which no compositor exceeds.
constexpr std::size_t MAX_MESSAGE_SIZE = 4096;

// A request's argument: an integer (int, uint, object or new_id) or a string.
using WireArgument = std::variant<std::uint32_t, std::string_view>;

// A request to `object` as bytes; a string goes as its length with the terminating NUL, its bytes
// and the NUL, padded to a whole word.
std::string encodeRequest(std::uint32_t object, std::uint16_t opcode,
                          const std::vector<WireArgument>& arguments);

struct WireMessage {
    std::uint32_t object = 0;
    std::uint16_t opcode = 0;
    // The arguments' bytes, after the header.
    std::string_view body;
};

enum class SplitStatus { complete, needMore, malformed };

struct MessageSplit {
    SplitStatus status = SplitStatus::needMore;
    // The first message in the bytes, when complete.
    WireMessage message;
    // Its size, to drop from the front of the bytes.
    std::size_t size = 0;
};

// The first message in `bytes` as read so far: complete, cut short, or malformed (a size short of
// the header, past MAX_MESSAGE_SIZE or not a whole number of words).
MessageSplit splitMessage(std::string_view bytes);

// Reads a message's arguments in order; each read is nothing once the body runs out or holds no
// argument of that kind there.
class WireReader {
public:
    explicit WireReader(std::string_view body) : rest_(body) {}

    std::optional<std::uint32_t> word();
    // A string's bytes without its NUL; nothing for a null string or one without its NUL.
    std::optional<std::string> string();
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// wl_registry.global: a global the compositor offers.
struct RegistryGlobal {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;

    bool operator==(const RegistryGlobal&) const = default;
};

std::optional<RegistryGlobal> registryGlobalIn(std::string_view body);

// wl_display.error: the object at fault, the interface's error code and a description.
struct DisplayError {
    std::uint32_t object = 0;
    std::uint32_t code = 0;
    std::string message;

    bool operator==(const DisplayError&) const = default;
};

std::optional<DisplayError> displayErrorIn(std::string_view body);

} // namespace tidepool::wayland
