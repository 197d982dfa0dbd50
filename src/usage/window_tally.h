// Running totals of one window while transcripts are read, merged across scanning threads.
#pragma once

#include "usage/records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tidepool {

// Sums are kept exact in 128 bits and clamped to the signed 64-bit range only when the window
// is finished, so that no addition can wrap and the result does not depend on file order.
__extension__ typedef __int128 TokenSum;

// Lets the model table be searched with a string_view, without making a string per line.
struct ModelKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct WindowTally {
    TokenSum tokens = 0;
    int64_t messages = 0;
    std::unordered_map<std::string, TokenSum, ModelKeyHash, std::equal_to<>> byModel;
    // The instant of the newest line counted, where the count knows it.
    std::optional<Instant> newest;

    void addMessage() { ++messages; }
    void addTokens(std::string_view model, TokenSum lineTokens);
    void merge(const WindowTally& other);
    // byModel as rows with short names, largest total first.
    WindowData toWindowData() const;
};

int64_t clampToInt64(TokenSum sum);

} // namespace tidepool
