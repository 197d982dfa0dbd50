// Encoding Wayland requests and splitting and reading the compositor's messages.
#include "shell/platform/wayland_wire.h"

#include <cstring>

namespace tidepool::wayland {
namespace {

// Outgoing requests are built body first, since the header carries the total size, while incoming
// bytes are cut into one message by splitMessage and then read argument by argument through
// WireReader. A split message's body is a view into the caller's bytes, so it must be read before
// they are dropped or changed. An event is accepted only when its arguments all read and no bytes
// are left over.
constexpr std::size_t WORD = 4;

// Rounds up to a multiple of four: 5 gives (5 + 3) / 4 * 4 = 8, and 8 stays 8.
std::size_t paddedToWord(std::size_t size) {
    return (size + WORD - 1) / WORD * WORD;
}

void appendWord(std::string& bytes, std::uint32_t word) {
    bytes.append(reinterpret_cast<const char*>(&word), WORD);
}

// Copies rather than casts, as the view may start at an unaligned address; callers check
// beforehand that four bytes are there.
std::uint32_t wordAt(std::string_view bytes, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, WORD);
    return word;
}

} // namespace

std::string encodeRequest(std::uint32_t object, std::uint16_t opcode,
                          const std::vector<WireArgument>& arguments) {
    std::string body;
    for (const WireArgument& argument : arguments) {
        if (const auto* word = std::get_if<std::uint32_t>(&argument)) {
            appendWord(body, *word);
            continue;
        }
        const std::string_view text = std::get<std::string_view>(argument);
        appendWord(body, static_cast<std::uint32_t>(text.size() + 1));
        body.append(text);
        // The fill includes the NUL: a five-byte text has length word 6 and gets 8 - 5 = 3 zero
        // bytes.
        body.append(paddedToWord(text.size() + 1) - text.size(), '\0');
    }
    std::string bytes;
    appendWord(bytes, object);
    appendWord(bytes, static_cast<std::uint32_t>((HEADER_SIZE + body.size()) << 16) | opcode);
    return bytes + body;
}

MessageSplit splitMessage(std::string_view bytes) {
    if (bytes.size() < HEADER_SIZE) {
        return {};
    }
    const std::uint32_t sizeAndOpcode = wordAt(bytes, WORD);
    const std::size_t size = sizeAndOpcode >> 16;
    // Tested before asking for more bytes, so a bad size is reported once the header is in, and
    // the body's length below cannot wrap under zero.
    if (size < HEADER_SIZE || size > MAX_MESSAGE_SIZE || size % WORD != 0) {
        return {.status = SplitStatus::malformed, .message = {}, .size = 0};
    }
    if (bytes.size() < size) {
        return {};
    }
    return {.status = SplitStatus::complete,
            .message = {.object = wordAt(bytes, 0),
                        .opcode = static_cast<std::uint16_t>(sizeAndOpcode & 0xffff),
                        .body = bytes.substr(HEADER_SIZE, size - HEADER_SIZE)},
            .size = size};
}

std::optional<std::uint32_t> WireReader::word() {
    if (rest_.size() < WORD) {
        return std::nullopt;
    }
    const std::uint32_t word = wordAt(rest_, 0);
    rest_.remove_prefix(WORD);
    return word;
}

std::optional<std::string> WireReader::string() {
    const std::optional<std::uint32_t> length = word();
    // The order matters: ruling out zero keeps *length - 1 from wrapping, and the size test keeps
    // the index inside the body.
    if (!length || *length == 0 || paddedToWord(*length) > rest_.size() ||
        rest_[*length - 1] != '\0') {
        return std::nullopt;
    }
    std::string text(rest_.substr(0, *length - 1));
    rest_.remove_prefix(paddedToWord(*length));
    return text;
}

std::optional<RegistryGlobal> registryGlobalIn(std::string_view body) {
    WireReader reader(body);
    const auto name = reader.word();
    auto interface = reader.string();
    const auto version = reader.word();
    if (!name || !interface || !version || !reader.atEnd()) {
        return std::nullopt;
    }
    return RegistryGlobal{*name, std::move(*interface), *version};
}

std::optional<DisplayError> displayErrorIn(std::string_view body) {
    WireReader reader(body);
    const auto object = reader.word();
    const auto code = reader.word();
    auto message = reader.string();
    if (!object || !code || !message || !reader.atEnd()) {
        return std::nullopt;
    }
    return DisplayError{*object, *code, std::move(*message)};
}

} // namespace tidepool::wayland
