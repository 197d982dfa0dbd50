// Reads a list of transcript files on a pool of threads and hands their lines on, piece by piece.
#pragma once

#include "system/cancel_token.h"
#include "system/directory_walk.h"

#include <cstddef>
#include <vector>

namespace tidepool {

// Receives the files of a scan. `worker` is the number (0 to threads − 1) of the thread that
// reads the file, so that an implementation can keep state per thread without locks. Each file
// read gives beginFile, any number of lines calls, then endFile; when a file cannot be read to
// its end, or runs out of memory, endFile is not called and the next beginFile starts afresh.
class FileLinesHandler {
public:
    virtual ~FileLinesHandler() = default;
    virtual void beginFile(unsigned worker, const FoundFile& file) = 0;
    // Whole lines, each ended by a line feed except possibly the file's last, in file order.
    // The bytes are valid UTF-8 and followed by SIMDJSON_PADDING readable bytes.
    virtual void lines(unsigned worker, const char* data, size_t length) = 0;
    // The file was read to its end and was valid UTF-8 throughout: what `lines` received counts.
    // When it was not, `complete` is false and the file must count for nothing.
    virtual void endFile(unsigned worker, const FoundFile& file, bool complete) = 0;
};

// The number of threads worth starting for `files` files.
unsigned scanThreadCount(size_t files);

// Reads every file, largest first, in pieces of a fixed size so that the bytes are checked and
// handled while they are still in the processor's cache; only an unfinished last line is carried
// from one piece to the next, so memory per thread stays near the piece size plus the longest
// line. Unreadable files are skipped. Once `cancel` is raised no thread begins another file, so a
// scan whose result is no longer wanted ends after the files in hand.
void scanFilesInParallel(std::vector<FoundFile> files, unsigned threads, FileLinesHandler& handler,
                         const CancelToken& cancel = {});

} // namespace tidepool
