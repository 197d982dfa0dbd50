#include "usage/rate_limit_figures.h"

#include <string_view>

namespace tidepool {

namespace {

using simdjson::ondemand::object;

std::optional<double> usedFraction(simdjson::ondemand::value limit) {
    object limitObject;
    if (limit.get_object().get(limitObject)) {
        return std::nullopt;
    }
    for (auto field : limitObject) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return std::nullopt;
        }
        if (key == "used_percentage") {
            simdjson::ondemand::json_type type;
            double percent = 0.0;
            if (field.value().type().get(type) || type != simdjson::ondemand::json_type::number ||
                field.value().get_double().get(percent)) {
                return std::nullopt;
            }
            return percent / 100.0;
        }
    }
    return std::nullopt;
}

} // namespace

RateLimitFigures readRateLimitFigures(simdjson::ondemand::value rateLimits) {
    RateLimitFigures figures;
    object limits;
    if (rateLimits.get_object().get(limits)) {
        return figures;
    }
    bool seenFive = false;
    bool seenSeven = false;
    for (auto field : limits) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return figures;
        }
        if (key == "five_hour" && !seenFive) {
            seenFive = true;
            figures.p5h = usedFraction(field.value());
        } else if (key == "seven_day" && !seenSeven) {
            seenSeven = true;
            figures.p7d = usedFraction(field.value());
        }
    }
    return figures;
}

} // namespace tidepool
