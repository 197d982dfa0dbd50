// tidepool-snapshot: prints the current usage snapshot, or a usage history, as one JSON object.
#include "usage/history_json.h"
#include "usage/history_range.h"
#include "usage/history_scan.h"
#include "usage/load_usage.h"
#include "usage/settings.h"
#include "usage/snapshot_json.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "Usage: tidepool-snapshot [--help]\n"
    "       tidepool-snapshot --history [--days N] [--sessions N]\n"
    "\n"
    "Reads the current user's Claude Code transcripts and rate-limit cache once and prints\n"
    "the 5-hour and 7-day usage as one JSON object on standard output.\n"
    "\n"
    "  --history     print a usage history instead: tokens and messages per local day and\n"
    "                model, the 5-hour windows of the last 7 days, totals per project folder\n"
    "                and the largest sessions, with the current snapshot\n"
    "  --days N      days of history, ending today (1 to 3660; default 30)\n"
    "  --sessions N  how many of the largest sessions to list (0 to 100000; default 10)\n";

struct HistoryOptions {
    int days = 30;
    int sessions = 10;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "tidepool-snapshot: %s\n%s", message.c_str(), usage);
    return 2;
}

std::optional<int> wholeNumber(std::string_view text, int low, int high) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

int printJson(const std::string& json) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int printHistory(const HistoryOptions& options) {
    const tidepool::HistoryRange range(tidepool::currentInstant(), options.days);
    const tidepool::HistoryScan scan = tidepool::scanHistoryIn(tidepool::PROJECTS_DIR(), range);
    return printJson(tidepool::historyJson(range, scan, tidepool::loadUsage(),
                                           static_cast<size_t>(options.sessions)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 1) {
        return printJson(tidepool::snapshotJson(tidepool::loadUsage()));
    }
    if (std::strcmp(argv[1], "--history") != 0) {
        return usageError(std::string("unknown argument '") + argv[1] + "'");
    }
    HistoryOptions options;
    // Each option takes the number after it.
    for (int i = 2; i < argc; i += 2) {
        const std::string_view name = argv[i];
        int* target = name == "--days"       ? &options.days
                      : name == "--sessions" ? &options.sessions
                                             : nullptr;
        if (target == nullptr) {
            return usageError(std::string("unknown argument '") + argv[i] + "'");
        }
        if (i + 1 == argc) {
            return usageError(std::string(name) + " needs a number");
        }
        const auto number = name == "--days" ? wholeNumber(argv[i + 1], 1, 3660)
                                             : wholeNumber(argv[i + 1], 0, 100000);
        if (!number) {
            return usageError(std::string("invalid value for ") + std::string(name) + ": '" +
                              argv[i + 1] + "'");
        }
        *target = *number;
    }
    return printHistory(options);
}
