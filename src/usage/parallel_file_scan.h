// Reads a list of transcript files on a pool of threads and hands their lines on, piece by piece.
#pragma once

#include "system/cancel_token.h"
#include "system/directory_walk.h"
#include "system/file_read.h"
#include "system/json_document.h"
#include "usage/top_level_type.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tidepool {

// How a file's read ended.
struct FileEnd {
    // The file was read to its end and was valid UTF-8 throughout: what `lines` received counts.
    // When it was not, the file must count for nothing.
    bool complete = false;
    // How much of the file was read, left-out lines included, from where reading started.
    int64_t bytes = 0;
    // The offset in the file just after the last line feed read, or where reading started when
    // it read none: where reading can go on later without cutting a line.
    int64_t wholeLines = 0;
};

// Receives the files of a scan. `worker` is the number (0 to threads − 1) of the thread that
// reads the file, so that an implementation can keep state per thread without locks. Each file
// read gives startAt, beginFile, any number of lines calls, then endFile; when a file cannot be
// read to its end, or runs out of memory, endFile is not called and the next file starts afresh.
class FileLinesHandler {
public:
    virtual ~FileLinesHandler() = default;
    // The file is open as `opened`, which stays open until its endFile returns: the offset of a
    // line start to read from (at most the size at opening), 0 for the whole file.
    virtual int64_t startAt(unsigned /*worker*/, const FoundFile& /*file*/,
                            const RegularFile& /*opened*/) {
        return 0;
    }
    virtual void beginFile(unsigned worker, const FoundFile& file) = 0;
    // Whole lines, each ended by a line feed except possibly the file's last, in file order.
    // The bytes are valid UTF-8 and followed by SIMDJSON_PADDING readable bytes. Lines whose
    // first bytes show that they cannot be assistant lines may be left out.
    virtual void lines(unsigned worker, const char* data, size_t length) = 0;
    virtual void endFile(unsigned worker, const FoundFile& file, const FileEnd& end) = 0;
};

// One file's bytes, read in pieces, turned into runs of whole lines for the handler.
// Keeps only the unfinished last line from one piece to the next, and not even that once the
// line's first bytes show that it cannot count (TopLevelTypeGuesser): such a line is passed over up
// to its line feed without being kept, its bytes still checked for UTF-8. So memory stays near the
// piece size plus the longest line that can count, whatever the longest line is.
class LineAssembler {
public:
    // Whole lines, each ended by a line feed except possibly the file's last, in file order; the
    // bytes are valid UTF-8 and followed by SIMDJSON_PADDING readable bytes. Lines that cannot
    // count may be left out.
    using Lines = std::function<void(const char* data, size_t length)>;

    // `buffer` holds the unfinished line; it may be reused from file to file.
    LineAssembler(ByteBuffer& buffer, Lines lines);

    // Where the next `size` bytes of the file are to be written.
    char* room(size_t size);
    // `size` bytes were written at room(): hands on the lines they end. False when the file is
    // not valid UTF-8; the file then counts for nothing and no more bytes are to be added.
    bool add(size_t size);
    // The file ends: hands on its unfinished last line. Whether the whole file was valid UTF-8.
    bool finish();
    // Of the bytes added, how many come up to and including the last line feed.
    int64_t wholeLineBytes() const { return wholeLineBytes_; }

private:
    // Gives up the unfinished line that starts at `start` and ends at `end` in the buffer.
    bool skipLine(size_t start, size_t end);

    ByteBuffer& buffer_;
    Lines lines_;
    size_t held_ = 0;          // bytes of the unfinished line at the start of the buffer
    TopLevelTypeGuesser look_; // over the unfinished line's bytes so far
    bool skipping_ = false;
    Utf8Check skipped_; // the bytes of lines passed over
    int64_t added_ = 0; // bytes added before the current add()
    int64_t wholeLineBytes_ = 0;
};

// The number of threads worth starting for `files` files.
unsigned scanThreadCount(size_t files);

// Reads every file, largest first, up to the size it had when it was opened, in pieces of a
// fixed size so that the bytes are checked and handled while they are still in the processor's
// cache; only an unfinished last line that can still count is carried from one piece to the
// next (LineAssembler), so memory per thread stays near the piece size plus the longest
// assistant line. Unreadable files are skipped. Once `cancel` is raised no thread begins another
// file, so a scan whose result is no longer wanted ends after the files in hand.
void scanFilesInParallel(std::vector<FoundFile> files, unsigned threads, FileLinesHandler& handler,
                         const CancelToken& cancel = {});

} // namespace tidepool
