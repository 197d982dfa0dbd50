// A usage history read from the transcript tree in one parallel pass.
#pragma once

#include "usage/history_range.h"
#include "usage/history_tally.h"
#include "usage/load_usage.h"
#include "usage/window_tally.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tidepool {

// What one machine's transcripts add to a history.
struct MachineTotals {
    std::string name;
    std::string folder;
    TokenSum tokens = 0;
    int64_t messages = 0;
};

struct HistoryScan {
    HistoryTally tally;
    int64_t files = 0; // transcript files read
    int64_t bytes = 0; // their total size
    // What the same read of each file counts in each span asked for, in that order: what a
    // snapshot's scan counts in them (no span may begin before the range's cutoff).
    std::vector<WindowTally> spans;
    std::vector<MachineTotals> machines; // those whose folders hold transcripts, in order
    // The other machines' folders (UsageRoot::folder) not counted: their scan had not ended
    // within OTHER_FOLDER_TIME_BOUND, or they were given as left out already.
    std::vector<std::string> leftOut;
};

// The history of `range` from the tree below `root`, counted by the same line rules as the
// usage windows, and `spans` with it. Files last modified before the range are not opened.
HistoryScan scanHistoryIn(const std::string& root, const HistoryRange& range,
                          const std::vector<CountSpan>& spans = {});

// The same over every root's transcripts, counted as one tree, with each machine's totals apart.
// The first root is this machine's, scanned on the calling thread; each other one is scanned on
// a thread of its own, waited for at most OTHER_FOLDER_TIME_BOUND, and left out when its scan
// has not ended by then (a mount that stopped answering) or its folder is among `leftOut`.
HistoryScan scanHistoryOfRoots(const std::vector<UsageRoot>& roots, const HistoryRange& range,
                               const std::vector<CountSpan>& spans,
                               const std::vector<std::string>& leftOut = {});

// What scanHistoryIn gives, from a ledger of the tree below `root` brought up to range.now() and
// keeping the hours back to range.cutoff(), but that only the `namedSessions` largest sessions
// (by tokens, then by file: the ones a history of that many sessions lists) have their totals by
// model; the others have their tokens and messages alone.
HistoryScan historyFromLedger(const TranscriptLedger& ledger, const std::string& root,
                              const HistoryRange& range, const std::vector<CountSpan>& spans,
                              size_t namedSessions = SIZE_MAX);

// The longest history the kept ledgers serve, in days.
constexpr int KEPT_HISTORY_DAYS = 30;

// What scanHistoryOfRoots gives, for a range of at most KEPT_HISTORY_DAYS read by ledgers kept
// below `cacheFolder` (kept_ledger) between runs, so that a run reads only what changed; a
// longer range is scanned afresh. A named `account` keeps ledgers of its own. Other machines'
// folders are read and left out as by scanHistoryOfRoots; with one left out, nothing is kept.
// From the kept ledgers, only each folder's `namedSessions` largest sessions have their totals by
// model, as in historyFromLedger: the largest of all the folders are among them.
HistoryScan scanHistoryKept(const std::vector<UsageRoot>& roots, const HistoryRange& range,
                            const std::vector<CountSpan>& spans, const std::string& cacheFolder,
                            std::string_view account = {},
                            const std::vector<std::string>& leftOut = {},
                            size_t namedSessions = SIZE_MAX);

} // namespace tidepool
