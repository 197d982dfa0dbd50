// tidepool-statusline: Claude Code's status-line command; keeps the rate-limit cache current and
// prints the usage as one short line.
#include "system/atomic_file.h"
#include "system/bounded_read.h"
#include "system/home_directory.h"
#include "usage/estimate_cache.h"
#include "usage/load_usage.h"
#include "usage/rate_limits_cache.h"
#include "usage/rate_limits_writer.h"
#include "usage/settings.h"
#include "usage/status_line_chain.h"
#include "usage/status_line_input.h"
#include "usage/status_line_setup.h"
#include "usage/status_line_text.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* usage =
    "Usage: tidepool-statusline [--help | --install | --uninstall | -- COMMAND [ARG...]]\n"
    "\n"
    "Claude Code's status-line command. Reads the status-line JSON object from standard\n"
    "input; when it carries the service's rate limits, stores them in\n"
    "~/.claude/rate-limits-cache.json for the tray and prints one line such as\n"
    "\"5h 42% \u00B7 7d 7%\". Without them it prints the figures of a fresh cache, or else\n"
    "the estimate from the transcripts, marked \"(est.)\".\n"
    "\n"
    "  -- COMMAND [ARG...]  after storing the figures, run COMMAND (no shell) on the same\n"
    "                       input and print what it prints instead (ended after 10 s)\n"
    "  --install            set Claude Code's status line (~/.claude/settings.json) to this\n"
    "                       program, in front of the command already there, if any\n"
    "  --uninstall          put back the status line that was there before\n"
    "\n"
    "$CLAUDE_CONFIG_DIR, when set, takes the place of ~/.claude. To turn it on by hand, add\n"
    "this to ~/.claude/settings.json:\n"
    "\n"
    "  {\"statusLine\": {\"type\": \"command\", \"command\": \"tidepool-statusline\"}}\n";

using namespace std::chrono_literals;

// How long standard input may stay open without a byte before the input so far is used.
constexpr auto inputIdle = 5s;
// Older than any writer still at work: one write takes milliseconds.
constexpr double staleTemporarySeconds = 60;

// The estimate from the transcripts. Claude Code redraws often, and a scan of both windows
// costs far more than a redraw, so an estimate made within the last minute is shown again.
std::string estimateLine() {
    using namespace tidepool;
    const std::string path = estimatePathIn(userCacheFolder());
    const Instant now = currentInstant();
    if (const auto kept = loadFreshEstimate(path, now, PROJECTS_DIR())) {
        return estimateLineText(kept->pct5h, kept->pct7d);
    }
    const UsageData usage = loadUsage();
    // A cache that turned fresh during the scan is the service's figure, not an estimate.
    if (usage.isAPISource) {
        return statusLineText(usage.pct5h, usage.pct7d);
    }
    if (storeEstimate(path, {usage.pct5h, usage.pct7d}, now, PROJECTS_DIR())) {
        removeStaleTemporaries(path, currentInstant(), staleTemporarySeconds);
    }
    return estimateLineText(usage.pct5h, usage.pct7d);
}

// Stores the service's figures from the input, when it carries them, and returns them.
std::optional<tidepool::StatusLineLimits> storeFigures(const tidepool::BoundedInput& input) {
    using namespace tidepool;
    // Input that stops coming without its end is taken as it stands.
    const bool usable = input.end == InputEnd::EndOfInput || input.end == InputEnd::Idle;
    auto limits = usable ? parseStatusLineInput(input.bytes) : std::nullopt;
    if (limits) {
        // Without a home directory there is no place for the cache; the line still shows.
        if (!homeDirectory().empty()) {
            const Instant now = currentInstant();
            writeRateLimitsCache(CLAUDE_DIR(), RATE_CACHE(),
                                 rateLimitsCacheText(limits->rateLimitsJson, now));
            // A run killed between creating its temporary file and the rename leaves it behind.
            removeStaleTemporaries(RATE_CACHE(), now, staleTemporarySeconds);
        }
    }
    return limits;
}

std::string ownLine(const std::optional<tidepool::StatusLineLimits>& limits) {
    using namespace tidepool;
    if (limits) {
        return statusLineText(limits->pct5h, limits->pct7d);
    }
    // A fresh cache holds the service's own figures and saves the transcript scan.
    if (const auto cached = loadRateLimitsCache()) {
        return statusLineText(cached->p5h, cached->p7d);
    }
    return estimateLine();
}

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The status line, or with a chained command that command's output. Never fails: a failing
// status-line command disturbs the assistant's screen.
void drawStatusLine(const std::vector<std::string>& chained) {
    using namespace tidepool;
    try {
        const BoundedInput input = readBounded(STDIN_FILENO, STATUS_LINE_INPUT_LIMIT, inputIdle);
        const auto limits = storeFigures(input);
        if (!chained.empty()) {
            // Input beyond the limit is not parsed, but the command gets it all.
            const int rest = input.end == InputEnd::OverLimit ? STDIN_FILENO : -1;
            if (const auto output = runChained(chained, input.bytes, rest, {})) {
                print(*output);
                return;
            }
        }
        print(ownLine(limits) + "\n");
    } catch (const std::exception&) {
        print("\n");
    }
}

int setUp(tidepool::SetupAction action) {
    using namespace tidepool;
    const std::string program = runningProgram();
    if (program.empty()) {
        std::fputs("tidepool-statusline: cannot tell this program's own path\n", stderr);
        return 1;
    }
    return setUpStatusLine(action, CLAUDE_SETTINGS(), program, currentInstant(), stdout, stderr);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A reader that goes away early must not turn into a failed command.
    std::signal(SIGPIPE, SIG_IGN);
    if (args.empty()) {
        drawStatusLine({});
        return 0;
    }
    if (args.size() > 1 && args[0] == "--") {
        drawStatusLine({args.begin() + 1, args.end()});
        return 0;
    }
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args.size() == 1 && (args[0] == "--install" || args[0] == "--uninstall")) {
        return setUp(args[0] == "--install" ? tidepool::SetupAction::Install
                                            : tidepool::SetupAction::Uninstall);
    }
    // An option that takes nothing names what follows it; anything else names itself.
    const bool knownOption =
        args[0] == "--help" || args[0] == "--install" || args[0] == "--uninstall";
    const std::string& unknown = knownOption ? args[1] : args[0];
    std::fprintf(stderr, "tidepool-statusline: unknown argument '%s'\n%s", unknown.c_str(), usage);
    return 2;
}
