// Fuzzes the transcript reader with arbitrary file contents, and checks that the type guess
// never turns away a line that a full parse would count, that it decides the same however the
// line is cut, that a line read On-Demand counts as from its DOM tree, that a file put together
// from pieces counts as the file read whole, and that a ledger kept across changes to a tree (the
// input's bytes among them) tallies as a full scan and as the plain scanner counts.
#include "support/changing_tree.h"
#include "support/fresh_window.h"
#include "system/file_read.h"
#include "system/instant.h"
#include "system/json_document.h"
#include "usage/parallel_file_scan.h"
#include "usage/top_level_type.h"
#include "usage/transcript_ledger.h"
#include "usage/transcript_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

tidepool::TopLevelTypeGuesser guesser(bool stopAtNested) {
    tidepool::TopLevelTypeGuesser guesser;
    if (stopAtNested) {
        guesser.stopAtNestedValues();
    }
    return guesser;
}

void checkTypeGuess(const char* data, size_t size) {
    static simdjson::dom::parser parser;
    simdjson::padded_string padded(data, size);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) || !root.is_object()) {
        return;
    }
    std::string_view type;
    if (root["type"].get(type) || type != "assistant") {
        return;
    }
    tidepool::TopLevelTypeGuesser walking = guesser(false);
    walking.feed(std::string_view(data, size));
    if (tidepool::guessTopLevelType(std::string_view(data, size)) != tidepool::TypeGuess::maybe ||
        walking.atLineEnd() != tidepool::TypeGuess::maybe) {
        std::abort();
    }
}

// The input as one line cut in two at up to 64 places, in both modes of the guesser: a decision
// on the first part must be the whole line's, and both parts together must give the whole
// line's guess.
void checkTypeGuesserCuts(const char* data, size_t size) {
    const std::string_view line(data, size);
    for (const bool stopAtNested : {false, true}) {
        tidepool::TopLevelTypeGuesser whole = guesser(stopAtNested);
        whole.feed(line);
        const size_t step = std::max<size_t>(1, size / 64);
        for (size_t cut = 0; cut <= size; cut += step) {
            tidepool::TopLevelTypeGuesser look = guesser(stopAtNested);
            look.feed(line.substr(0, cut));
            if (look.decided() && *look.decided() != whole.atLineEnd()) {
                std::abort();
            }
            look.feed(line.substr(cut));
            if (look.atLineEnd() != whole.atLineEnd()) {
                std::abort();
            }
        }
    }
}

tidepool::WindowTally readLine(const std::string& line) {
    static tidepool::TranscriptReader reader(tidepool::Instant::min());
    const simdjson::padded_string padded(line);
    tidepool::WindowTally tally;
    tidepool::TallySink sink(tally);
    reader.readLine(padded.data(), padded.size(), sink);
    return tally;
}

// The input's first line with a number no parser's tree can hold put in front of its members:
// read On-Demand instead of from the DOM tree, it must count the same.
void checkOnDemandReadsAsTheTree(const char* data, size_t size) {
    std::string line(data, std::find(data, data + size, '\n'));
    const size_t open = line.find_first_not_of(" \t\r");
    if (open == std::string::npos || line[open] != '{' ||
        !tidepool::isValidUtf8(line.data(), line.size())) {
        return;
    }
    const tidepool::WindowTally fromTree = readLine(line);
    line.insert(open + 1, "\"n\":1e400,");
    const tidepool::WindowTally walked = readLine(line);
    if (walked.messages != fromTree.messages || walked.tokens != fromTree.tokens ||
        walked.byModel != fromTree.byModel) {
        std::abort();
    }
}

tidepool::WindowTally readWhole(const char* data, size_t size) {
    simdjson::padded_string padded(data, size);
    static tidepool::TranscriptReader reader(tidepool::Instant::min());
    tidepool::WindowTally tally;
    tidepool::TallySink sink(tally);
    reader.readText(padded.data(), padded.size(), sink);
    return tally;
}

// Pieces of 1 to 64 bytes, their sizes taken from the input itself.
tidepool::WindowTally readInPieces(const char* data, size_t size, bool& valid) {
    static tidepool::TranscriptReader reader(tidepool::Instant::min());
    tidepool::WindowTally tally;
    tidepool::TallySink sink(tally);
    tidepool::ByteBuffer buffer;
    tidepool::LineAssembler assembler(
        buffer, [&](const char* lines, size_t length) { reader.readLines(lines, length, sink); });
    valid = true;
    for (size_t at = 0; valid && at < size;) {
        const size_t piece =
            std::min<size_t>(size - at, 1 + static_cast<unsigned char>(data[at]) % 64);
        std::copy_n(data + at, piece, assembler.room(piece));
        valid = assembler.add(piece);
        at += piece;
    }
    valid = valid && assembler.finish();
    return tally;
}

bool sameWindow(const tidepool::WindowData& a, const tidepool::WindowData& b) {
    const auto rows = [](const tidepool::WindowData& window) {
        std::vector<std::tuple<int64_t, std::string>> sorted;
        for (const auto& row : window.byModel) {
            sorted.emplace_back(row.tokens, row.name);
        }
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    return a.tokens == b.tokens && a.messages == b.messages && rows(a) == rows(b);
}

// The input drives a sequence of changes to a small tree, some of them appending its own bytes
// to a transcript; after each, a ledger kept throughout must tally both windows as a full scan.
void checkLedger(const char* data, size_t size) {
    size_t next = 0;
    const auto byte = [&]() -> uint32_t {
        return next < size ? static_cast<unsigned char>(data[next++]) : 0;
    };
    tidepool::test::ChangingTree tree(
        tidepool::Instant(std::chrono::seconds(1780315200)),
        [&](uint32_t count) { return (byte() << 8 | byte()) % count; });
    tidepool::TranscriptLedger ledger;
    for (int step = 0; step < 64 && next < size; ++step) {
        if (byte() % 4 == 0) {
            const size_t wanted = 1 + byte() * 4;
            const size_t length = std::min(size - next, wanted);
            std::ofstream(tree.projects() + "/raw.jsonl", std::ios::binary | std::ios::app)
                .write(data + next, static_cast<std::streamsize>(length));
            next += length;
        } else {
            tree.change();
        }
        ledger.update(tree.projects(), tree.now());
        for (const int64_t hours : {5, 168}) {
            const tidepool::WindowData kept = ledger.tally(hours);
            if (!sameWindow(kept,
                            tidepool::test::freshWindow(tree.projects(), hours, tree.now())) ||
                tidepool::test::plainFormOf(kept) !=
                    tidepool::test::plainWindow(tree.projects(), hours, tree.now())) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    checkTypeGuess(data, size);
    checkTypeGuesserCuts(data, size);
    checkOnDemandReadsAsTheTree(data, size);
    const tidepool::WindowTally whole = readWhole(data, size);
    if (whole.messages < 0 || whole.toWindowData().byModel.size() > whole.byModel.size()) {
        std::abort();
    }
    bool valid = false;
    const tidepool::WindowTally pieces = readInPieces(data, size, valid);
    if (valid != tidepool::isValidUtf8(data, size)) {
        std::abort();
    }
    if (valid && (pieces.messages != whole.messages || pieces.tokens != whole.tokens ||
                  pieces.byModel != whole.byModel)) {
        std::abort();
    }
    checkLedger(data, size);
    return 0;
}
