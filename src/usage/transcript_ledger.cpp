// The per-file ledger of counted bytes, and reading only what was appended.
#include "usage/transcript_ledger.h"

#include "usage/parallel_file_scan.h"
#include "usage/transcript_files.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>

namespace tidepool {

namespace {

// The records of one file being read, as its reader finds them.
class RecordSink : public MessageSink {
public:
    RecordSink(TranscriptLedger& ledger, std::vector<CountedRecord>& into, std::string& lastModel,
               uint32_t& lastNumber)
        : ledger_(ledger), into_(into), lastModel_(lastModel), lastNumber_(lastNumber) {}

    void onMessage(Instant at, std::optional<std::string_view> model, TokenSum tokens) override {
        uint32_t number = CountedRecord::NO_MODEL;
        if (model) {
            // A file's lines nearly always name the model of the line before.
            if (lastNumber_ == CountedRecord::NO_MODEL || *model != lastModel_) {
                lastModel_.assign(*model);
                lastNumber_ = ledger_.modelNumber(*model);
            }
            number = lastNumber_;
        }
        into_.push_back(CountedRecord{tokens, at, number});
    }

private:
    TranscriptLedger& ledger_;
    std::vector<CountedRecord>& into_;
    std::string& lastModel_;
    uint32_t& lastNumber_;
};

constexpr int64_t HASHED_BYTES = 4096;

// The hash of the up to HASHED_BYTES bytes before `end`, or nothing when they cannot be read.
std::optional<uint64_t> hashBefore(const RegularFile& opened, int64_t end) {
    std::array<char, HASHED_BYTES> bytes;
    const int64_t count = std::min(end, HASHED_BYTES);
    if (!opened.readAt(bytes.data(), static_cast<size_t>(count), end - count)) {
        return std::nullopt;
    }
    return std::hash<std::string_view>{}(std::string_view(bytes.data(), count));
}

// Whether the bytes read before still stand at both ends of what was read.
bool endsMatch(const LedgerFile& entry, const RegularFile& opened) {
    const int64_t count = std::min(entry.wholeLines, HASHED_BYTES);
    return entry.lastByteCount == count &&
           hashBefore(opened, entry.wholeLines) == entry.lastBytesHash &&
           hashBefore(opened, count) == entry.firstBytesHash;
}

// The first whole read of a file is due again between half of LEDGER_REREAD_AFTER and all of
// it, spread by the file's path, so that the files counted at start are not all read again in
// one refresh.
Instant firstRereadAt(Instant now, const std::string& path) {
    using std::chrono::microseconds;
    const auto half = std::chrono::duration_cast<microseconds>(LEDGER_REREAD_AFTER) / 2;
    const auto spread =
        static_cast<int64_t>(std::hash<std::string>{}(path) % static_cast<uint64_t>(half.count()));
    return now + half + microseconds(spread);
}

// An entry to read, whether it is due to be read whole, and whether its file could be opened.
struct PlannedRead {
    LedgerFile* entry;
    bool whole = false;
    bool opened = false;
};

// Reads the planned files into their entries: from where the last read stopped when the file
// only grew, otherwise from its start. Each entry is read by one thread.
class LedgerReads : public FileLinesHandler {
public:
    LedgerReads(TranscriptLedger& ledger, std::unordered_map<std::string, PlannedRead>& plan,
                std::vector<TranscriptReader>& readers, Instant now)
        : ledger_(ledger), plan_(plan), readers_(readers), workers_(readers.size()), now_(now) {}

    int64_t startAt(unsigned worker, const FoundFile& file, const RegularFile& opened) override {
        Worker& w = workers_[worker];
        PlannedRead& planned = plan_.at(file.path);
        planned.opened = true;
        w.entry = planned.entry;
        w.opened = &opened;
        w.rereadAt = planned.entry->rereadAt == Instant{} ? firstRereadAt(now_, file.path)
                                                          : now_ + LEDGER_REREAD_AFTER;
        w.records.clear();
        w.tail.clear();
        LedgerFile& entry = *w.entry;
        const FileStamp& now = opened.stamp();
        const bool grewOnly = !planned.whole && entry.counts && now.device == entry.read.device &&
                              now.inode == entry.read.inode && now.size > entry.read.size &&
                              endsMatch(entry, opened);
        w.from = grewOnly ? entry.wholeLines : 0;
        // Until its read ends, the file counts for nothing and is read again next time.
        entry.read = FileStamp{};
        entry.counts = false;
        return w.from;
    }

