// One complete usage snapshot: both windows and both fractions, from every machine's folder.
#pragma once

#include "system/cancel_token.h"
#include "system/tree_watch.h"
#include "usage/budget_calibration.h"
#include "usage/machine_folders.h"
#include "usage/other_folder_read.h"
#include "usage/rate_limits_cache.h"
#include "usage/records.h"
#include "usage/tidepool_config.h"
#include "usage/transcript_ledger.h"
#include "usage/window_tally.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

// One machine's transcripts and rate-limit cache.
struct UsageRoot {
    std::string projectsDir;
    std::string rateCache;
    std::string name;   // as the history shows it
    std::string folder; // the machine's Claude folder

    bool operator==(const UsageRoot&) const = default;
};

struct UsageSources {
    std::vector<UsageRoot> roots; // this machine's first
    bool calibrate = true;

    bool operator==(const UsageSources&) const = default;
};

// One span of time whose lines a snapshot needs counted, both ends included.
struct CountSpan {
    Instant from;
    Instant to;
};

// What a snapshot at `now` is made of besides the transcripts: the caches' figures, and the
// spans to count in the transcripts of every root.
struct UsagePlan {
    Instant now;
    int64_t machines = 1;
    std::optional<CachedRateLimits> current; // the service's figure now: the newest fresh cache
    CalibrationSpans calibration;            // from the newest cache of any age, when calibrating
    std::vector<std::string> leftOut;        // the roots' folders whose cache was not read in time

    // The 5-hour window, the 7-day window, then each calibration span present (5-hour first).
    std::vector<CountSpan> spans() const;
};

// Whether `cache` ranks above `other` as the newer of two machines' caches at `now`. A capture
// stamped after `now` still counts as current as if made now (isCurrentFigure), but ranks below
// every capture stamped at or before `now`; of those, the later capture ranks higher, and on a
// tie this machine's. Of two stamped after `now`, this machine's ranks higher, else the earlier.
bool ranksAbove(const CachedRateLimits& cache, bool cacheIsOwn, const CachedRateLimits& other,
                bool otherIsOwn, Instant now);

// The plan from each root's cache as read (absent when missing, unusable or not read), this
// machine's first. The current figure is the highest ranked current cache (ranksAbove), the
// calibration's the highest ranked of any age.
UsagePlan planFrom(const std::vector<std::optional<CachedRateLimits>>& caches, bool calibrate,
                   Instant now);

// planFrom every root's cache, read now: this machine's on the calling thread, each other one
// on a thread of its own, left out when its read has not ended within OTHER_FOLDER_TIME_BOUND.
UsagePlan planUsage(const UsageSources& sources, Instant now);

// The snapshot from what every root's transcripts count in `plan.spans()`, in that order.
UsageData usageFrom(const UsagePlan& plan, const std::vector<WindowTally>& counted);

// A refresh waits at most this long for the other machines' folders, read at once each on a
// thread of its own, so that a slow, vanished or stuck mount cannot stall it: the scan of a
// folder ends a second earlier after the files in hand, and what was read by then counts. A
// folder whose read has not ended (a blocked open() or read()) is left out (UsageData::leftOut),
// and so at once in the next refreshes until that read ends. A cancelled load stops waiting at
// once; the next load waits for a read it left so until its own deadline.
constexpr std::chrono::seconds OTHER_FOLDER_TIME_BOUND{10};

// A watched transcript folder is walked whole at least this often, to repair what no event told:
// a change through a hard link from outside it, or a watch lost unnoticed.
constexpr std::chrono::seconds FULL_WALK_FLOOR{300};

// The transcripts and rate-limit cache of claudeDir(), then those of the other machines' folders
// that `config` lists and that count, and its [estimate] calibrate.
UsageSources usageSourcesFrom(const TidepoolConfig& config);

// The transcripts and rate-limit caches of `folders`, in that order.
UsageSources usageSourcesOf(const std::vector<MachineFolder>& folders, bool calibrate);

// From tidepool.conf, read now (once).
UsageSources currentUsageSources();

// Each root's transcript folder once, in the roots' order.
std::vector<std::string> transcriptFoldersOf(const std::vector<UsageRoot>& roots);

// From currentUsageSources(). Blocks while the files are read; never fails. Once `cancel` is
// raised the scans end after the files in hand, and the snapshot is partial.
UsageData loadUsage(const CancelToken& cancel = {});

// From one folder of transcripts and one cache.
UsageData loadUsageFrom(const std::string& projectsDir, const std::string& rateCache,
                        const CancelToken& cancel = {});

// Snapshots from ledgers kept from load to load, one per transcript folder, so that a load
// reads only what changed. Loads may come from any thread; they run one at a time, so a
// superseded load still finishing delays the next one only until its files in hand are read.
class IncrementalUsage {
public:
    // From currentUsageSources() at each load.
    IncrementalUsage();
    IncrementalUsage(std::string projectsDir, std::string rateCache);
    explicit IncrementalUsage(UsageSources sources);

    // The first load starts from the ledgers kept below `cacheFolder` (kept_ledger) when they
    // are for the same folders, and keeps what it counted there for the next program.
    // A named `account` keeps ledgers of its own.
    void keepLedgersIn(const std::string& cacheFolder, std::string_view account = {});

    UsageData load(const CancelToken& cancel = {});
    // From `sources` this once, whatever the object was made with. The ledgers of transcript
    // folders that `sources` no longer holds are dropped.
    UsageData load(const UsageSources& sources, const CancelToken& cancel = {});

    // From now on the loads walk whole only the transcript folders not among `folders`: those
    // are brought up to date by what noteChanges() tells of them, and walked whole only when it
    // says so and every FULL_WALK_FLOOR all the same. The next load walks them all.
    void watching(const std::vector<std::string>& folders);
    // What a watch saw change below the transcript folder `folder`, for the next load. From any
    // thread; never waits for a load.
    void noteChanges(const std::string& folder, const TreeChanges& changes);

private:
    // Of one watched folder: the changes seen since the last load took them, and when it was
    // last walked whole.
    struct Pending {
        TreeChanges changes;
        std::chrono::steady_clock::time_point walked{};
    };
    // What the load is to look at in `folder`.
    TreeChanges takeChanges(const std::string& folder);
    // Whether a watch tells the changes in `folder` (watching()).
    bool isWatched(const std::string& folder);

    std::mutex journalLock_;
    std::map<std::string, Pending> journal_; // by watched transcript folder

    const std::optional<UsageSources> sources_;
    std::string keptPath_; // until the first load
    std::mutex lock_;
    std::map<std::string, TranscriptLedger> ledgers_; // by transcript folder
    // Reads of other folders that had not ended when a load stopped waiting for them.
    std::map<std::string, std::shared_ptr<OtherFolderRead>> pending_; // by transcript folder
};

} // namespace tidepool
