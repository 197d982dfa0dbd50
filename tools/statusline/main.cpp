// tidepool-statusline: Claude Code's status-line command; keeps the rate-limit cache current and
// prints the usage as one short line.
#include "system/home_directory.h"
#include "usage/load_usage.h"
#include "usage/rate_limits_cache.h"
#include "usage/rate_limits_writer.h"
#include "usage/settings.h"
#include "usage/status_line_input.h"
#include "usage/status_line_read.h"
#include "usage/status_line_text.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

constexpr const char* usage =
    "Usage: tidepool-statusline [--help]\n"
    "\n"
    "Claude Code's status-line command. Reads the status-line JSON object from standard\n"
    "input; when it carries the service's rate limits, stores them in\n"
    "~/.claude/rate-limits-cache.json for the tray and prints one line such as\n"
    "\"5h 42% \u00B7 7d 7%\". Without them it prints the figures of a fresh cache, or else\n"
    "the estimate from the transcripts, marked \"(est.)\".\n"
    "\n"
    "To turn it on, add this to ~/.claude/settings.json:\n"
    "\n"
    "  {\"statusLine\": {\"type\": \"command\", \"command\": \"tidepool-statusline\"}}\n";

std::string statusLine() {
    using namespace tidepool;
    const auto input = readBounded(STDIN_FILENO, STATUS_LINE_INPUT_LIMIT);
    const auto limits = input ? parseStatusLineInput(*input) : std::nullopt;
    if (limits) {
        // Without a home directory there is no place for the cache; the line still shows.
        if (!homeDirectory().empty()) {
            writeRateLimitsCache(CLAUDE_DIR(), RATE_CACHE(),
                                 rateLimitsCacheText(limits->rateLimitsJson, currentInstant()));
        }
        return statusLineText(limits->pct5h, limits->pct7d);
    }
    // A fresh cache holds the service's own figures and saves the transcript scan.
    if (const auto cached = loadRateLimitsCache()) {
        return statusLineText(cached->p5h, cached->p7d);
    }
    const UsageData usage = loadUsage();
    return usage.isAPISource ? statusLineText(usage.pct5h, usage.pct7d)
                             : estimateLineText(usage.pct5h, usage.pct7d);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc > 1) {
        const char* unknown = std::strcmp(argv[1], "--help") == 0 ? argv[2] : argv[1];
        std::fprintf(stderr, "tidepool-statusline: unknown argument '%s'\n%s", unknown, usage);
        return 2;
    }
    // A reader that goes away early must not turn into a failed command.
    std::signal(SIGPIPE, SIG_IGN);
    std::string line;
    try {
        line = statusLine();
    } catch (const std::exception&) {
        line.clear();
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    // A failing status-line command disturbs the assistant's screen: always succeed.
    return 0;
}
