// Usage history totals: per local day, per 5-hour window, per project folder and per session.
#pragma once

#include "system/instant.h"
#include "usage/history_range.h"
#include "usage/transcript_reader.h"
#include "usage/window_tally.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tidepool {

struct ModelCount {
    TokenSum tokens = 0;
    int64_t messages = 0;
};

// Tokens and messages of one span, with the models keyed by their full identifiers. A message
// without a model counts in `messages` and in no row.
struct UsageBucket {
    TokenSum tokens = 0;
    int64_t messages = 0;
    std::unordered_map<std::string, ModelCount, ModelKeyHash, std::equal_to<>> byModel;

    void add(std::optional<std::string_view> model, TokenSum lineTokens);
    void merge(const UsageBucket& other);
};

struct DayUsage {
    LocalDay day;
    UsageBucket usage;
};

// What one transcript file adds to a history.
struct FileHistory {
    std::map<int64_t, DayUsage> days;   // by LocalDay::number
    std::map<int, UsageBucket> windows; // by window index
    UsageBucket total;                  // from the first day on
    std::optional<Instant> first;
    std::optional<Instant> last;
};

struct SessionTotals {
    std::string project;
    std::string file; // relative to the transcript root
    UsageBucket total;
    Instant first;
    Instant last;
};

struct ProjectTotals {
    UsageBucket total;
    int64_t sessions = 0;
};

// One scanning thread's history, and after merging the whole scan's.
struct HistoryTally {
    std::map<int64_t, DayUsage> days; // only days with messages
    std::map<int, UsageBucket> windows;
    std::unordered_map<std::string, ProjectTotals> projects;
    std::vector<SessionTotals> sessions; // files with messages from the first day on

    // `relativePath` is the file's path below the transcript root; its first component is
    // the project folder ("" for a file at the root itself).
    void addFile(std::string_view relativePath, FileHistory&& file);
    void merge(HistoryTally&& other);
};

// Sorts one file's lines into its history.
class HistorySink : public MessageSink {
public:
    HistorySink(const HistoryRange& range, FileHistory& file) : range_(range), file_(file) {}
    void onMessage(Instant at, std::optional<std::string_view> model, TokenSum tokens) override;

private:
    const HistoryRange& range_;
    FileHistory& file_;
};

// The project folder of a path below the transcript root: its first component.
std::string_view projectOf(std::string_view relativePath);

} // namespace tidepool
