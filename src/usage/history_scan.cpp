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

// Collects each file's history apart and adds it to its thread's tally only once the whole file
// has been read and found valid.
class HistoryFiles : public FileLinesHandler {
public:
    HistoryFiles(std::string_view root, const HistoryRange& range,
                 std::vector<TranscriptReader>& readers, std::vector<HistoryTally>& tallies)
        : root_(root), range_(range), readers_(readers), tallies_(tallies), files_(tallies.size()) {
    }

    void beginFile(unsigned worker, const FoundFile&) override { files_[worker] = FileHistory{}; }

    void lines(unsigned worker, const char* data, size_t length) override {
        HistorySink sink(range_, files_[worker]);
        readers_[worker].readLines(data, length, sink);
    }

    void endFile(unsigned worker, const FoundFile& file, const FileEnd& end) override {
        if (!end.complete) {
            return;
        }
        tallies_[worker].addFile(relativeTo(root_, file.path), std::move(files_[worker]));
        ++filesRead_;
        bytesRead_ += end.bytes;
    }

    int64_t filesRead() const { return filesRead_; }
    int64_t bytesRead() const { return bytesRead_; }

private:
    std::string_view root_;
    const HistoryRange& range_;
    std::vector<TranscriptReader>& readers_;
    std::vector<HistoryTally>& tallies_;
    std::vector<FileHistory> files_;
    std::atomic<int64_t> filesRead_{0};
    std::atomic<int64_t> bytesRead_{0};
};

} // namespace

HistoryScan scanHistoryIn(const std::string& root, const HistoryRange& range) {
    try {
        const Instant cutoff = range.cutoff();
        std::vector<FoundFile> files = transcriptFilesSince(root, cutoff);
        const unsigned threads = scanThreadCount(files.size());
        std::vector<TranscriptReader> readers = transcriptReaders(threads, cutoff);
        std::vector<HistoryTally> tallies(threads);
        HistoryFiles handler(root, range, readers, tallies);
        scanFilesInParallel(std::move(files), threads, handler);
        HistoryScan scan;
        scan.tally = std::move(tallies[0]);
        for (unsigned i = 1; i < threads; ++i) {
            scan.tally.merge(std::move(tallies[i]));
        }
        scan.files = handler.filesRead();
        scan.bytes = handler.bytesRead();
        return scan;
    } catch (const std::bad_alloc&) {
        return HistoryScan{};
    }
}

} // namespace tidepool
