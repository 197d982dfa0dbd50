// Reading the service's rate limits out of the status-line input, validated whole first.
#include "statusline/status_line_input.h"

#include "system/json_document.h"

#include <new>
#include <simdjson.h>

namespace tidepool {

namespace {

using simdjson::ondemand::object;

bool plausible(const std::optional<double>& percent) {
    return !percent || isPlausiblePercent(*percent);
}

std::optional<double> fractionOf(const std::optional<double>& percent) {
    return percent ? std::optional(*percent / 100.0) : std::nullopt;
}

// The figures of the first `rate_limits` member of the input object, when it is an object.
std::optional<RateLimitFigures> rateLimitFigures(const simdjson::padded_string& input) {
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
            simdjson::ondemand::value value;
            simdjson::ondemand::json_type type;
            if (field.value().get(value) || value.type().get(type) ||
                type != simdjson::ondemand::json_type::object) {
                return std::nullopt;
            }
            return readRateLimitFigures(value);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<StatusLineLimits> parseStatusLineInput(std::string_view json) {
    try {
        const simdjson::padded_string input(json);
        simdjson::dom::parser validator;
        // The reader below looks only at the parts it reads; input that is not JSON as a whole
        // is no status-line input.
        if (!isValidUtf8(input.data(), input.size()) ||
            !isValidJson(validator, input.data(), input.size())) {
            return std::nullopt;
        }
        const std::optional<RateLimitFigures> figures = rateLimitFigures(input);
        if (!figures || (!figures->percent5h && !figures->percent7d) ||
            !plausible(figures->percent5h) || !plausible(figures->percent7d)) {
            return std::nullopt;
        }
        return StatusLineLimits{*figures, fractionOf(figures->percent5h),
                                fractionOf(figures->percent7d)};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace tidepool
