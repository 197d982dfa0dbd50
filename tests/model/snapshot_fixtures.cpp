// The two fixed snapshots and a field-wise window comparison (rows are compared without ids).
#include "snapshot_fixtures.h"

#include <utility>

namespace tidepool::test {
namespace {

// Builds two fixed usage snapshots and compares windows by value. The snapshots differ in each
// field set here, so a test can tell which one is on show and notice anything left over from the
// other.
WindowData window(int64_t tokens, int64_t messages, std::vector<ModelUsage> rows) {
    WindowData data;
    data.tokens = tokens;
    data.messages = messages;
    data.byModel = std::move(rows);
    return data;
}

} // namespace

UsageData cacheSnapshot() {
    UsageData data;
    data.fraction5h = 0.1234;
    data.fraction7d = 0.5;
    // The rows add up to the total: 5,000,000 + 429,600 = 5,429,600.
    data.w5h = window(5'429'600, 17, {ModelUsage("opus", 5'000'000), ModelUsage("haiku", 429'600)});
    data.w7d = window(80'000'000, 240, {ModelUsage("opus", 80'000'000)});
    data.isAPISource = true;
    // sys_days counts from midnight UTC, so this is 09:05:03 UTC whatever the machine's time zone.
    data.updatedAt = Instant(std::chrono::sys_days{std::chrono::year{2026} / 1 / 2}) +
                     std::chrono::hours(9) + std::chrono::minutes(5) + std::chrono::seconds(3);
    data.resets5h = data.updatedAt + std::chrono::hours(2);
    // 80 hours are 3 days and 8 hours, which gives 17:05:03 UTC on 5 January.
    data.resets7d = data.updatedAt + std::chrono::hours(80);
    return data;
}

UsageData transcriptSnapshot() {
    UsageData data;
    data.fraction5h = 0.62;
    data.fraction7d = 0.3;
    data.w5h = window(27'280'000, 55, {ModelUsage("sonnet", 27'280'000)});
    data.w7d = window(30'000'000, 70, {ModelUsage("sonnet", 29'000'000), ModelUsage("opus", 1)});
    data.isAPISource = false;
    data.updatedAt = Instant(std::chrono::sys_days{std::chrono::year{2026} / 1 / 3}) +
                     std::chrono::hours(23) + std::chrono::minutes(59) + std::chrono::seconds(58);
    return data;
}

bool sameWindow(const WindowData& a, const WindowData& b) {
    // The size check must come first, as the loop below indexes both lists by the length of a's.
    if (a.tokens != b.tokens || a.messages != b.messages || a.byModel.size() != b.byModel.size()) {
        return false;
    }
    // Rows are compared by position, so the same rows in another order count as different, while
    // two empty lists match.
    for (size_t i = 0; i < a.byModel.size(); ++i) {
        if (a.byModel[i].name != b.byModel[i].name || a.byModel[i].tokens != b.byModel[i].tokens) {
            return false;
        }
    }
    return true;
}

} // namespace tidepool::test
