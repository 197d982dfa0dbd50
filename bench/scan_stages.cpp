// scan_stages: times the scanner's work on one thread, stage by stage, over a transcript tree.
#include "system/directory_walk.h"
#include "system/file_read.h"
#include "system/json_document.h"
#include "system/line_split.h"
#include "usage/top_level_type.h"
#include "usage/transcript_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using tidepool::ByteBuffer;
using tidepool::forEachLine;

// Bytes asked of each read in catStage; its buffer never grows with the file.
constexpr size_t catChunk = size_t{128} << 10;
// The most that fusedStage reads before it checks what has arrived.
constexpr size_t fusedPiece = size_t{256} << 10;
// A buffer of exactly this capacity is still kept; only a larger one is given back.
constexpr size_t releaseAbove = size_t{32} << 20;

class CountingSink : public tidepool::MessageSink {
public:
    void onMessage(tidepool::Instant, std::optional<std::string_view>,
                   tidepool::TokenSum) override {
        ++messages;
    }
    long messages = 0;
};

// What one stage leaves behind, so that the compiler cannot drop the work.
struct StageResult {
    size_t bytes = 0;
    long lines = 0;
};

using FileStage = std::function<void(const std::string& path, StageResult& result)>;

// The scanner's own read: the whole file into a buffer reused from file to file.
bool readAsScannerDoes(const std::string& path, ByteBuffer& buffer) {
    // simdjson may read up to SIMDJSON_PADDING bytes past the end of a document, so the buffer
    // needs that much room behind the text.
    return tidepool::readWholeFile(path, buffer, simdjson::SIMDJSON_PADDING);
}

// Called between files. It goes by capacity, not size, so memory grown for one huge file is not
// held through the rest of the run, while ordinary buffers are reused without a new allocation.
void releaseIfLarge(ByteBuffer& buffer) {
    if (buffer.capacity() > releaseAbove) {
        buffer.release();
    }
}

// How far the line checks of the scanner go in one stage.
enum class Depth { Read, Utf8, Split, Prefilter, Validate };

// Each depth includes the ones before it, since the checks compare with >=, so the difference
// between neighbouring rows is the cost of the added step. The order of the enumerators in Depth
// therefore matters.
FileStage wholeFileStage(Depth depth) {
    // Held by shared_ptr because std::function needs a copyable callable and simdjson's parser can
    // only be moved. Copies of a stage share one buffer and parser, so they must not run at the
    // same time.
    return [depth, buffer = std::make_shared<ByteBuffer>(),
            validator = std::make_shared<simdjson::dom::parser>()](const std::string& path,
                                                                   StageResult& result) {
        if (!readAsScannerDoes(path, *buffer)) {
            return;
        }
        result.bytes += buffer->size();
        // A file that is not valid UTF-8 keeps its bytes in the total but adds no lines, at this
        // depth and at all deeper ones.
        if (depth >= Depth::Utf8 && !tidepool::isValidUtf8(buffer->data(), buffer->size())) {
            releaseIfLarge(*buffer);
            return;
        }
        if (depth >= Depth::Split) {
            forEachLine(buffer->data(), buffer->size(), [&](const char* line, size_t length) {
                ++result.lines;
                // A line counts once for the split, once more when the prefilter answers maybe,
                // and a third time when it then proves valid JSON: such a line adds 1 at Split, 2
                // at Prefilter and 3 at Validate.
                if (depth >= Depth::Prefilter && tidepool::guessTopLevelType(std::string_view(
                                                     line, length)) == tidepool::TypeGuess::maybe) {
                    ++result.lines;
                    if (depth >= Depth::Validate) {
                        result.lines += tidepool::isValidJson(*validator, line, length);
                    }
                }
            });
        }
        releaseIfLarge(*buffer);
    };
}

FileStage fullReaderStage() {
    return [buffer = std::make_shared<ByteBuffer>(),
            reader = std::make_shared<tidepool::TranscriptReader>(tidepool::Instant{})](
               const std::string& path, StageResult& result) {
        if (!readAsScannerDoes(path, *buffer)) {
            return;
        }
        result.bytes += buffer->size();
        // A new sink for each file, so its count starts at zero and can be added to the total.
        // This row thus counts messages, not lines.
        CountingSink sink;
        reader->readText(buffer->data(), buffer->size(), sink);
        result.lines += sink.messages;
        releaseIfLarge(*buffer);
    };
}

FileStage catStage() {
    return [chunk = std::make_shared<std::vector<char>>(catChunk)](const std::string& path,
                                                                   StageResult& result) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        // Ends at the end of the file and on a read error alike; the bytes read until then stay
        // counted.
        for (ssize_t got; (got = read(fd, chunk->data(), chunk->size())) > 0;) {
            result.bytes += static_cast<size_t>(got);
        }
        close(fd);
    };
}

