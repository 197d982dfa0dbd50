// Counts transcript lines: the quick type guess, then one parse of each line that may count.
#include "usage/transcript_reader.h"

#include "system/json_document.h"
#include "system/json_grammar.h"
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
constexpr size_t LARGE_LINE = size_t{4} << 20;

// Member access that reads the same from a DOM tree and from an On-Demand walk.
bool keyOf(simdjson::simdjson_result<simdjson::ondemand::field>& field, std::string_view& key) {
    return !field.unescaped_key().get(key);
}
bool keyOf(const simdjson::dom::key_value_pair& field, std::string_view& key) {
    key = field.key;
    return true;
}
simdjson::simdjson_result<simdjson::ondemand::value>
valueOf(simdjson::simdjson_result<simdjson::ondemand::field>& field) {
    return field.value();
}
simdjson::dom::element valueOf(const simdjson::dom::key_value_pair& field) {
    return field.value;
}

// A token figure: a JSON integer within the signed 64-bit range, otherwise 0.
template <typename Value> int64_t tokenFigure(Value figure) {
    int64_t number = 0;
    return figure.get_int64().get(number) ? 0 : number;
}

template <typename Object> TokenSum usageTokens(Object usage) {
    bool seenInput = false;
    bool seenOutput = false;
    bool seenCache = false;
    TokenSum sum = 0;
    for (auto field : usage) {
        std::string_view key;
        if (!keyOf(field, key)) {
            return sum;
        }
        bool* seen = key == "input_tokens"                  ? &seenInput
                     : key == "output_tokens"               ? &seenOutput
                     : key == "cache_creation_input_tokens" ? &seenCache
                                                            : nullptr;
        if (seen != nullptr && !*seen) {
            *seen = true;
            sum += tokenFigure(valueOf(field));
        }
    }
    return sum;
}

// What one line holds of the members that count, each from its first occurrence. The texts
// point into the parser, which keeps them until it parses the next line.
struct LineMembers {
    bool typeSeen = false;
    bool isAssistant = false;
    bool timestampSeen = false;
    std::optional<std::string_view> timestamp;
    bool messageSeen = false;
    bool messageIsObject = false;
    bool usageSeen = false;
    std::optional<TokenSum> usageTokens;
    bool modelSeen = false;
    std::optional<std::string_view> model;
};

template <typename Object> void readMessage(Object message, LineMembers& line) {
    for (auto field : message) {
        std::string_view key;
        if (!keyOf(field, key)) {
            return;
        }
        if (key == "usage" && !line.usageSeen) {
            line.usageSeen = true;
            Object usage;
            if (!valueOf(field).get_object().get(usage)) {
                line.usageTokens = usageTokens(usage);
            }
        } else if (key == "model" && !line.modelSeen) {
            line.modelSeen = true;
            std::string_view model;
            if (!valueOf(field).get_string().get(model)) {
                line.model = model;
            }
        }
    }
}

template <typename Object> bool readMembers(Object root, LineMembers& line) {
    for (auto field : root) {
        std::string_view key;
        if (!keyOf(field, key)) {
            return false;
        }
        if (key == "type" && !line.typeSeen) {
            line.typeSeen = true;
            std::string_view type;
            line.isAssistant = !valueOf(field).get_string().get(type) && type == "assistant";
            if (!line.isAssistant) {
                return false;
            }
        } else if (key == "timestamp" && !line.timestampSeen) {
            line.timestampSeen = true;
            std::string_view stamp;
            if (!valueOf(field).get_string().get(stamp)) {
                line.timestamp = stamp;
            }
        } else if (key == "message" && !line.messageSeen) {
            line.messageSeen = true;
            Object message;
            if (!valueOf(field).get_object().get(message)) {
                line.messageIsObject = true;
                readMessage(message, line);
            }
        }
    }
    return line.isAssistant;
}

// The members of a line the DOM parser rejected only for a number it cannot hold: valid JSON
// all the same, walked On-Demand, which reads numbers only when asked.
bool readMembersOnDemand(simdjson::ondemand::parser& reader, const char* data, size_t length,
                         LineMembers& line) {
    if (!isJsonText(std::string_view(data, length))) {
        return false;
    }
    simdjson::ondemand::document doc;
    if (reader.iterate(data, length, length + simdjson::SIMDJSON_PADDING).get(doc)) {
        return false;
    }
    simdjson::ondemand::object root;
    return !doc.get_object().get(root) && readMembers(root, line);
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
    if (guessTopLevelType(std::string_view(data, length)) == TypeGuess::notAssistant) {
        return;
    }
    if (length > LARGE_LINE) {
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
    // One DOM parse both validates the whole line and gives the members to read.
    LineMembers line;
    simdjson::dom::element root;
    const auto error =
        validator.parse(reinterpret_cast<const uint8_t*>(data), length, false).get(root);
    if (error == simdjson::SUCCESS) {
        simdjson::dom::object members;
        if (root.get_object().get(members) || !readMembers(members, line)) {
            return;
        }
    } else if (!mayBeNumberBeyondSimdjson(error) ||
               !readMembersOnDemand(reader, data, length, line)) {
        return;
    }
    if (!line.timestamp) {
        return;
    }
    auto instant = parseRfc3339(*line.timestamp, Fraction::optional);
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