    void beginFile(unsigned, const FoundFile&) override {}

    void lines(unsigned worker, const char* data, size_t length) override {
        Worker& w = workers_[worker];
        // Only the unfinished last line comes without its line feed.
        const bool whole = length > 0 && data[length - 1] == '\n';
        RecordSink sink(ledger_, whole ? w.records : w.tail, w.lastModel, w.lastNumber);
        readers_[worker].readLines(data, length, sink);
    }

    void endFile(unsigned worker, const FoundFile&, const FileEnd& end) override {
        Worker& w = workers_[worker];
        LedgerFile& entry = *w.entry;
        entry.read = w.opened->stamp();
        entry.read.size = w.from + end.bytes;
        bytesRead_ += end.bytes;
        if (!end.complete) {
            entry.records.clear();
            entry.tail.clear();
            entry.wholeLines = 0;
            entry.lastByteCount = 0;
            return;
        }
        if (w.from == 0) {
            entry.records.swap(w.records);
            entry.rereadAt = w.rereadAt;
        } else {
            entry.records.insert(entry.records.end(), w.records.begin(), w.records.end());
        }
        entry.tail.swap(w.tail);
        entry.counts = true;
        entry.wholeLines = end.wholeLines;
        const int64_t count = std::min(end.wholeLines, HASHED_BYTES);
        const auto hash = hashBefore(*w.opened, end.wholeLines);
        const auto firstHash = hashBefore(*w.opened, count);
        entry.lastBytesHash = hash.value_or(0);
        entry.firstBytesHash = firstHash.value_or(0);
        entry.lastByteCount = static_cast<int32_t>(count);
        if (!hash || !firstHash) {
            entry.read = FileStamp{};
        }
    }

    int64_t bytesRead() const { return bytesRead_; }

private:
    struct Worker {
        LedgerFile* entry = nullptr;
        const RegularFile* opened = nullptr;
        int64_t from = 0;
        Instant rereadAt{};
        std::vector<CountedRecord> records;
        std::vector<CountedRecord> tail;
        std::string lastModel;
        uint32_t lastNumber = CountedRecord::NO_MODEL;
    };

    TranscriptLedger& ledger_;
    std::unordered_map<std::string, PlannedRead>& plan_;
    std::vector<TranscriptReader>& readers_;
    std::vector<Worker> workers_;
    const Instant now_;
    std::atomic<int64_t> bytesRead_{0};
};

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The entry at `path` as the walk would list it: a regular file with its status, or with none
// when its status cannot be read; nothing when it is gone, a folder, or another kind of file.
std::optional<FoundFile> foundFileAt(const std::string& path) {
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0 || S_ISDIR(entry.st_mode)) {
        return std::nullopt;
    }
    FoundFile file{path, std::nullopt, 0, {}};
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            return std::nullopt;
        }
        file.stamp = fileStampOf(status);
        file.modified = file.stamp.modified;
        file.size = file.stamp.size;
    }
    return file;
}

