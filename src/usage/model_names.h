// The short display names of Claude's models.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tidepool {

// Full model identifier → display name; matched whole and case-sensitively.
const std::unordered_map<std::string, std::string>& shortNames();

// The short name of `modelId`, or absent when the table has none.
std::optional<std::string> shortName(std::string_view modelId);

} // namespace tidepool
