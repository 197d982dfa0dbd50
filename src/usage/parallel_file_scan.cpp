#include "usage/parallel_file_scan.h"

#include "system/file_read.h"
#include "system/json_document.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <sched.h>
#include <simdjson.h>
#include <system_error>
#include <thread>

namespace tidepool {

namespace {

constexpr size_t pieceSize = size_t{256} << 10;
constexpr size_t padding = simdjson::SIMDJSON_PADDING;
// A buffer that grew past this for a long line is given back after its file.
constexpr size_t keptBufferLimit = size_t{4} << 20;
constexpr unsigned maxThreads = 8;

// The processors this process may run on, which taskset or a container can make fewer than
// the machine has.
size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<size_t>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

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
            if (buffer.capacity() > keptBufferLimit) {
                buffer.release();
            }
        }
    }

private:
    // Hands over [0, length) of the buffer, which must be valid UTF-8. A line feed never falls
    // inside a multi-byte character, so checking the pieces between line feeds one by one is the
    // same as checking the whole file.
    bool deliver(unsigned worker, const ByteBuffer& buffer, size_t length) {
        if (!isValidUtf8(buffer.data(), length)) {
            return false;
        }
        handler_.lines(worker, buffer.data(), length);
        return true;
    }

    void readFile(unsigned worker, const FoundFile& file, ByteBuffer& buffer) {
        RegularFile input(file.path);
        if (!input.isOpen()) {
            return;
        }
        buffer.reserve(pieceSize + padding, 0);
        handler_.beginFile(worker, file);
        size_t held = 0;
        for (;;) {
            if (buffer.capacity() - padding - held < pieceSize) {
                buffer.reserve(std::max(buffer.capacity() * 2, held + pieceSize + padding), held);
            }
            const long got = input.read(buffer.data() + held, pieceSize);
            if (got < 0) {
                return;
            }
            if (got == 0) {
                break;
            }
            const char* fresh = buffer.data() + held;
            held += static_cast<size_t>(got);
            // The parsers may read this far past a line that ends the held bytes.
            std::memset(buffer.data() + held, 0, padding);
            const void* feed = memrchr(fresh, '\n', static_cast<size_t>(got));
            if (feed == nullptr) {
                continue;
            }
            const size_t whole =
                static_cast<size_t>(static_cast<const char*>(feed) - buffer.data()) + 1;
            const size_t tail = held - whole;
            if (!deliver(worker, buffer, whole)) {
                handler_.endFile(worker, file, false);
                return;
            }
            std::memmove(buffer.data(), buffer.data() + whole, tail);
            held = tail;
        }
        if (held > 0 && !deliver(worker, buffer, held)) {
            handler_.endFile(worker, file, false);
            return;
        }
        handler_.endFile(worker, file, true);
    }

    std::vector<FoundFile> files_;
    FileLinesHandler& handler_;
    const CancelToken& cancel_;
    std::atomic<size_t> next_{0};
};

} // namespace

unsigned scanThreadCount(size_t files) {
    return static_cast<unsigned>(
        std::max<size_t>(1, std::min<size_t>({usableCores(), maxThreads, files})));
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
