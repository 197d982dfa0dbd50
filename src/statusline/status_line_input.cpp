// Reading the service's rate limits out of the status-line input, validated whole first.
#include "statusline/status_line_input.h"

#include "system/json_document.h"
#include "usage/rate_limit_figures.h"

#include <new>
#include <simdjson.h>

namespace tidepool {

namespace {

using simdjson::ondemand::object;

bool plausible(const std::optional<double>& fraction) {
    return !fraction ||
           (*fraction * 100 >= PLAUSIBLE_PERCENT_MIN && *fraction * 100 <= PLAUSIBLE_PERCENT_MAX);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    const size_t end = text.find_last_not_of(" \t\n\r");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The figures of a `rate_limits` text, which must be a valid JSON object.
bool readFigures(const std::string& rateLimitsJson, StatusLineLimits& limits) {
    const simdjson::padded_string padded(rateLimitsJson);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (parser.iterate(padded).get(doc)) {
        return false;
    }
    simdjson::ondemand::value value;
    if (doc.get_value().get(value)) {
        return false;
    }
    const RateLimitFigures figures = readRateLimitFigures(value);
    limits.fraction5h = figures.p5h;
    limits.fraction7d = figures.p7d;
    return true;
}

// The raw text of the first `rate_limits` member of the input object, when it is an object.
std::optional<std::string> rateLimitsText(const simdjson::padded_string& input) {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    object root;
    if (parser.iterate(input).get(doc) || doc.get_object().get(root)) {
        return std::nullopt;
    }
    for (auto field : root) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return std::nullopt;
        }
        if (key == "rate_limits") {
            object limits;
            std::string_view raw;
            if (field.value().get_object().get(limits) || limits.raw_json().get(raw)) {
                return std::nullopt;
            }
            return std::string(withoutTrailingBlanks(raw));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<StatusLineLimits> parseStatusLineInput(std::string_view json) {
    try {
        const simdjson::padded_string input(json);
        simdjson::dom::parser validator;
        // The limits are copied into the cache as they stand, so the whole input must be
        // valid, not only the parts read here.
        if (!isValidUtf8(input.data(), input.size()) ||
            !isValidJson(validator, input.data(), input.size())) {
            return std::nullopt;
        }
        auto text = rateLimitsText(input);
        if (!text) {
            return std::nullopt;
        }
        StatusLineLimits limits;
        limits.rateLimitsJson = std::move(*text);
        if (!readFigures(limits.rateLimitsJson, limits) ||
            (!limits.fraction5h && !limits.fraction7d) || !plausible(limits.fraction5h) ||
            !plausible(limits.fraction7d)) {
            return std::nullopt;
        }
        return limits;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace tidepool
