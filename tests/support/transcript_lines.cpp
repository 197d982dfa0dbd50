// Transcript lines of the assistant type, with their time stamps.
#include "support/transcript_lines.h"

#include "system/rfc3339.h"

#include <cstdio>
#include <stdexcept>

namespace tidepool::test {

// Builds single JSON lines of the assistant type for fixtures, and the instants that go into them.
// The time is written by stamp(), and the short assistantLine() hands its fixed figures to the
// long one, which joins the texts. Nothing is escaped or checked there, so the arguments must fit
// into JSON as they stand.
std::string stamp(Instant at) {
    // Microseconds kept, so that a line can sit exactly on a cutoff.
    std::string text = formatRfc3339UtcMillis(at);
    // The added 1000 keeps the remainder in 0 to 999 before the epoch too: a count of -1 gives
    // 999.
    const auto micros = ((at.time_since_epoch().count() % 1000) + 1000) % 1000;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(micros));
    // The digits go before the last character, so the text must end in a one-letter zone.
    text.insert(text.size() - 1, digits);
    return text;
}

std::string assistantLine(Instant at, std::string_view model, std::string_view input,
                          std::string_view output, std::string_view cacheCreation) {
    return R"({"parentUuid":null,"type":"assistant","timestamp":")" + stamp(at) +
           R"(","message":{"model":")" + std::string(model) +
           R"(","role":"assistant","usage":{"input_tokens":)" + std::string(input) +
           R"(,"output_tokens":)" + std::string(output) + R"(,"cache_creation_input_tokens":)" +
           std::string(cacheCreation) + R"(,"cache_read_input_tokens":1000}}})";
}

std::string assistantLine(Instant at, std::string_view model) {
    return assistantLine(at, model, "10", "20", "30");
}

Instant secondsBefore(Instant at, double seconds) {
    return plusSeconds(at, -seconds);
}

Instant instantAt(std::string_view rfc3339) {
    const auto instant = parseRfc3339(rfc3339, Fraction::optional);
    if (!instant) {
        throw std::runtime_error("bad fixture time " + std::string(rfc3339));
    }
    return *instant;
}

} // namespace tidepool::test
