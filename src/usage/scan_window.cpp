#include "usage/scan_window.h"

#include "system/directory_walk.h"
#include "system/file_read.h"
#include "usage/settings.h"
#include "usage/transcript_reader.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace tidepool {

namespace {

// Files above this size are read one at a time across all threads, and a thread's buffer that
// grew past it is given back, so that memory stays near the largest file plus this per thread.
constexpr size_t sharedReadLimit = size_t{32} << 20;
constexpr unsigned maxThreads = 8;

class WindowScan {
public:
    WindowScan(std::vector<FoundFile> files, Instant cutoff)
        : files_(std::move(files)), cutoff_(cutoff) {}

    // Runs `threads` workers over the files and returns the merged totals.
    WindowTally run(unsigned threads) {
        std::vector<WindowTally> tallies(threads);
        std::vector<std::thread> workers;
        try {
            for (unsigned i = 1; i < threads; ++i) {
                workers.emplace_back([this, &tallies, i] { work(tallies[i]); });
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked for: the ones started and this one share the files.
        }
        work(tallies[0]);
        for (auto& worker : workers) {
            worker.join();
        }
        for (unsigned i = 1; i < threads; ++i) {
            tallies[0].merge(tallies[i]);
        }
        return std::move(tallies[0]);
    }

private:
    void work(WindowTally& tally) {
        TranscriptReader reader(cutoff_);
        ByteBuffer buffer;
        for (size_t i = next_++; i < files_.size(); i = next_++) {
            const FoundFile& file = files_[i];
            try {
                if (static_cast<size_t>(file.size) > sharedReadLimit) {
                    std::lock_guard lock(largeFileMutex_);
                    readFile(file, reader, buffer, tally);
                } else {
                    readFile(file, reader, buffer, tally);
                }
            } catch (const std::bad_alloc&) {
                // A file too large for memory contributes nothing; the others still count.
                buffer.release();
            }
        }
    }

    static void readFile(const FoundFile& file, TranscriptReader& reader, ByteBuffer& buffer,
                         WindowTally& tally) {
        if (readWholeFile(file.path, buffer, simdjson::SIMDJSON_PADDING)) {
            // Lines are counted into a tally of the file's own, merged only once the file is
            // done: an allocation failure half way must not leave half a file counted.
            WindowTally fileTally;
            TallySink sink(fileTally);
            reader.readText(buffer.data(), buffer.size(), sink);
            tally.merge(fileTally);
        }
        if (buffer.capacity() > sharedReadLimit) {
            buffer.release();
        }
    }

    std::vector<FoundFile> files_;
    Instant cutoff_;
    std::atomic<size_t> next_{0};
    std::mutex largeFileMutex_;
};

} // namespace

WindowData scanWindowIn(const std::string& root, int64_t hours, Instant now) {
    try {
        const Instant cutoff = plusSeconds(now, static_cast<double>(hours) * -3600.0);
        std::vector<FoundFile> files = findFilesWithExtension(root, "jsonl");
        std::erase_if(files, [cutoff](const FoundFile& file) {
            return file.modified && *file.modified < cutoff;
        });
        // Largest first, so that no thread is left alone with a big file at the end.
        std::sort(files.begin(), files.end(),
                  [](const FoundFile& a, const FoundFile& b) { return a.size > b.size; });
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const auto threads = static_cast<unsigned>(
            std::max<size_t>(1, std::min<size_t>({cores, maxThreads, files.size()})));
        WindowScan scan(std::move(files), cutoff);
        return scan.run(threads).toWindowData();
    } catch (const std::bad_alloc&) {
        return WindowData{};
    }
}

WindowData scanWindow(int64_t hours) {
    return scanWindowIn(PROJECTS_DIR(), hours, currentInstant());
}

} // namespace tidepool
