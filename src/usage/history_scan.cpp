// Reads a usage history, and the two usage windows with it, in one parallel pass over the
// transcripts.
#include "usage/history_scan.h"

#include "usage/parallel_file_scan.h"
#include "usage/transcript_files.h"

#include <atomic>
#include <new>
#include <optional>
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

// One usage window counted alongside the history: a file counts in it when it was modified
// since the window's start (as the ledger selects files), and its lines from that start on.
struct WindowCount {
    Instant cutoff;
    Instant until;
    std::vector<WindowTally> files;  // the file in hand, per thread
    std::vector<WindowTally> totals; // per thread
    std::vector<char> fileCounts;    // per thread (not vector<bool>: each thread writes its own)
};

// Hands each line to the file's history and to the windows the file counts in.
class HistoryAndWindowsSink : public MessageSink {
public:
    HistoryAndWindowsSink(HistorySink history, std::vector<WindowCount>& windows, unsigned worker)
        : history_(history), windows_(windows), worker_(worker) {}

    void onMessage(Instant at, std::optional<std::string_view> model, TokenSum tokens) override {
        history_.onMessage(at, model, tokens);
        for (WindowCount& window : windows_) {
            if (window.fileCounts[worker_] && at >= window.cutoff && at <= window.until) {
                WindowTally& tally = window.files[worker_];
                tally.addMessage();
                if (model) {
                    tally.addTokens(*model, tokens);
                }
            }
        }
    }

private:
    HistorySink history_;
    std::vector<WindowCount>& windows_;
    unsigned worker_;
};

// Collects each file's history and window counts apart and adds them to its thread's tallies
// only once the whole file has been read and found valid.
class HistoryFiles : public FileLinesHandler {
public:
    HistoryFiles(std::string_view root, const HistoryRange& range,
                 std::vector<TranscriptReader>& readers, std::vector<HistoryTally>& tallies,
                 std::vector<WindowCount>& windows)
        : root_(root), range_(range), readers_(readers), tallies_(tallies), windows_(windows),
          files_(tallies.size()) {}

    void beginFile(unsigned worker, const FoundFile& file) override {
        files_[worker] = FileHistory{};
        for (WindowCount& window : windows_) {
            window.files[worker] = WindowTally{};
            window.fileCounts[worker] = !file.modified || *file.modified >= window.cutoff;
        }
    }

    void lines(unsigned worker, const char* data, size_t length) override {
        HistoryAndWindowsSink sink(HistorySink(range_, files_[worker]), windows_, worker);
        readers_[worker].readLines(data, length, sink);
    }

    void endFile(unsigned worker, const FoundFile& file, const FileEnd& end) override {
        if (!end.complete) {
            return;
        }
        tallies_[worker].addFile(relativeTo(root_, file.path), std::move(files_[worker]));
        for (WindowCount& window : windows_) {
            window.totals[worker].merge(window.files[worker]);
        }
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
    std::vector<WindowCount>& windows_;
    std::vector<FileHistory> files_;
    std::atomic<int64_t> filesRead_{0};
    std::atomic<int64_t> bytesRead_{0};
};

WindowTally mergedWindow(WindowCount& window) {
    for (size_t i = 1; i < window.totals.size(); ++i) {
        window.totals[0].merge(window.totals[i]);
    }
    return std::move(window.totals[0]);
}

} // namespace

HistoryScan scanHistoryIn(const std::string& root, const HistoryRange& range,
                          const std::vector<CountSpan>& spans) {
    try {
        const Instant cutoff = range.cutoff();
        std::vector<FoundFile> files = transcriptFilesSince(root, cutoff);
        const unsigned threads = scanThreadCount(files.size());
        std::vector<TranscriptReader> readers = transcriptReaders(threads, cutoff);
        std::vector<HistoryTally> tallies(threads);
        std::vector<WindowCount> windows;
        for (const CountSpan& span : spans) {
            windows.push_back({span.from, span.to, std::vector<WindowTally>(threads),
                               std::vector<WindowTally>(threads), std::vector<char>(threads)});
        }
        HistoryFiles handler(root, range, readers, tallies, windows);
        scanFilesInParallel(std::move(files), threads, handler);
        HistoryScan scan;
        scan.tally = std::move(tallies[0]);
        for (unsigned i = 1; i < threads; ++i) {
            scan.tally.merge(std::move(tallies[i]));
        }
        scan.files = handler.filesRead();
        scan.bytes = handler.bytesRead();
        for (WindowCount& window : windows) {
            scan.spans.push_back(mergedWindow(window));
        }
        return scan;
    } catch (const std::bad_alloc&) {
        return HistoryScan{};
    }
}

HistoryScan scanHistoryOfRoots(const std::vector<UsageRoot>& roots, const HistoryRange& range,
                               const std::vector<CountSpan>& spans) {
    HistoryScan whole;
    whole.spans.resize(spans.size());
    for (const UsageRoot& root : roots) {
        HistoryScan scan = scanHistoryIn(root.projectsDir, range, spans);
        if (scan.files == 0) {
            continue;
        }
        MachineTotals totals{root.name, root.folder};
        for (const auto& [number, day] : scan.tally.days) {
            totals.tokens += day.usage.tokens;
            totals.messages += day.usage.messages;
        }
        whole.machines.push_back(std::move(totals));
        whole.tally.merge(std::move(scan.tally));
        for (size_t i = 0; i < scan.spans.size(); ++i) {
            whole.spans[i].merge(scan.spans[i]);
        }
        whole.files += scan.files;
        whole.bytes += scan.bytes;
    }
    return whole;
}

} // namespace tidepool
