#include "usage/parallel_file_scan.h"

#include "system/file_read.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <sched.h>
#include <simdjson.h>
#include <system_error>
#include <thread>

namespace tidepool {

namespace {

constexpr size_t sharedReadLimit = size_t{32} << 20;
constexpr unsigned maxThreads = 8;

class FileQueue {
public:
    FileQueue(std::vector<FoundFile> files, const FileContentHandler& handler)
        : files_(std::move(files)), handler_(handler) {
        std::sort(files_.begin(), files_.end(),
                  [](const FoundFile& a, const FoundFile& b) { return a.size > b.size; });
    }

    void work(unsigned worker) {
        ByteBuffer buffer;
        for (size_t i = next_++; i < files_.size(); i = next_++) {
            const FoundFile& file = files_[i];
            try {
                if (static_cast<size_t>(file.size) > sharedReadLimit) {
                    std::lock_guard lock(largeFileMutex_);
                    handle(worker, file, buffer);
                } else {
                    handle(worker, file, buffer);
                }
            } catch (const std::bad_alloc&) {
                buffer.release();
            }
        }
    }

private:
    void handle(unsigned worker, const FoundFile& file, ByteBuffer& buffer) {
        if (readWholeFile(file.path, buffer, simdjson::SIMDJSON_PADDING)) {
            handler_(worker, file, buffer.data(), buffer.size());
        }
        if (buffer.capacity() > sharedReadLimit) {
            buffer.release();
        }
    }

    std::vector<FoundFile> files_;
    const FileContentHandler& handler_;
    std::atomic<size_t> next_{0};
    std::mutex largeFileMutex_;
};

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

} // namespace

unsigned scanThreadCount(size_t files) {
    const size_t cores = usableCores();
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>({cores, maxThreads, files})));
}

void scanFilesInParallel(std::vector<FoundFile> files, unsigned threads,
                         const FileContentHandler& handler) {
    FileQueue queue(std::move(files), handler);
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
