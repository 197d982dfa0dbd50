// The table of short model names.
#include "usage/model_names.h"

namespace tidepool {

// Builds the table during the first call and returns that same table by reference from then on;
// C++ initializes a static local once even when threads race to it.
const std::unordered_map<std::string, std::string>& shortNames() {
    static const std::unordered_map<std::string, std::string> table = {
        {"claude-sonnet-4-6", "sonnet-4-6"},        {"claude-opus-4-6", "opus-4-6"},
        {"claude-haiku-4-5-20251001", "haiku-4-5"}, {"claude-sonnet-4-5-20250929", "sonnet-4-5"},
        {"claude-opus-4-5-20251101", "opus-4-5"},   {"claude-opus-4-1-20250805", "opus-4-1"},
    };
    return table;
}

std::optional<std::string> shortName(std::string_view modelId) {
    const auto& table = shortNames();
    // The map's keys are std::string, so the view is copied to search for it.
    const auto found = table.find(std::string(modelId));
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace tidepool
