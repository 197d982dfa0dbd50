// The rate-limit cache reader: one bounded read, a full validation, then the figures.
#include "usage/rate_limits_cache.h"

#include "system/file_read.h"
#include "system/json_document.h"
#include "system/local_date.h"
#include "system/rfc3339.h"
#include "usage/rate_limit_figures.h"

#include <new>
#include <simdjson.h>
#include <string_view>

namespace tidepool {

namespace {

using simdjson::ondemand::object;

std::optional<Instant> capturedInstant(std::string_view text) {
    if (auto instant = parseRfc3339(text, Fraction::required)) {
        return instant;
    }
    return parseLocalMicros(text);
}

} // namespace

std::optional<CachedRateLimits> parseCachedRateLimits(const char* data, size_t length) {
    simdjson::dom::parser validator;
    if (!isValidUtf8(data, length) || !isValidJson(validator, data, length)) {
        return std::nullopt;
    }
    simdjson::ondemand::parser reader;
    simdjson::ondemand::document doc;
    object root;
    if (reader.iterate(data, length, length + simdjson::SIMDJSON_PADDING).get(doc) ||
        doc.get_object().get(root)) {
        return std::nullopt;
    }
    bool seenCaptured = false;
    bool seenLimits = false;
    std::optional<Instant> captured;
    RateLimits limits;
    for (auto field : root) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return std::nullopt;
        }
        if (key == "captured_at" && !seenCaptured) {
            seenCaptured = true;
            std::string_view text;
            if (!field.value().get_string().get(text)) {
                captured = capturedInstant(text);
            }
        } else if (key == "rate_limits" && !seenLimits) {
            seenLimits = true;
            const RateLimitFigures figures = readRateLimitFigures(field.value());
            limits.fraction5h = figures.percent5h.value_or(0.0) / 100.0;
            limits.fraction7d = figures.percent7d.value_or(0.0) / 100.0;
            limits.resets5h = figures.resets5h;
            limits.resets7d = figures.resets7d;
        }
    }
    if (!captured) {
        return std::nullopt;
    }
    return CachedRateLimits{*captured, limits};
}

bool isCurrentFigure(const CachedRateLimits& cache, Instant now) {
    // More than an hour ahead is a writer's wrong clock or a local time read in another zone,
    // not a figure of the coming hour.
    const double age = secondsBetween(now, cache.capturedAt);
    if (age >= RATE_CACHE_MAX_AGE_SEC || age < -RATE_CACHE_MAX_AGE_SEC) {
        return false;
    }
    // The status line refuses a figure outside this range; a cache written by anything else
    // holding one is not the service's figure either.
    if (!isPlausiblePercent(cache.limits.fraction5h * 100.0) ||
        !isPlausiblePercent(cache.limits.fraction7d * 100.0)) {
        return false;
    }
    // A figure captured before its window's reset counts the ended window, not the current one.
    const auto ended = [now](const std::optional<Instant>& reset) {
        return reset && *reset <= now;
    };
    return !ended(cache.limits.resets5h) && !ended(cache.limits.resets7d);
}

std::optional<CachedRateLimits> readCachedRateLimits(const std::string& path) {
    try {
        ByteBuffer buffer;
        if (!readWholeFile(path, buffer, simdjson::SIMDJSON_PADDING, RATE_CACHE_MAX_BYTES)) {
            return std::nullopt;
        }
        return parseCachedRateLimits(buffer.data(), buffer.size());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace tidepool
