#include "usage/scan_window.h"

#include "usage/parallel_file_scan.h"
#include "usage/settings.h"
#include "usage/transcript_files.h"

#include <new>
#include <vector>

namespace tidepool {

WindowData scanWindowIn(const std::string& root, int64_t hours, Instant now) {
    try {
        const Instant cutoff = plusSeconds(now, static_cast<double>(hours) * -3600.0);
        std::vector<FoundFile> files = transcriptFilesSince(root, cutoff);
        const unsigned threads = scanThreadCount(files.size());
        std::vector<TranscriptReader> readers = transcriptReaders(threads, cutoff);
        std::vector<WindowTally> tallies(threads);
        scanFilesInParallel(
            std::move(files), threads,
            [&](unsigned worker, const FoundFile&, const char* data, size_t length) {
                // Merged only once the file is done: running out of memory half
                // way must not leave half a file counted.
                WindowTally fileTally;
                TallySink sink(fileTally);
                readers[worker].readText(data, length, sink);
                tallies[worker].merge(fileTally);
            });
        for (unsigned i = 1; i < threads; ++i) {
            tallies[0].merge(tallies[i]);
        }
        return tallies[0].toWindowData();
    } catch (const std::bad_alloc&) {
        return WindowData{};
    }
}

WindowData scanWindow(int64_t hours) {
    return scanWindowIn(PROJECTS_DIR(), hours, currentInstant());
}

} // namespace tidepool
