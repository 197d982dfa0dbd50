#include "usage/rate_limits_cache.h"

#include "system/file_read.h"
#include "system/json_document.h"
#include "system/local_date.h"
#include "system/rfc3339.h"
#include "usage/settings.h"

#include <new>
#include <simdjson.h>
#include <string_view>

namespace tidepool {

namespace {

using simdjson::ondemand::object;

// `used_percentage` of one limit as a fraction; 0.0 when any part is missing, of another type,
// or beyond the range of a double.
double limitFraction(simdjson::ondemand::value limit) {
    object limitObject;
    if (limit.get_object().get(limitObject)) {
        return 0.0;
    }
    for (auto field : limitObject) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return 0.0;
        }
        if (key == "used_percentage") {
            simdjson::ondemand::json_type type;
            double percent = 0.0;
            if (field.value().type().get(type) || type != simdjson::ondemand::json_type::number ||
                field.value().get_double().get(percent)) {
                return 0.0;
            }
            return percent / 100.0;
        }
    }
    return 0.0;
}

RateLimits readLimits(simdjson::ondemand::value rateLimits) {
    RateLimits limits;
    object limitsObject;
    if (rateLimits.get_object().get(limitsObject)) {
        return limits;
    }
    bool seenFive = false;
    bool seenSeven = false;
    for (auto field : limitsObject) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return limits;
        }
        if (key == "five_hour" && !seenFive) {
            seenFive = true;
            limits.p5h = limitFraction(field.value());
        } else if (key == "seven_day" && !seenSeven) {
            seenSeven = true;
            limits.p7d = limitFraction(field.value());
        }
    }
    return limits;
}

std::optional<Instant> capturedInstant(std::string_view text) {
    if (auto instant = parseRfc3339(text, Fraction::Required)) {
        return instant;
    }
    return parseLocalMicros(text);
}

} // namespace

std::optional<RateLimits> parseRateLimitsCache(const char* data, size_t length, Instant now) {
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
            limits = readLimits(field.value());
        }
    }
    if (!captured || secondsBetween(now, *captured) >= RATE_CACHE_MAX_AGE_SEC) {
        return std::nullopt;
    }
    return limits;
}

std::optional<RateLimits> loadRateLimitsCacheFrom(const std::string& path, Instant now) {
    try {
        ByteBuffer buffer;
        if (!readWholeFile(path, buffer, simdjson::SIMDJSON_PADDING)) {
            return std::nullopt;
        }
        return parseRateLimitsCache(buffer.data(), buffer.size(), now);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<RateLimits> loadRateLimitsCache() {
    return loadRateLimitsCacheFrom(RATE_CACHE(), currentInstant());
}

} // namespace tidepool
