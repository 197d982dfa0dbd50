// Reads a usage history, and the two usage windows with it, in one parallel pass over the
// transcripts.
#include "usage/history_scan.h"

#include "system/detached_result.h"
#include "usage/kept_ledger.h"
#include "usage/other_folder_read.h"
#include "usage/parallel_file_scan.h"
#include "usage/transcript_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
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

namespace {

// Adds one root's history to the whole, as one more machine when it read any file.
void addRoot(HistoryScan& whole, const UsageRoot& root, HistoryScan&& scan) {
    if (scan.files == 0) {
        return;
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

// Tokens and messages by the ledger's model numbers: what UsageBucket counts, without a lookup by
// name for each line.
struct NumberedBucket {
    TokenSum tokens = 0;
    int64_t messages = 0;
    std::vector<ModelCount> byModel; // by model number, once a line has one

    void add(uint32_t model, TokenSum lineTokens, size_t models) {
        ++messages;
        if (model == CountedRecord::NO_MODEL) {
            return;
        }
        tokens += lineTokens;
        if (byModel.empty()) {
            byModel.resize(models);
        }
        byModel[model].tokens += lineTokens;
        ++byModel[model].messages;
    }

    void merge(const NumberedBucket& other, size_t models) {
        tokens += other.tokens;
        messages += other.messages;
        if (other.byModel.empty()) {
            return;
        }
        if (byModel.empty()) {
            byModel.resize(models);
        }
        for (size_t model = 0; model < models; ++model) {
            byModel[model].tokens += other.byModel[model].tokens;
            byModel[model].messages += other.byModel[model].messages;
        }
    }

    UsageBucket named(const TranscriptLedger& ledger) const {
        UsageBucket bucket;
        bucket.tokens = tokens;
        bucket.messages = messages;
        for (size_t model = 0; model < byModel.size(); ++model) {
            if (byModel[model].messages > 0) {
                bucket.byModel.emplace(ledger.modelName(static_cast<uint32_t>(model)),
                                       byModel[model]);
            }
        }
        return bucket;
    }
};

// A history from the ledger's records by the rules of HistorySink and HistoryTally::addFile:
// each line in its 5-hour window, and from the first day on in its local day, its file's total
// and its project's. Counted by model number across all files, and named once at the end; of the
// sessions, only the `namedSessions` largest get their rows by model.
class NumberedHistory {
public:
    NumberedHistory(const TranscriptLedger& ledger, const HistoryRange& range, size_t namedSessions)
        : ledger_(ledger), range_(range), models_(ledger.modelCount()),
          windows_(static_cast<size_t>(range.windowCount())), namedSessions_(namedSessions) {
        for (const LocalDay& day : range.days()) {
            starts_.push_back(day.start);
        }
        starts_.push_back(range.afterLastDay());
        days_.resize(range.days().size());
    }

    void addFile(std::string_view relativePath, const LedgerFile& entry) {
        NumberedBucket total;
        std::optional<Instant> first;
        std::optional<Instant> last;
        for (const auto* records : {&entry.records, &entry.tail}) {
            for (const CountedRecord& record : *records) {
                if (const auto window = range_.windowIndex(record.at)) {
                    windows_[static_cast<size_t>(*window)].add(record.model, record.tokens,
                                                               models_);
                }
                NumberedBucket* day = dayBucket(record.at);
                if (day == nullptr) {
                    continue;
                }
                day->add(record.model, record.tokens, models_);
                total.add(record.model, record.tokens, models_);
                first = first ? std::min(*first, record.at) : record.at;
                last = last ? std::max(*last, record.at) : record.at;
            }
        }
        if (!first) {
            return;
        }
        const std::string project(projectOf(relativePath));
        auto found = projects_.find(project);
        if (found == projects_.end()) {
            found = projects_.emplace(project, ProjectCount{}).first;
        }
        found->second.total.merge(total, models_);
        ++found->second.sessions;
        UsageBucket counted;
        counted.tokens = total.tokens;
        counted.messages = total.messages;
        sessions_.push_back(
            SessionTotals{project, std::string(relativePath), std::move(counted), *first, *last});
        sessionModels_.push_back(std::move(total));
    }

    HistoryTally tally() {
        HistoryTally tally;
        for (size_t index = 0; index < days_.size(); ++index) {
            if (days_[index].messages > 0) {
                const LocalDay& day = range_.days()[index];
                tally.days.emplace(day.number, DayUsage{day, days_[index].named(ledger_)});
            }
        }
        for (const auto& [day, bucket] : laterDays_) {
            tally.days.emplace(day.number, DayUsage{day, bucket.named(ledger_)});
        }
        for (size_t index = 0; index < windows_.size(); ++index) {
            if (windows_[index].messages > 0) {
                tally.windows.emplace(static_cast<int>(index), windows_[index].named(ledger_));
            }
        }
        for (const auto& [name, project] : projects_) {
            tally.projects.emplace(name,
                                   ProjectTotals{project.total.named(ledger_), project.sessions});
        }
        nameLargestSessions();
        tally.sessions = std::move(sessions_);
        return tally;
    }

private:
    struct ProjectCount {
        NumberedBucket total;
        int64_t sessions = 0;
    };

    // Gives the largest sessions, in the order a history lists them (writeSessions), their rows
    // by model: thousands of sessions each with a table by name cost a repeated history more than
    // the rest of its counting, and it prints a few.
    void nameLargestSessions() {
        std::vector<size_t> order(sessions_.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        const size_t named = std::min(namedSessions_, order.size());
        const auto largerFirst = [this](size_t a, size_t b) {
            return std::tie(sessions_[b].total.tokens, sessions_[a].file) <
                   std::tie(sessions_[a].total.tokens, sessions_[b].file);
        };
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(named),
                          order.end(), largerFirst);
        for (size_t i = 0; i < named; ++i) {
            sessions_[order[i]].total.byModel = sessionModels_[order[i]].named(ledger_).byModel;
        }
    }

    // The bucket of the day `at` falls on, or none before the first day.
    NumberedBucket* dayBucket(Instant at) {
        if (at < starts_.front()) {
            return nullptr;
        }
        if (at < starts_.back()) {
            const auto after = std::upper_bound(starts_.begin(), starts_.end(), at);
            return &days_[static_cast<size_t>(after - starts_.begin() - 1)];
        }
        // Stamped after the last day: the line keeps its own local day.
        const LocalDay day = *range_.dayOf(at);
        for (auto& [kept, bucket] : laterDays_) {
            if (kept.number == day.number) {
                return &bucket;
            }
        }
        return &laterDays_.emplace_back(day, NumberedBucket{}).second;
    }

    const TranscriptLedger& ledger_;
    const HistoryRange& range_;
    size_t models_;
    std::vector<Instant> starts_; // of each day, then the end of the last
    std::vector<NumberedBucket> days_;
    std::vector<std::pair<LocalDay, NumberedBucket>> laterDays_;
    std::vector<NumberedBucket> windows_;
    std::unordered_map<std::string, ProjectCount> projects_;
    std::vector<SessionTotals> sessions_;
    std::vector<NumberedBucket> sessionModels_; // of each session, by model number
    size_t namedSessions_;
};

bool isListed(const std::vector<std::string>& folders, const std::string& folder) {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

// The ledger's hours that reach back to the range's cutoff: the snapshot's own when they do.
constexpr int64_t SNAPSHOT_KEPT_HOURS = HistoryRange::SPAN_HOURS;
// Thirty local days and the hour a change of summer time adds, with a day to spare.
constexpr int64_t HISTORY_KEPT_HOURS = (KEPT_HISTORY_DAYS + 2) * 24;

} // namespace

HistoryScan scanHistoryOfRoots(const std::vector<UsageRoot>& roots, const HistoryRange& range,
                               const std::vector<CountSpan>& spans,
                               const std::vector<std::string>& leftOut) {
    const auto until = std::chrono::steady_clock::now() + OTHER_FOLDER_TIME_BOUND;
    // Each other machine's scan on a thread of its own, which a stuck mount may hold.
    std::vector<std::optional<DetachedResult<HistoryScan>>> others(roots.size());
    for (size_t i = 1; i < roots.size(); ++i) {
        if (!isListed(leftOut, roots[i].folder)) {
            others[i] = DetachedResult<HistoryScan>::start(
                [root = roots[i].projectsDir, range, spans](const CancelToken&) {
                    return scanHistoryIn(root, range, spans);
                });
        }
    }
    HistoryScan whole;
    whole.spans.resize(spans.size());
    for (size_t i = 0; i < roots.size(); ++i) {
        if (i == 0) {
            addRoot(whole, roots[i], scanHistoryIn(roots[i].projectsDir, range, spans));
        } else if (others[i] && others[i]->arrivedBy(until)) {
            addRoot(whole, roots[i], std::move(others[i]->value()));
        } else {
            whole.leftOut.push_back(roots[i].folder);
        }
    }
    return whole;
}

HistoryScan historyFromLedger(const TranscriptLedger& ledger, const std::string& root,
                              const HistoryRange& range, const std::vector<CountSpan>& spans,
                              size_t namedSessions) {
    try {
        HistoryScan scan;
        const Instant cutoff = range.cutoff();
        NumberedHistory counted(ledger, range, namedSessions);
        ledger.forEachListed([&](const std::string& path, const std::optional<Instant>& modified,
                                 const LedgerFile& entry) {
            // A scan of the range does not open a file last modified before it.
            if ((modified && *modified < cutoff) || !entry.counts) {
                return;
            }
            counted.addFile(relativeTo(root, path), entry);
            ++scan.files;
            scan.bytes += entry.read.size;
        });
        scan.tally = counted.tally();
        for (const CountSpan& span : spans) {
            scan.spans.emplace_back();
            if (!ledger.tallyInto(scan.spans.back(), span.from, span.to)) {
                return HistoryScan{};
            }
        }
        return scan;
    } catch (const std::bad_alloc&) {
        return HistoryScan{};
    }
}

HistoryScan scanHistoryKept(const std::vector<UsageRoot>& roots, const HistoryRange& range,
                            const std::vector<CountSpan>& spans, const std::string& cacheFolder,
                            std::string_view account, const std::vector<std::string>& leftOut,
                            size_t namedSessions) {
    const Instant now = range.now();
    const auto reaches = [&](int64_t hours) {
        return range.cutoff() >= plusSeconds(now, static_cast<double>(hours) * -3600.0);
    };
    const int64_t keptHours = reaches(SNAPSHOT_KEPT_HOURS)  ? SNAPSHOT_KEPT_HOURS
                              : reaches(HISTORY_KEPT_HOURS) ? HISTORY_KEPT_HOURS
                                                            : 0;
    if (keptHours == 0 || cacheFolder.empty()) {
        return scanHistoryOfRoots(roots, range, spans, leftOut);
    }
    const std::string path = keptLedgerPathIn(cacheFolder, keptHours, account);
    const std::vector<std::string> folders = transcriptFoldersOf(roots);
    // This machine's folder is walked while the kept file is read, and updated from that walk;
    // the other machines' folders are read on threads of their own, which a stuck mount may hold.
    const std::vector<std::string> walked =
        roots.empty() ? std::vector<std::string>{} : std::vector{roots[0].projectsDir};
    std::vector<std::vector<FoundFile>> walks;
    std::optional<FolderLedgers> kept =
        loadKeptLedgersWalking(path, folders, keptHours, walked, walks);
    const bool taken = kept.has_value();
    FolderLedgers ledgers = taken ? std::move(*kept) : FolderLedgers{};
    // Each other machine's ledger is brought up to date on a thread of its own, as a load does.
    const auto until = std::chrono::steady_clock::now() + OTHER_FOLDER_TIME_BOUND;
    std::vector<std::shared_ptr<OtherFolderRead>> reads(roots.size());
    for (size_t i = 1; i < roots.size(); ++i) {
        const std::string& folder = roots[i].projectsDir;
        if (isListed(leftOut, roots[i].folder)) {
            ledgers.erase(folder);
            continue;
        }
        ledgers.try_emplace(folder, keptHours);
        reads[i] = OtherFolderRead::start(folder, "", ledgers.extract(folder), now,
                                          until - std::chrono::seconds(1));
    }
    HistoryScan whole;
    whole.spans.resize(spans.size());
    bool changed = false;
    if (!roots.empty()) {
        TranscriptLedger& own = ledgers.try_emplace(roots[0].projectsDir, keptHours).first->second;
        own.takeWalk(roots[0].projectsDir, std::move(walks.front()));
        own.update(roots[0].projectsDir, now, TreeChanges{});
    }
    for (size_t i = 1; i < roots.size(); ++i) {
        if (reads[i] && reads[i]->endedBy(until)) {
            ledgers.insert(reads[i]->takeLedger());
        } else {
            whole.leftOut.push_back(roots[i].folder);
        }
    }
    for (const auto& [folder, ledger] : ledgers) {
        changed = changed || ledger.changed();
    }
    // Written while the history is counted from the same ledgers, which both only read; joined
    // when it goes out of scope, however this ends. A folder left out has no ledger to keep.
    std::jthread store;
    if ((!taken || changed) && whole.leftOut.empty()) {
        const auto keep = [&] { storeKeptLedgers(path, ledgers, folders, keptHours); };
        try {
            store = std::jthread(keep);
        } catch (const std::system_error&) {
            keep();
        }
    }
    for (const UsageRoot& root : roots) {
        if (const auto found = ledgers.find(root.projectsDir); found != ledgers.end()) {
            addRoot(
                whole, root,
                historyFromLedger(found->second, root.projectsDir, range, spans, namedSessions));
        }
    }
    return whole;
}

} // namespace tidepool
