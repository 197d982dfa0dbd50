#include "usage/history_scan.h"

#include "usage/parallel_file_scan.h"
#include "usage/transcript_files.h"

#include <atomic>
#include <new>
#include <string_view>
#include <vector>

namespace tidepool {

namespace {

std::string_view relativeTo(std::string_view root, std::string_view path) {
    if (path.starts_with(root)) {
        path.remove_prefix(root.size());
    }
    while (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    return path;
}

} // namespace

HistoryScan scanHistoryIn(const std::string& root, const HistoryRange& range) {
    try {
        const Instant cutoff = range.cutoff();
        std::vector<FoundFile> files = transcriptFilesSince(root, cutoff);
        const unsigned threads = scanThreadCount(files.size());
        std::vector<TranscriptReader> readers = transcriptReaders(threads, cutoff);
        std::vector<HistoryTally> tallies(threads);
        std::atomic<int64_t> filesRead{0};
        std::atomic<int64_t> bytesRead{0};
        scanFilesInParallel(
            std::move(files), threads,
            [&](unsigned worker, const FoundFile& file, const char* data, size_t length) {
                // Added only once the file is done, so that running out of memory half way
                // leaves none of it counted.
                FileHistory history;
                HistorySink sink(range, history);
                readers[worker].readText(data, length, sink);
                tallies[worker].addFile(relativeTo(root, file.path), std::move(history));
                ++filesRead;
                bytesRead += static_cast<int64_t>(length);
            });
        HistoryScan scan;
        scan.tally = std::move(tallies[0]);
        for (unsigned i = 1; i < threads; ++i) {
            scan.tally.merge(std::move(tallies[i]));
        }
        scan.files = filesRead;
        scan.bytes = bytesRead;
        return scan;
    } catch (const std::bad_alloc&) {
        return HistoryScan{};
    }
}

} // namespace tidepool
