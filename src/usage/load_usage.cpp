// Makes a snapshot from the transcripts and rate-limit caches of every machine's folder.
#include "usage/load_usage.h"

#include "system/path.h"
#include "usage/budget_calibration.h"
#include "usage/claude_paths.h"
#include "usage/kept_ledger.h"
#include "usage/machine_folders.h"
#include "usage/rate_limits_cache.h"
#include "usage/tidepool_config.h"
#include "usage/window_budgets.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <utility>

namespace tidepool {

namespace {

constexpr int64_t KEPT_HOURS = WINDOW_7D_LENGTH.count();

Instant hoursBefore(Instant now, int64_t hours) {
    return plusSeconds(now, static_cast<double>(hours) * -3600.0);
}

using PendingReads = std::map<std::string, std::shared_ptr<OtherFolderRead>>;

// Whether `read` ended by `until`. A raised `cancel` stops its scan after the files in hand and
// ends the wait: a cancelled load is never published, and a read blocked in a stuck mount must not
// keep it (or the program's exit) waiting.
bool waitFor(OtherFolderRead& read, std::chrono::steady_clock::time_point until,
             const CancelToken& cancel) {
    constexpr std::chrono::milliseconds slice{100};
    while (!read.endedBy(std::min(until, std::chrono::steady_clock::now() + slice))) {
        if (std::chrono::steady_clock::now() >= until) {
            read.markOverdue();
            return false;
        }
        if (cancel.isCancelled()) {
            read.stop();
            return read.endedBy(std::chrono::steady_clock::now());
        }
    }
    return true;
}

// Brings each root's ledger up to `now` and makes the snapshot from all of them: one read of
// each file serves every span. This machine's folder is read on the calling thread; the others
// at the same time, each on a thread of its own, waited for until OTHER_FOLDER_TIME_BOUND.
UsageData loadWith(std::map<std::string, TranscriptLedger>& ledgers, PendingReads& pending,
                   const UsageSources& sources, const CancelToken& cancel,
                   const std::function<TreeChanges(const std::string& folder)>& changesIn = {}) {
    const Instant now = currentInstant();
    const auto waitUntil = std::chrono::steady_clock::now() + OTHER_FOLDER_TIME_BOUND;
    const auto scanUntil = waitUntil - std::chrono::seconds(1);
    const std::vector<UsageRoot>& roots = sources.roots;
    std::vector<std::optional<CachedRateLimits>> caches(roots.size());
    std::vector<std::shared_ptr<OtherFolderRead>> reads(roots.size());
    std::vector<std::string> leftOut;
    std::map<std::string, TranscriptLedger> kept;
    std::set<std::string> folders;
    for (size_t i = 0; i < roots.size(); ++i) {
        const std::string& folder = roots[i].projectsDir;
        if (!folders.insert(folder).second || i == 0) {
            continue;
        }
        // After a read left out, the changes seen meanwhile are not all at hand: the folder is
        // walked whole.
        bool afterLeftOut = false;
        if (const auto waiting = pending.find(folder); waiting != pending.end()) {
            // A read still blocked is not joined by another one. One that a cancelled load left
            // before its deadline is waited for as a read of this load.
            OtherFolderRead& read = *waiting->second;
            if (!read.endedBy(std::chrono::steady_clock::now()) &&
                (read.overdue() || !waitFor(read, waitUntil, cancel))) {
                leftOut.push_back(roots[i].folder);
                continue;
            }
            ledgers.insert(waiting->second->takeLedger());
            pending.erase(waiting);
            afterLeftOut = true;
        }
        std::optional<TreeChanges> changes;
        if (changesIn) {
            TreeChanges seen = changesIn(folder);
            if (!afterLeftOut) {
                changes = std::move(seen);
            }
        }
        reads[i] = OtherFolderRead::start(folder, roots[i].rateCache, ledgers.extract(folder), now,
                                          scanUntil, std::move(changes));
    }
    if (!roots.empty()) {
        const std::string& own = roots[0].projectsDir;
        caches[0] = readCachedRateLimits(roots[0].rateCache);
        auto old = ledgers.extract(own);
        TranscriptLedger& ledger = old ? kept.insert(std::move(old)).position->second
                                       : kept.try_emplace(own, KEPT_HOURS).first->second;
        if (changesIn) {
            ledger.update(own, now, changesIn(own), cancel);
        } else {
            ledger.update(own, now, cancel);
        }
    }
    for (size_t i = 1; i < roots.size(); ++i) {
        if (!reads[i]) {
            continue;
        }
        if (waitFor(*reads[i], waitUntil, cancel)) {
            caches[i] = reads[i]->cache();
            kept.insert(reads[i]->takeLedger());
        } else {
            pending[roots[i].projectsDir] = reads[i];
            leftOut.push_back(roots[i].folder);
        }
    }
    UsagePlan plan = planFrom(caches, sources.calibrate, now);
    plan.machines = static_cast<int64_t>(roots.size() - leftOut.size());
    const std::vector<CountSpan> spans = plan.spans();
    std::vector<WindowTally> counted(spans.size());
    for (const auto& [folder, ledger] : kept) {
        for (size_t span = 0; span < spans.size(); ++span) {
            if (!ledger.tallyInto(counted[span], spans[span].from, spans[span].to)) {
                counted[span] = WindowTally{};
            }
        }
    }
    ledgers = std::move(kept);
    UsageData data = usageFrom(plan, counted);
    data.leftOut = std::move(leftOut);
    return data;
}

} // namespace

std::vector<CountSpan> UsagePlan::spans() const {
    // A window has no end: a line stamped after now counts, as in a full scan.
    std::vector<CountSpan> spans{{hoursBefore(now, WINDOW_5H_LENGTH.count()), Instant::max()},
                                 {hoursBefore(now, KEPT_HOURS), Instant::max()}};
    for (const auto& span : {calibration.w5h, calibration.w7d}) {
        if (span) {
            spans.push_back({span->from, span->to});
        }
    }
    return spans;
}

UsagePlan planUsage(const UsageSources& sources, Instant now) {
    const auto waitUntil = std::chrono::steady_clock::now() + OTHER_FOLDER_TIME_BOUND;
    std::vector<std::shared_ptr<OtherFolderRead>> reads;
    for (size_t i = 1; i < sources.roots.size(); ++i) {
        reads.push_back(OtherFolderRead::start("", sources.roots[i].rateCache, {}, now, waitUntil));
    }
    std::vector<std::optional<CachedRateLimits>> caches;
    if (!sources.roots.empty()) {
        caches.push_back(readCachedRateLimits(sources.roots[0].rateCache));
    }
    std::vector<std::string> leftOut;
    for (size_t i = 0; i < reads.size(); ++i) {
        const bool ended = reads[i]->endedBy(waitUntil);
        caches.push_back(ended ? reads[i]->cache() : std::nullopt);
        if (!ended) {
            leftOut.push_back(sources.roots[i + 1].folder);
        }
    }
    UsagePlan plan = planFrom(caches, sources.calibrate, now);
    plan.machines = static_cast<int64_t>(sources.roots.size() - leftOut.size());
    plan.leftOut = std::move(leftOut);
    return plan;
}

bool ranksAbove(const CachedRateLimits& cache, bool cacheIsOwn, const CachedRateLimits& other,
                bool otherIsOwn, Instant now) {
    // A stamp after now comes from a clock that runs ahead by an unknown amount: it cannot say
    // how new its figure is, so any cache stamped by a clock behind now outranks it. Of two such
    // stamps the nearer to now has the smaller error; this machine's clock is the one read.
    const bool cacheAhead = cache.capturedAt > now;
    const bool otherAhead = other.capturedAt > now;
    if (cacheAhead != otherAhead) {
        return otherAhead;
    }
    if (!cacheAhead) {
        return cache.capturedAt > other.capturedAt ||
               (cache.capturedAt == other.capturedAt && cacheIsOwn && !otherIsOwn);
    }
    if (cacheIsOwn != otherIsOwn) {
        return cacheIsOwn;
    }
    return cache.capturedAt < other.capturedAt;
}

UsagePlan planFrom(const std::vector<std::optional<CachedRateLimits>>& caches, bool calibrate,
                   Instant now) {
    UsagePlan plan;
    plan.now = now;
    plan.machines = static_cast<int64_t>(caches.size());
    std::optional<CachedRateLimits> newest;
    std::optional<CachedRateLimits> current;
    size_t newestAt = 0;
    size_t currentAt = 0;
    const auto later = [now](const std::optional<CachedRateLimits>& kept, size_t keptAt,
                             const CachedRateLimits& cache, size_t cacheAt) {
        return !kept || ranksAbove(cache, cacheAt == 0, *kept, keptAt == 0, now);
    };
    for (size_t i = 0; i < caches.size(); ++i) {
        const std::optional<CachedRateLimits>& cache = caches[i];
        if (!cache) {
            continue;
        }
        if (isCurrentFigure(*cache, now) && later(current, currentAt, *cache, i)) {
            current = cache;
            currentAt = i;
        }
        if (later(newest, newestAt, *cache, i)) {
            newest = cache;
            newestAt = i;
        }
    }
    plan.current = current;
    if (calibrate && newest) {
        plan.calibration = calibrationSpans(newest->limits, newest->capturedAt, now);
        // Only what the transcripts still hold can be counted: the last seven days.
        for (auto* span : {&plan.calibration.w5h, &plan.calibration.w7d}) {
            if (*span && (*span)->from < hoursBefore(now, KEPT_HOURS)) {
                span->reset();
            }
        }
    }
    return plan;
}

UsageData usageFrom(const UsagePlan& plan, const std::vector<WindowTally>& counted) {
    UsageData data;
    data.w5h = counted.at(0).toWindowData();
    data.w7d = counted.at(1).toWindowData();
    data.machines = plan.machines;
    data.newestLine = counted.at(1).newest;
    size_t next = 2;
    const auto budgetOf = [&](const std::optional<CalibrationSpan>& span) {
        return span ? calibratedBudget(*span, clampToInt64(counted.at(next++).tokens))
                    : std::nullopt;
    };
    const std::optional<double> budget5h = budgetOf(plan.calibration.w5h);
    const std::optional<double> budget7d = budgetOf(plan.calibration.w7d);
    data.budget5h = budget5h.value_or(LIMIT_5H);
    data.budget7d = budget7d.value_or(LIMIT_7D);
    data.budgetFromService = budget5h || budget7d;
    if (plan.current) {
        const RateLimits& limits = plan.current->limits;
        data.isAPISource = true;
        data.fraction5h = limits.fraction5h;
        data.fraction7d = limits.fraction7d;
        data.resets5h = limits.resets5h;
        data.resets7d = limits.resets7d;
    } else {
        data.fraction5h = static_cast<double>(data.w5h.tokens) / data.budget5h;
        data.fraction7d = static_cast<double>(data.w7d.tokens) / data.budget7d;
    }
    data.updatedAt = currentInstant();
    return data;
}

std::vector<std::string> transcriptFoldersOf(const std::vector<UsageRoot>& roots) {
    std::vector<std::string> folders;
    for (const UsageRoot& root : roots) {
        if (std::find(folders.begin(), folders.end(), root.projectsDir) == folders.end()) {
            folders.push_back(root.projectsDir);
        }
    }
    return folders;
}

UsageSources usageSourcesOf(const std::vector<MachineFolder>& folders, bool calibrate) {
    UsageSources sources{{}, calibrate};
    for (const MachineFolder& machine : folders) {
        sources.roots.push_back({appendPath(machine.folder, "projects"),
                                 appendPath(machine.folder, "rate-limits-cache.json"), machine.name,
                                 machine.folder});
    }
    return sources;
}

UsageSources usageSourcesFrom(const TidepoolConfig& config) {
    return usageSourcesOf(countedMachineFolders(config.machines.folders),
                          config.estimate.calibrate);
}

UsageSources currentUsageSources() {
    return usageSourcesFrom(readTidepoolConfig(tidepoolConfPath()));
}

UsageData loadUsage(const CancelToken& cancel) {
    std::map<std::string, TranscriptLedger> ledgers;
    PendingReads pending;
    return loadWith(ledgers, pending, currentUsageSources(), cancel);
}

UsageData loadUsageFrom(const std::string& projectsDir, const std::string& rateCache,
                        const CancelToken& cancel) {
    std::map<std::string, TranscriptLedger> ledgers;
    PendingReads pending;
    return loadWith(ledgers, pending, UsageSources{{{projectsDir, rateCache, "", ""}}}, cancel);
}

IncrementalUsage::IncrementalUsage() = default;

IncrementalUsage::IncrementalUsage(std::string projectsDir, std::string rateCache)
    : IncrementalUsage(UsageSources{{{std::move(projectsDir), std::move(rateCache), "", ""}}}) {}

IncrementalUsage::IncrementalUsage(UsageSources sources) : sources_(std::move(sources)) {}

void IncrementalUsage::keepLedgersIn(const std::string& cacheFolder, std::string_view account) {
    const std::lock_guard hold(lock_);
    keptPath_ = keptLedgerPathIn(cacheFolder, KEPT_HOURS, account);
}

void IncrementalUsage::watching(const std::vector<std::string>& folders) {
    const std::lock_guard hold(journalLock_);
    journal_.clear();
    for (const std::string& folder : folders) {
        journal_[folder].changes.walk = true;
    }
}

void IncrementalUsage::noteChanges(const std::string& folder, const TreeChanges& changes) {
    // Past so many names a walk costs less than looking at each.
    constexpr size_t MOST_NAMES = 4096;
    const std::lock_guard hold(journalLock_);
    const auto found = journal_.find(folder);
    if (found == journal_.end()) {
        return;
    }
    TreeChanges& pending = found->second.changes;
    pending.walk = pending.walk || changes.walk ||
                   pending.files.size() + pending.folders.size() + changes.files.size() +
                           changes.folders.size() >
                       MOST_NAMES;
    if (pending.walk) {
        pending.files.clear();
        pending.folders.clear();
        return;
    }
    pending.files.insert(pending.files.end(), changes.files.begin(), changes.files.end());
    pending.folders.insert(pending.folders.end(), changes.folders.begin(), changes.folders.end());
}

bool IncrementalUsage::isWatched(const std::string& folder) {
    const std::lock_guard hold(journalLock_);
    return journal_.contains(folder);
}

TreeChanges IncrementalUsage::takeChanges(const std::string& folder) {
    const std::lock_guard hold(journalLock_);
    const auto found = journal_.find(folder);
    if (found == journal_.end()) {
        TreeChanges walk;
        walk.walk = true;
        return walk;
    }
    Pending& pending = found->second;
    TreeChanges changes = std::exchange(pending.changes, TreeChanges{});
    const auto now = std::chrono::steady_clock::now();
    if (changes.walk || now - pending.walked >= FULL_WALK_FLOOR) {
        changes = TreeChanges{};
        changes.walk = true;
        pending.walked = now;
    }
    return changes;
}

UsageData IncrementalUsage::load(const CancelToken& cancel) {
    return load(sources_ ? *sources_ : currentUsageSources(), cancel);
}

UsageData IncrementalUsage::load(const UsageSources& sources, const CancelToken& cancel) {
    const std::lock_guard hold(lock_);
    const auto changesIn = [this](const std::string& folder) { return takeChanges(folder); };
    if (keptPath_.empty()) {
        return loadWith(ledgers_, pending_, sources, cancel, changesIn);
    }
    const std::vector<std::string> folders = transcriptFoldersOf(sources.roots);
    // This machine's folder, unless a watch tells its changes, is walked while the kept file is
    // read; the load then walks it no more. Other machines' folders are read on threads of their
    // own, which a stuck mount may hold.
    std::optional<std::string> walkedOwn;
    if (!sources.roots.empty() && !isWatched(sources.roots[0].projectsDir)) {
        walkedOwn = sources.roots[0].projectsDir;
    }
    std::vector<std::vector<FoundFile>> walks;
    std::optional<FolderLedgers> kept = loadKeptLedgersWalking(
        keptPath_, folders, KEPT_HOURS,
        walkedOwn ? std::vector{*walkedOwn} : std::vector<std::string>{}, walks);
    const bool taken = kept.has_value();
    if (kept) {
        ledgers_ = std::move(*kept);
    }
    if (walkedOwn) {
        ledgers_.try_emplace(*walkedOwn, KEPT_HOURS)
            .first->second.takeWalk(*walkedOwn, std::move(walks.front()));
    }
    const auto changesAfterWalk = [&](const std::string& folder) {
        if (walkedOwn && folder == *walkedOwn) {
            walkedOwn.reset();
            return TreeChanges{};
        }
        return takeChanges(folder);
    };
    const UsageData data = loadWith(ledgers_, pending_, sources, cancel, changesAfterWalk);
    const bool changed = std::any_of(ledgers_.begin(), ledgers_.end(),
                                     [](const auto& ledger) { return ledger.second.changed(); });
    // A folder left out has no ledger to keep; the next program counts it afresh.
    if ((!taken || changed) && data.leftOut.empty()) {
        storeKeptLedgers(keptPath_, ledgers_, folders, KEPT_HOURS);
    }
    keptPath_.clear();
    return data;
}

} // namespace tidepool
