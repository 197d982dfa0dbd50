#include "usage/transcript_reader.h"

#include "system/json_document.h"
#include "system/line_split.h"
#include "system/rfc3339.h"
#include "usage/top_level_type.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidepool {

namespace {

// Lines longer than this are parsed with parsers of their own, so that one huge line does not
// leave the thread's parsers holding its memory for the rest of the scan.
constexpr size_t largeLine = size_t{4} << 20;

using simdjson::ondemand::object;
using simdjson::ondemand::value;

// A token figure: a JSON integer within the signed 64-bit range, otherwise 0.
int64_t tokenFigure(value figure) {
    int64_t number = 0;
    return figure.get_int64().get(number) ? 0 : number;
}

TokenSum usageTokens(object usage) {
    bool seenInput = false;
    bool seenOutput = false;
    bool seenCache = false;
    TokenSum sum = 0;
    for (auto field : usage) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return sum;
        }
        bool* seen = key == "input_tokens"                  ? &seenInput
                     : key == "output_tokens"               ? &seenOutput
                     : key == "cache_creation_input_tokens" ? &seenCache
                                                            : nullptr;
        if (seen != nullptr && !*seen) {
            *seen = true;
            sum += tokenFigure(field.value());
        }
    }
    return sum;
}

// What one line holds of the members that count, each from its first occurrence.
struct LineMembers {
    bool typeSeen = false;
    bool isAssistant = false;
    bool timestampSeen = false;
    std::optional<std::string> timestamp;
    bool messageSeen = false;
    bool messageIsObject = false;
    bool usageSeen = false;
    std::optional<TokenSum> usageTokens;
    bool modelSeen = false;
    std::optional<std::string> model;
};

void readMessage(object message, LineMembers& line) {
    for (auto field : message) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return;
        }
        if (key == "usage" && !line.usageSeen) {
            line.usageSeen = true;
            object usage;
            if (!field.value().get_object().get(usage)) {
                line.usageTokens = usageTokens(usage);
            }
        } else if (key == "model" && !line.modelSeen) {
            line.modelSeen = true;
            std::string_view model;
            if (!field.value().get_string().get(model)) {
                line.model = std::string(model);
            }
        }
    }
}

bool readMembers(object root, LineMembers& line) {
    for (auto field : root) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return false;
        }
        if (key == "type" && !line.typeSeen) {
            line.typeSeen = true;
            std::string_view type;
            line.isAssistant = !field.value().get_string().get(type) && type == "assistant";
            if (!line.isAssistant) {
                return false;
            }
        } else if (key == "timestamp" && !line.timestampSeen) {
            line.timestampSeen = true;
            std::string_view stamp;
            if (!field.value().get_string().get(stamp)) {
                line.timestamp = std::string(stamp);
            }
        } else if (key == "message" && !line.messageSeen) {
            line.messageSeen = true;
            object message;
            if (!field.value().get_object().get(message)) {
                line.messageIsObject = true;
                readMessage(message, line);
            }
        }
    }
    return line.isAssistant;
}

} // namespace

void TallySink::onMessage(Instant, std::optional<std::string_view> model, TokenSum tokens) {
    tally_.addMessage();
    if (model) {
        tally_.addTokens(*model, tokens);
    }
}

void TranscriptReader::readText(const char* data, size_t length, MessageSink& sink) {
    if (isValidUtf8(data, length)) {
        readLines(data, length, sink);
    }
}

void TranscriptReader::readLines(const char* data, size_t length, MessageSink& sink) {
    forEachLine(data, length, [&](const char* line, size_t size) { readLine(line, size, sink); });
}

void TranscriptReader::readLine(const char* data, size_t length, MessageSink& sink) {
    if (guessTopLevelType(std::string_view(data, length)) == TypeGuess::NotAssistant) {
        return;
    }
    if (length > largeLine) {
        simdjson::dom::parser validator;
        simdjson::ondemand::parser reader;
        countLine(validator, reader, data, length, sink);
        return;
    }
    countLine(validator_, reader_, data, length, sink);
}

void TranscriptReader::countLine(simdjson::dom::parser& validator,
                                 simdjson::ondemand::parser& reader, const char* data,
                                 size_t length, MessageSink& sink) {
    if (!isValidJson(validator, data, length)) {
        return;
    }
    simdjson::ondemand::document doc;
    if (reader.iterate(data, length, length + simdjson::SIMDJSON_PADDING).get(doc)) {
        return;
    }
    object root;
    if (doc.get_object().get(root)) {
        return;
    }
    LineMembers line;
    if (!readMembers(root, line) || !line.timestamp) {
        return;
    }
    auto instant = parseRfc3339(*line.timestamp, Fraction::Optional);
    if (!instant || *instant < cutoff_) {
        return;
    }
    if (!line.messageIsObject || !line.usageTokens || !line.model) {
        sink.onMessage(*instant, std::nullopt, 0);
        return;
    }
    sink.onMessage(*instant, *line.model, *line.usageTokens);
}

} // namespace tidepool
