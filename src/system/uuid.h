// Random 128-bit identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tidepool {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    bool operator==(const Uuid&) const = default;
    // Lower-case 8-4-4-4-12 hexadecimal form.
    std::string toString() const;
};

// A fresh version-4 UUID from the kernel's random source.
Uuid randomUuid();

} // namespace tidepool
