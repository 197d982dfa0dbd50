#include "usage/load_usage.h"

#include "usage/rate_limits_cache.h"
#include "usage/scan_window.h"
#include "usage/settings.h"

namespace tidepool {

UsageData loadUsageFrom(const std::string& projectsDir, const std::string& rateCache,
                        const CancelToken& cancel) {
    UsageData data;
    data.w5h = scanWindowIn(projectsDir, 5, currentInstant(), cancel);
    data.w7d = scanWindowIn(projectsDir, 168, currentInstant(), cancel);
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

UsageData loadUsage(const CancelToken& cancel) {
    return loadUsageFrom(PROJECTS_DIR(), RATE_CACHE(), cancel);
}

} // namespace tidepool
