#include "usage/scan_window.h"

#include "usage/parallel_file_scan.h"
#include "usage/settings.h"
#include "usage/transcript_files.h"

#include <new>
#include <vector>

namespace tidepool {

namespace {

// Counts each file into a tally of its own, merged into its thread's tally only once the whole
// file has been read and found valid.
class WindowFiles : public FileLinesHandler {
public:
    WindowFiles(std::vector<TranscriptReader>& readers, std::vector<WindowTally>& tallies)
        : readers_(readers), tallies_(tallies), files_(tallies.size()) {}

    void beginFile(unsigned worker, const FoundFile&) override { files_[worker] = WindowTally{}; }

    void lines(unsigned worker, const char* data, size_t length) override {
        TallySink sink(files_[worker]);
        readers_[worker].readLines(data, length, sink);
    }

    void endFile(unsigned worker, const FoundFile&, bool complete, int64_t) override {
        if (complete) {
            tallies_[worker].merge(files_[worker]);
        }
    }

private:
    std::vector<TranscriptReader>& readers_;
    std::vector<WindowTally>& tallies_;
    std::vector<WindowTally> files_;
};

} // namespace

WindowData scanWindowIn(const std::string& root, int64_t hours, Instant now,
                        const CancelToken& cancel) {
    try {
        const Instant cutoff = plusSeconds(now, static_cast<double>(hours) * -3600.0);
        std::vector<FoundFile> files = transcriptFilesSince(root, cutoff);
        const unsigned threads = scanThreadCount(files.size());
        std::vector<TranscriptReader> readers = transcriptReaders(threads, cutoff);
        std::vector<WindowTally> tallies(threads);
        WindowFiles handler(readers, tallies);
        scanFilesInParallel(std::move(files), threads, handler, cancel);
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
