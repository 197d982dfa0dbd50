// What has been counted of each transcript file, kept from one refresh to the next so that a
// refresh reads only the bytes written since the last one.
#pragma once

#include "system/cancel_token.h"
#include "system/directory_walk.h"
#include "system/file_read.h"
#include "system/instant.h"
#include "system/tree_watch.h"
#include "usage/records.h"
#include "usage/window_budgets.h"
#include "usage/window_tally.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tidepool {

// A file counted is read again whole once its last whole read is this old, so that a change that
// the stamp and the hashes miss (bytes rewritten deep inside a file that also grew) lasts at most
// an hour: the tray and `--follow` update at least every five minutes.
constexpr std::chrono::minutes LEDGER_REREAD_AFTER{55};

// One counted assistant line: its instant, the model's number in the ledger's table (or none)
// and its tokens.
struct CountedRecord {
    static constexpr uint32_t NO_MODEL = UINT32_MAX;

    // The 16-byte tokens first: 32 bytes a record instead of 48 with the instant before them.
    TokenSum tokens = 0;
    Instant at;
    uint32_t model = NO_MODEL;
};

// One transcript file as it stood at its last read.
struct LedgerFile {
    // From the opened file; size is how far it was read. A zero stamp reads the file again.
    FileStamp read;
    // Just after the last line feed read: reading goes on from here when the file grows.
    int64_t wholeLines = 0;
    // The file was valid UTF-8 to its end: its records count.
    bool counts = false;
    // Hashes of the bytes just before wholeLines and of the file's first bytes (up to 4 KiB of
    // each), compared before reading on, so that a file rewritten with more than it held is read
    // again from its start.
    uint64_t lastBytesHash = 0;
    uint64_t firstBytesHash = 0;
    int32_t lastByteCount = 0;
    // When the file is next read whole, whatever its stamp says (see LEDGER_REREAD_AFTER).
    Instant rereadAt{};
    // Of the lines up to wholeLines, those stamped within the kept window.
    std::vector<CountedRecord> records;
    // Of the unfinished line after wholeLines, read again whenever the file grows.
    std::vector<CountedRecord> tail;
};

// What a ledger has counted, as kept between runs of a program (usage/kept_ledger): each file
// under the key its walk found it by, and the model table its records refer to.
struct LedgerState {
    struct File {
        uint64_t device = 0;
        uint64_t inode = 0;
        LedgerFile counted;
    };
    int64_t keptHours = 0;
    Instant now{};
    std::vector<std::string> models; // by number
    std::vector<File> files;
};

// The transcripts below one folder. update() walks the tree with the same file and folder rules
// as a one-shot scan, reads what changed, and drops records older than the kept window; tally()
// then gives, for any window up to the kept one, what a full scan at the update's instant gives.
// A file that shrank, was replaced (another inode) or changed without growing is read again from
// its start, and so is every file once LEDGER_REREAD_AFTER has passed since its last whole read.
// Not for use from two threads at once.
class TranscriptLedger {
public:
    // Keeps the records of the last `keptHours` hours.
    explicit TranscriptLedger(int64_t keptHours = WINDOW_7D_LENGTH.count());

    // Brings the ledger to `now`. Once `cancel` is raised it ends after the files in hand: the
    // tallies are then partial, and the next update reads what this one left.
    void update(const std::string& root, Instant now, const CancelToken& cancel = {});
    // As update(), but when the last update listed the same root, only the files and folders
    // that `changes` names are looked at again (a folder with everything below it), the others
    // taken as they were listed; the whole tree is walked when `changes` says so, at the first
    // update, and after the clock went back. So the tallies equal a full scan's as long as
    // `changes` names everything that changed since the last update.
    void update(const std::string& root, Instant now, const TreeChanges& changes,
                const CancelToken& cancel = {});

    // Takes `walk`, the files findFilesWithExtension just listed below `root`, as the listing
    // the next update of `root` by changes starts from: with no changes named, it walks nothing.
    void takeWalk(const std::string& root, std::vector<FoundFile> walk);

    // The window of `hours` hours (at most the kept ones) before the last update's instant.
    WindowData tally(int64_t hours) const;

    // Adds what a full scan would count from `from` (at most the kept hours back) to `to`, both
    // included, into `into`, so that several ledgers make one window; false when memory ran out.
    bool tallyInto(WindowTally& into, Instant from, Instant to) const;

    // Bytes read by the last update: the cost of what changed.
    int64_t bytesRead() const { return bytesRead_; }

    // Whether the last update changed what is counted: it read a file or dropped one.
    bool changed() const { return changed_; }

    int64_t keptHours() const { return keptHours_; }

    // What is counted, for keeping it (the files listed by the last update are walked again by
    // the next one): the last update's instant, the model table and each file under the key
    // its walk found it by.
    Instant now() const { return now_; }
    const std::vector<std::string>& models() const { return models_; }
    template <typename Visit> void forEachCounted(Visit&& visit) const {
        for (const auto& [key, entry] : files_) {
            visit(key.device, key.inode, entry);
        }
    }

    // Takes up `state` in place of everything counted, as though its updates had been this
    // ledger's. False, leaving the ledger as it was, when it was kept for other hours or a
    // record names a model the state's table lacks.
    bool restore(LedgerState&& state);

    // Each file listed by the last update, with its path and what was counted of it: the files
    // a full scan at that instant reads, hard links once per path.
    template <typename Visit> void forEachListed(Visit&& visit) const {
        for (const Listed& file : listed_) {
            visit(file.path, file.modified, *file.entry);
        }
    }

    // The model of a record's number.
    const std::string& modelName(uint32_t number) const { return models_[number]; }
    size_t modelCount() const { return models_.size(); }

    // The model's number in the table, made on first sight. Safe from the scanning threads.
    uint32_t modelNumber(std::string_view model);

private:
    struct FileKey {
        uint64_t device;
        uint64_t inode;
        bool operator==(const FileKey&) const = default;
    };
    struct FileKeyHash {
        size_t operator()(const FileKey& key) const {
            return std::hash<uint64_t>{}(key.inode * 31 + key.device);
        }
    };
    // One file of the last walk, and its entry (shared by hard links).
    struct Listed {
        std::string path;
        std::optional<Instant> modified;
        const LedgerFile* entry;
    };

    int64_t keptHours_;
    Instant now_{};
    std::unordered_map<FileKey, LedgerFile, FileKeyHash> files_;
    // Files whose status the walk could not read: read whole at each update.
    std::vector<LedgerFile> unstated_;
    std::vector<Listed> listed_;
    // What the last update listed, and of which root: the start of the next update by changes.
    std::vector<FoundFile> found_;
    std::optional<std::string> foundRoot_;
    int64_t bytesRead_ = 0;
    bool changed_ = false;

    std::mutex modelsLock_;
    std::vector<std::string> models_;
    std::unordered_map<std::string, uint32_t, ModelKeyHash, std::equal_to<>> modelNumbers_;
};

} // namespace tidepool
