// Reading transcript files on a thread pool and cutting them into lines.
#include "usage/parallel_file_scan.h"

#include "system/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <simdjson.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace tidepool {

namespace {

constexpr size_t PIECE_SIZE = size_t{256} << 10;
constexpr size_t PADDING = simdjson::SIMDJSON_PADDING;
// A buffer that grew past this for a long line is given back after its file.
constexpr size_t KEPT_BUFFER_LIMIT = size_t{4} << 20;
constexpr unsigned MAX_THREADS = 8;

class FileQueue {
public:
    FileQueue(std::vector<FoundFile> files, FileLinesHandler& handler, const CancelToken& cancel)
        : files_(std::move(files)), handler_(handler), cancel_(cancel) {
        std::sort(files_.begin(), files_.end(),
                  [](const FoundFile& a, const FoundFile& b) { return a.size > b.size; });
    }

    void work(unsigned worker) {
        ByteBuffer buffer;
        for (size_t i = next_++; i < files_.size() && !cancel_.isCancelled(); i = next_++) {
            try {
                readFile(worker, files_[i], buffer);
            } catch (const std::bad_alloc&) {
                // The file counts for nothing; the others still do.
            }
            if (buffer.capacity() > KEPT_BUFFER_LIMIT) {
                buffer.release();
            }
        }
    }

private:
    void readFile(unsigned worker, const FoundFile& file, ByteBuffer& buffer) {
        RegularFile input(file.path);
        if (!input.isOpen()) {
            return;
        }
        const int64_t from = handler_.startAt(worker, file, input);
        if (from > 0 && !input.skipTo(from)) {
            return;
        }
        handler_.beginFile(worker, file);
        LineAssembler assembler(buffer, [this, worker](const char* data, size_t length) {
            handler_.lines(worker, data, length);
        });
        int64_t bytes = 0;
        for (;;) {
            const long got = input.read(assembler.room(PIECE_SIZE), PIECE_SIZE);
            if (got < 0) {
                return;
            }
            if (got == 0) {
                break;
            }
            bytes += got;
            if (!assembler.add(static_cast<size_t>(got))) {
                handler_.endFile(worker, file, FileEnd{false, bytes, from});
                return;
            }
        }
        const bool complete = assembler.finish();
        handler_.endFile(worker, file, FileEnd{complete, bytes, from + assembler.wholeLineBytes()});
    }

    std::vector<FoundFile> files_;
    FileLinesHandler& handler_;
    const CancelToken& cancel_;
    std::atomic<size_t> next_{0};
};

} // namespace

LineAssembler::LineAssembler(ByteBuffer& buffer, Lines lines)
    : buffer_(buffer), lines_(std::move(lines)) {}

char* LineAssembler::room(size_t size) {
    if (buffer_.capacity() < held_ + size + PADDING) {
        buffer_.reserve(std::max(buffer_.capacity() * 2, held_ + size + PADDING), held_);
    }
    return buffer_.data() + held_;
}

bool LineAssembler::skipLine(size_t start, size_t end) {
    skipping_ = true;
    held_ = 0;
    return skipped_.add(buffer_.data() + start, end - start);
}

bool LineAssembler::add(size_t size) {
    char* const data = buffer_.data();
    size_t fresh = held_;
    const size_t end = held_ + size;
    // The file offset of data[0].
    const int64_t base = added_ - static_cast<int64_t>(held_);
    added_ += static_cast<int64_t>(size);
    size_t line = 0; // where the unfinished line starts
    if (skipping_) {
        const void* feed = std::memchr(data + fresh, '\n', size);
        if (feed == nullptr) {
            return skipped_.add(data + fresh, size);
        }
        // A line feed ends every character before it, so the skipped bytes end whole here.
        const size_t after = static_cast<size_t>(static_cast<const char*>(feed) - data) + 1;
        if (!skipped_.add(data + fresh, after - fresh) || !skipped_.atEnd()) {
            return false;
        }
        skipping_ = false;
        look_ = TopLevelTypeGuesser{};
        line = after;
        fresh = after;
        wholeLineBytes_ = base + static_cast<int64_t>(after);
    }
    // The parsers may read this far past a line that ends the bytes.
    std::memset(data + end, 0, PADDING);
    const void* feed = memrchr(data + fresh, '\n', end - fresh);
    if (feed != nullptr) {
        const size_t whole = static_cast<size_t>(static_cast<const char*>(feed) - data) + 1;
        // A line feed is never part of a multi-byte character, so checking the runs between
        // line feeds one by one is the same as checking the whole file.
        if (!isValidUtf8(data + line, whole - line)) {
            return false;
        }
        lines_(data + line, whole - line);
        line = whole;
        fresh = whole;
        look_ = TopLevelTypeGuesser{};
        wholeLineBytes_ = base + static_cast<int64_t>(whole);
    }
    look_.feed(std::string_view(data + fresh, end - fresh));
    if (look_.decided() == TypeGuess::notAssistant) {
        return skipLine(line, end);
    }
    if (line > 0) {
        std::memmove(data, data + line, end - line);
    }
    held_ = end - line;
    return true;
}

bool LineAssembler::finish() {
    if (skipping_) {
        return skipped_.atEnd();
    }
    if (held_ == 0) {
        return true;
    }
    char* const data = buffer_.data();
    std::memset(data + held_, 0, PADDING);
    if (!isValidUtf8(data, held_)) {
        return false;
    }
    lines_(data, held_);
    return true;
}

unsigned scanThreadCount(size_t files) {
    return static_cast<unsigned>(
        std::max<size_t>(1, std::min<size_t>({usableCores(), MAX_THREADS, files})));
}

void scanFilesInParallel(std::vector<FoundFile> files, unsigned threads, FileLinesHandler& handler,
                         const CancelToken& cancel) {
    FileQueue queue(std::move(files), handler, cancel);
    std::vector<std::thread> workers;
    try {
        for (unsigned i = 1; i < threads; ++i) {
            workers.emplace_back([&queue, i] { queue.work(i); });
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones started and this one share the files.
    }
    queue.work(0);
    for (auto& worker : workers) {
        worker.join();
    }
}

} // namespace tidepool
