// Reads transcript text into a window's totals, line by line, as the scanner counts them.
#pragma once

#include "system/instant.h"
#include "usage/window_tally.h"

#include <cstddef>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace tidepool {

// Receives each line that counts as an assistant message.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // `model` is absent when the line lacks the message, usage or model parts; `tokens` is then 0.
    virtual void onMessage(Instant at, std::optional<std::string_view> model, TokenSum tokens) = 0;
};

// A window's totals as a sink.
class TallySink : public MessageSink {
public:
    explicit TallySink(WindowTally& tally) : tally_(tally) {}
    void onMessage(Instant at, std::optional<std::string_view> model, TokenSum tokens) override;

private:
    WindowTally& tally_;
};

// One per scanning thread: it owns the parsers it reuses from line to line. Lines stamped before
// `cutoff` do not count.
class TranscriptReader {
public:
    explicit TranscriptReader(Instant cutoff) : cutoff_(cutoff) {}

    // A whole file's content, followed by SIMDJSON_PADDING readable bytes. Text that is not
    // valid UTF-8 as a whole gives nothing.
    void readText(const char* data, size_t length, MessageSink& sink);

    // Lines separated by line feeds, already known to be valid UTF-8, followed by
    // SIMDJSON_PADDING readable bytes.
    void readLines(const char* data, size_t length, MessageSink& sink);

    // One line (without its line feed), followed by SIMDJSON_PADDING readable bytes.
    void readLine(const char* data, size_t length, MessageSink& sink);

private:
    void countLine(simdjson::dom::parser& validator, simdjson::ondemand::parser& reader,
                   const char* data, size_t length, MessageSink& sink);

    Instant cutoff_;
    simdjson::dom::parser validator_;
    simdjson::ondemand::parser reader_;
};

} // namespace tidepool
