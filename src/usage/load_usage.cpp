// The usage snapshot: both windows, and the fractions from the rate-limit cache or the estimate.
#include "usage/load_usage.h"

#include "usage/rate_limits_cache.h"
#include "usage/settings.h"

#include <utility>

namespace tidepool {

UsageData loadUsageWith(TranscriptLedger& ledger, const std::string& projectsDir,
                        const std::string& rateCache, const CancelToken& cancel) {
    // One read of each file serves both windows, tallied at one instant.
    ledger.update(projectsDir, currentInstant(), cancel);
    return usageOf(ledger.tally(5), ledger.tally(168), rateCache);
}

UsageData usageOf(WindowData w5h, WindowData w7d, const std::string& rateCache) {
    UsageData data;
    data.w5h = std::move(w5h);
    data.w7d = std::move(w7d);
    if (const auto limits = loadRateLimitsCacheFrom(rateCache, currentInstant())) {
        data.isAPISource = true;
        data.pct5h = limits->p5h;
        data.pct7d = limits->p7d;
        data.resets5h = limits->resets5h;
        data.resets7d = limits->resets7d;
    } else {
        data.pct5h = static_cast<double>(data.w5h.tokens) / LIMIT_5H;
        data.pct7d = static_cast<double>(data.w7d.tokens) / LIMIT_7D;
    }
    data.updatedAt = currentInstant();
    return data;
}

UsageData loadUsageFrom(const std::string& projectsDir, const std::string& rateCache,
                        const CancelToken& cancel) {
    TranscriptLedger ledger(168);
    return loadUsageWith(ledger, projectsDir, rateCache, cancel);
}

IncrementalUsage::IncrementalUsage() : IncrementalUsage(projectsDir(), rateCache()) {}

IncrementalUsage::IncrementalUsage(std::string projectsDir, std::string rateCache)
    : projectsDir_(std::move(projectsDir)), rateCache_(std::move(rateCache)), ledger_(168) {}

UsageData IncrementalUsage::load(const CancelToken& cancel) {
    const std::lock_guard hold(lock_);
    return loadUsageWith(ledger_, projectsDir_, rateCache_, cancel);
}

UsageData loadUsage(const CancelToken& cancel) {
    return loadUsageFrom(projectsDir(), rateCache(), cancel);
}

} // namespace tidepool