// The checks of the Prefilter depth, done on each piece of the whole-file buffer right after
// the piece is read, while it is still in the processor's cache.
FileStage fusedStage() {
    // The buffer ends up holding the whole file. Bytes before `done` are checked, those from
    // `done` to `filled` are read but still wait for the end of their line.
    return [buffer = std::make_shared<ByteBuffer>()](const std::string& path, StageResult& result) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const off_t size = lseek(fd, 0, SEEK_END);
        lseek(fd, 0, SEEK_SET);
        // The extra byte leaves room after the last byte of the file, so the loop can make the
        // read that returns 0. A file that grows meanwhile is read only as far as the room goes.
        buffer->reserve(static_cast<size_t>(size) + 1 + simdjson::SIMDJSON_PADDING, 0);
        size_t filled = 0;
        size_t done = 0;
        bool valid = true;
        // While reading goes on, `upTo` lies just past a newline. That byte never occurs inside a
        // multi-byte UTF-8 character, so neither a line nor a character is cut, and checking piece
        // by piece gives the same verdict as checking the whole. After invalid text the lines are
        // still split, unlike in wholeFileStage.
        auto finish = [&](size_t upTo) {
            valid = valid && tidepool::isValidUtf8(buffer->data() + done, upTo - done);
            forEachLine(buffer->data() + done, upTo - done, [&](const char* line, size_t length) {
                ++result.lines;
                result.lines += tidepool::guessTopLevelType(std::string_view(line, length)) ==
                                tidepool::TypeGuess::maybe;
            });
            done = upTo;
        };
        const size_t room = buffer->capacity() - simdjson::SIMDJSON_PADDING;
        for (ssize_t got; filled < room && (got = read(fd, buffer->data() + filled,
                                                       std::min(fusedPiece, room - filled))) > 0;) {
            filled += static_cast<size_t>(got);
            // With 262144 bytes read and the last newline at offset 262000, finish(262001) runs
            // and the remaining 143 bytes wait for the next piece. Without a newline nothing is
            // checked yet, so a line longer than a piece simply gathers.
            const void* last = memrchr(buffer->data() + done, '\n', filled - done);
            if (last != nullptr) {
                finish(static_cast<size_t>(static_cast<const char*>(last) - buffer->data()) + 1);
            }
        }
        close(fd);
        // Checks a last line that has no newline after it.
        finish(filled);
        result.bytes += filled;
        result.lines += valid;
        releaseIfLarge(*buffer);
    };
}

// `last` receives the counts of this run alone, not a sum over runs, so bytes can be divided by
// the time of a single run.
double runStage(const std::vector<std::string>& files, const FileStage& stage, StageResult& last) {
    const auto started = std::chrono::steady_clock::now();
    StageResult result;
    for (const auto& path : files) {
        stage(path, result);
    }
    last = result;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "Usage: scan_stages PROJECTS_DIR [HOURS [RUNS]]\n");
        return 2;
    }
    const double hours = argc > 2 ? std::atof(argv[2]) : 168.0;
    // At least one run, so that `times` is never empty when the median is taken.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const auto cutoff = tidepool::plusSeconds(tidepool::currentInstant(), hours * -3600.0);
    std::vector<std::string> files;
    for (auto& file : tidepool::findFilesWithExtension(argv[1], "jsonl")) {
        // A file whose modification time is unknown is kept rather than dropped.
        if (!file.modified || *file.modified >= cutoff) {
            files.push_back(std::move(file.path));
        }
    }

    // Each stage is built once and keeps its buffers through all of its runs.
    const struct {
        const char* name;
        FileStage stage;
    } stages[] = {
        {"cat-like read, 128 KiB buffer", catStage()},
        {"whole-file read, as the scanner", wholeFileStage(Depth::Read)},
        {"  + UTF-8 validation", wholeFileStage(Depth::Utf8)},
        {"  + line split (memchr)", wholeFileStage(Depth::Split)},
        {"  + type prefilter", wholeFileStage(Depth::Prefilter)},
        {"  + DOM validation of Maybe lines", wholeFileStage(Depth::Validate)},
        {"full TranscriptReader::readText", fullReaderStage()},
        {"fused: prefilter depth, per 256 KiB piece", fusedStage()},
    };
    std::printf("%zu files modified within %.0f h, one thread, median of %d runs\n", files.size(),
                hours, runs);
    // The last column counts lines and checks met, only to show that the work was done.
    std::printf("%-44s %9s %9s %10s   %s\n", "stage", "seconds", "MB/s", "ns/KB", "count");
    for (const auto& [name, stage] : stages) {
        StageResult result;
        std::vector<double> times;
        // An untimed run first, which brings the files into the page cache and grows the buffers,
        // so that the timed runs do not measure the disk.
        runStage(files, stage, result);
        for (int i = 0; i < runs; ++i) {
            times.push_back(runStage(files, stage, result));
        }
        std::sort(times.begin(), times.end());
        // The middle of 5 runs is index 2; for an even number it is the upper of the two middle
        // times.
        const double seconds = times[times.size() / 2];
        // MB and KB are decimal: 2e9 bytes in 0.5 s print as 4000 MB/s and 250 ns/KB.
        std::printf("%-44s %9.3f %9.0f %10.1f   %ld\n", name, seconds,
                    static_cast<double>(result.bytes) / 1e6 / seconds,
                    seconds * 1e12 / static_cast<double>(result.bytes), result.lines);
    }
    return 0;
}
