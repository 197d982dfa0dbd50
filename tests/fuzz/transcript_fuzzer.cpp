// Fuzzes the transcript reader with arbitrary file contents, and checks that the quick type look
// never turns away a line that a full parse would count.
#include "system/instant.h"
#include "usage/top_level_type.h"
#include "usage/transcript_reader.h"

#include <cstdint>
#include <cstdlib>
#include <simdjson.h>
#include <string_view>

namespace {

void checkTypeGuess(const char* data, size_t size) {
    static simdjson::dom::parser parser;
    simdjson::padded_string padded(data, size);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) || !root.is_object()) {
        return;
    }
    std::string_view type;
    if (!root["type"].get(type) && type == "assistant" &&
        tidepool::guessTopLevelType(std::string_view(data, size)) != tidepool::TypeGuess::Maybe) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    checkTypeGuess(data, size);
    simdjson::padded_string padded(data, size);
    static tidepool::TranscriptReader reader(tidepool::Instant::min());
    tidepool::WindowTally tally;
    tidepool::TallySink sink(tally);
    reader.readText(padded.data(), padded.size(), sink);
    if (tally.messages < 0 || tally.toWindowData().byModel.size() > tally.byModel.size()) {
        std::abort();
    }
    return 0;
}
