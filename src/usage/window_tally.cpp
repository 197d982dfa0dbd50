// Adding up a window's tokens per model, clamped to 64 bits, and merging threads' tallies.
#include "usage/window_tally.h"

#include "usage/model_names.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace tidepool {

int64_t clampToInt64(TokenSum sum) {
    constexpr auto high = std::numeric_limits<int64_t>::max();
    constexpr auto low = std::numeric_limits<int64_t>::min();
    return sum > high ? high : sum < low ? low : static_cast<int64_t>(sum);
}

void WindowTally::addTokens(std::string_view model, TokenSum lineTokens) {
    tokens += lineTokens;
    auto found = byModel.find(model);
    if (found == byModel.end()) {
        byModel.emplace(std::string(model), lineTokens);
    } else {
        found->second += lineTokens;
    }
}

void WindowTally::merge(const WindowTally& other) {
    tokens += other.tokens;
    messages += other.messages;
    if (other.newest && (!newest || *other.newest > *newest)) {
        newest = other.newest;
    }
    for (const auto& [model, sum] : other.byModel) {
        byModel[model] += sum;
    }
}

WindowData WindowTally::toWindowData() const {
    std::vector<std::pair<std::string, int64_t>> rows;
    rows.reserve(byModel.size());
    for (const auto& [model, sum] : byModel) {
        rows.emplace_back(model, clampToInt64(sum));
    }
    // Equal totals by model identifier, as the history's rows: the table's order depends on how
    // it was filled, and two reads of the same lines must give the same list.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(b.second, a.first) < std::tie(a.second, b.first);
    });
    WindowData window;
    window.tokens = clampToInt64(tokens);
    window.messages = messages;
    window.byModel.reserve(rows.size());
    for (auto& [model, sum] : rows) {
        auto name = shortName(model);
        window.byModel.push_back(ModelUsage{name ? std::move(*name) : std::move(model), sum});
    }
    return window;
}

} // namespace tidepool