// Brings the last listing up to date by what `changes` names: the files and folders named are
// listed again as they are now.
void listAgain(std::vector<FoundFile>& found, const TreeChanges& changes) {
    // The folders walked again: the outermost of those nested, each once.
    std::vector<std::string> folders;
    for (const std::string& folder : changes.folders) {
        if (std::none_of(changes.folders.begin(), changes.folders.end(),
                         [&](const std::string& other) {
                             return other != folder && isAtOrBelow(folder, other);
                         }) &&
            std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    const auto inFolders = [&](const std::string& path) {
        return std::any_of(folders.begin(), folders.end(),
                           [&](const std::string& folder) { return isAtOrBelow(path, folder); });
    };
    const std::unordered_set<std::string> files(changes.files.begin(), changes.files.end());
    // The files whose status may have changed under another name too: hard links in the tree
    // share it, and a change through one name raises no event for the others.
    std::unordered_set<uint64_t> inodes;
    const auto noteInode = [&inodes](const FoundFile& file) {
        if (file.modified) {
            inodes.insert(file.stamp.inode * 31 + file.stamp.device);
        }
    };
    std::erase_if(found, [&](const FoundFile& file) {
        const bool named = files.contains(file.path) || inFolders(file.path);
        if (named) {
            noteInode(file);
        }
        return named;
    });
    const size_t unnamed = found.size();
    for (const std::string& folder : folders) {
        // Only a folder itself is entered, as the walk enters no link to one.
        struct stat entry {};
        if (lstat(folder.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode)) {
            continue;
        }
        for (FoundFile& file : findFilesWithExtension(folder, "jsonl")) {
            noteInode(file);
            found.push_back(std::move(file));
        }
    }
    for (const std::string& path : files) {
        if (inFolders(path)) {
            continue;
        }
        if (std::optional<FoundFile> file = foundFileAt(path)) {
            noteInode(*file);
            found.push_back(std::move(*file));
        }
    }
    if (!inodes.empty()) {
        for (size_t i = 0; i < unnamed; ++i) {
            if (found[i].modified &&
                inodes.contains(found[i].stamp.inode * 31 + found[i].stamp.device)) {
                std::optional<FoundFile> now = foundFileAt(found[i].path);
                found[i] = now ? std::move(*now) : FoundFile{found[i].path, std::nullopt, 0, {}};
            }
        }
    }
}

void dropBefore(std::vector<CountedRecord>& records, Instant cutoff) {
    std::erase_if(records, [cutoff](const CountedRecord& record) { return record.at < cutoff; });
}

} // namespace

TranscriptLedger::TranscriptLedger(int64_t keptHours) : keptHours_(keptHours) {}

uint32_t TranscriptLedger::modelNumber(std::string_view model) {
    const std::lock_guard lock(modelsLock_);
    const auto found = modelNumbers_.find(model);
    if (found != modelNumbers_.end()) {
        return found->second;
    }
    const auto number = static_cast<uint32_t>(models_.size());
    models_.emplace_back(model);
    modelNumbers_.emplace(std::string(model), number);
    return number;
}

void TranscriptLedger::update(const std::string& root, Instant now, const CancelToken& cancel) {
    TreeChanges walk;
    walk.walk = true;
    update(root, now, walk, cancel);
}

void TranscriptLedger::update(const std::string& root, Instant now, const TreeChanges& changes,
                              const CancelToken& cancel) {
    // A clock set back can bring records already dropped as too old into the window again, and
    // files left out as too old into the listing.
    const bool clockBack = now < now_;
    changed_ = clockBack;
    if (clockBack) {
        files_.clear();
    }
    now_ = now;
    bytesRead_ = 0;
    listed_.clear();
    unstated_.clear();
    try {
        const Instant cutoff = plusSeconds(now, static_cast<double>(keptHours_) * -3600.0);
        if (changes.walk || foundRoot_ != root) {
            foundRoot_.reset();
            found_ = findFilesWithExtension(root, "jsonl");
            foundRoot_ = root;
        } else {
            listAgain(found_, changes);
        }
        // Files last modified before the kept window cannot hold lines it counts and are never
        // opened; they stay listed, as a change through another name may bring them back.
        std::vector<const FoundFile*> found;
        found.reserve(found_.size());
        for (const FoundFile& file : found_) {
            if (!file.modified || *file.modified >= cutoff) {
                found.push_back(&file);
            }
        }

        // Entries of files no longer listed go; the others keep what was counted of them.
        std::unordered_map<FileKey, LedgerFile, FileKeyHash> kept;
        size_t unstated = 0;
        for (const FoundFile* listed : found) {
            const FoundFile& file = *listed;
            if (!file.modified) {
                ++unstated;
                continue;
            }
            const FileKey key{file.stamp.device, file.stamp.inode};
            if (kept.contains(key)) {
                continue;
            }
            auto old = files_.extract(key);
            kept.emplace(key, old ? std::move(old.mapped()) : LedgerFile{});
        }
        changed_ = changed_ || !files_.empty();
        files_ = std::move(kept);
        unstated_.resize(unstated);

        std::unordered_map<std::string, PlannedRead> plan;
        std::unordered_set<const LedgerFile*> planned; // hard links are read once
        std::vector<FoundFile> toRead;
        size_t nextUnstated = 0;
        for (const FoundFile* listed : found) {
            const FoundFile& file = *listed;
            LedgerFile* entry = file.modified
                                    ? &files_.at(FileKey{file.stamp.device, file.stamp.inode})
                                    : &unstated_[nextUnstated++];
            listed_.push_back(Listed{file.path, file.modified, entry});
            const bool due = entry->counts && entry->rereadAt <= now;
            if ((!file.modified || file.stamp != entry->read || due) &&
                planned.insert(entry).second) {
                plan.emplace(file.path, PlannedRead{entry, due});
                toRead.push_back(file);
            }
        }

        const unsigned threads = scanThreadCount(toRead.size());
        std::vector<TranscriptReader> readers = transcriptReaders(threads, cutoff);
        LedgerReads reads(*this, plan, readers, now);
        changed_ = changed_ || !toRead.empty();
        scanFilesInParallel(std::move(toRead), threads, reads, cancel);
        bytesRead_ = reads.bytesRead();
        if (!cancel.isCancelled()) {
            // A file that changed and can no longer be opened counts for nothing.
            for (auto& [path, read] : plan) {
                if (!read.opened) {
                    *read.entry = LedgerFile{};
                }
            }
        }

        for (auto& [key, entry] : files_) {
            dropBefore(entry.records, cutoff);
            dropBefore(entry.tail, cutoff);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the next update starts afresh, and this one counts nothing.
        changed_ = true;
        files_.clear();
        unstated_.clear();
        listed_.clear();
        found_.clear();
        foundRoot_.reset();
    }
}

void TranscriptLedger::takeWalk(const std::string& root, std::vector<FoundFile> walk) {
    found_ = std::move(walk);
    foundRoot_ = root;
}

bool TranscriptLedger::restore(LedgerState&& state) {
    if (state.keptHours != keptHours_) {
        return false;
    }
    const auto known = [&state](const std::vector<CountedRecord>& records) {
        return std::all_of(records.begin(), records.end(), [&state](const CountedRecord& record) {
            return record.model == CountedRecord::NO_MODEL || record.model < state.models.size();
        });
    };
    for (const LedgerState::File& file : state.files) {
        if (!known(file.counted.records) || !known(file.counted.tail)) {
            return false;
        }
    }
    std::unordered_map<FileKey, LedgerFile, FileKeyHash> files;
    for (LedgerState::File& file : state.files) {
        files.insert_or_assign(FileKey{file.device, file.inode}, std::move(file.counted));
    }
    const std::lock_guard lock(modelsLock_);
    files_ = std::move(files);
    // What the files are listed as now is not known: the next update walks.
    found_.clear();
    foundRoot_.reset();
    models_ = std::move(state.models);
    modelNumbers_.clear();
    for (size_t number = 0; number < models_.size(); ++number) {
        modelNumbers_.emplace(models_[number], static_cast<uint32_t>(number));
    }
    now_ = state.now;
    listed_.clear();
    unstated_.clear();
    return true;
}

WindowData TranscriptLedger::tally(int64_t hours) const {
    WindowTally window;
    // A window has no end: a line stamped after the update's instant counts, as in a full scan.
    const Instant from = plusSeconds(now_, static_cast<double>(hours) * -3600.0);
    if (!tallyInto(window, from, Instant::max())) {
        return WindowData{};
    }
    return window.toWindowData();
}

bool TranscriptLedger::tallyInto(WindowTally& into, Instant from, Instant to) const {
    try {
        std::vector<TokenSum> sums(models_.size());
        std::vector<bool> seen(models_.size());
        const auto count = [&](const std::vector<CountedRecord>& records) {
            for (const CountedRecord& record : records) {
                if (record.at < from || record.at > to) {
                    continue;
                }
                into.addMessage();
                if (!into.newest || record.at > *into.newest) {
                    into.newest = record.at;
                }
                if (record.model != CountedRecord::NO_MODEL) {
                    into.tokens += record.tokens;
                    sums[record.model] += record.tokens;
                    seen[record.model] = true;
                }
            }
        };
        for (const Listed& file : listed_) {
            if ((file.modified && *file.modified < from) || !file.entry->counts) {
                continue;
            }
            count(file.entry->records);
            count(file.entry->tail);
        }
        for (size_t model = 0; model < models_.size(); ++model) {
            if (seen[model]) {
                into.byModel[models_[model]] += sums[model];
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace tidepool
