// Version-4 identifiers from getrandom (std::random_device where it fails), as 8-4-4-4-12 hex.
#include "system/uuid.h"

#include <random>
#include <sys/random.h>

namespace tidepool {

// Fills the sixteen bytes from getrandom, draws all of them again from std::random_device if that
// stops short, then stamps the version and variant bits. toString only formats what the bytes
// hold.
Uuid randomUuid() {
    Uuid id;
    size_t filled = 0;
    while (filled < id.bytes.size()) {
        const ssize_t got = getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
        if (got <= 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    if (filled < id.bytes.size()) {
        std::random_device device;
        for (auto& byte : id.bytes) {
            byte = static_cast<uint8_t>(device());
        }
    }
    // The high nibble of byte 6 becomes 4 and the top two bits of byte 8 become 10, so 0xFF would
    // turn into 0x4F and 0xBF. The other 122 bits stay as drawn.
    id.bytes[6] = static_cast<uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::string Uuid::toString() const {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(hex[bytes[i] >> 4]);
        text.push_back(hex[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace tidepool
