// tidepool-statusline: Claude Code's status-line command; keeps the rate-limit cache current and
// prints the usage as one short line.
#include "statusline/status_line_draw.h"
#include "statusline/status_line_setup.h"
#include "system/instant.h"
#include "system/one_run_heap.h"
#include "usage/claude_paths.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Picks between drawing the status line, help and changing Claude Code's settings, going by the
// exact shape of the argument list. No arguments, or "--" with a command behind it, lead to
// drawStatusLine and then status 0. A lone --install or --uninstall goes through setUp, whose
// result becomes the exit status. Any other shape prints the usage on stderr and ends with 2.
constexpr const char* USAGE_TEXT =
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

int setUp(tidepool::SetupAction action) {
    using namespace tidepool;
    // setUpStatusLine is given this path, so without one the run ends with 1 before the settings
    // are touched.
    const std::string program = runningProgram();
    if (program.empty()) {
        std::fputs("tidepool-statusline: cannot tell this program's own path\n", stderr);
        return 1;
    }
    return setUpStatusLine(action, claudeSettings(), program, currentInstant(), stdout, stderr);
}

} // namespace

int main(int argc, char** argv) {
    tidepool::growHeapForOneRun();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A reader that goes away early must not turn into a failed command.
    std::signal(SIGPIPE, SIG_IGN);
    if (args.empty()) {
        tidepool::drawStatusLine({});
        return 0;
    }
    // A bare "--" has no command to run and falls through to the unknown-argument message.
    // Otherwise only the "--" is dropped: "-- foo -x" hands on "foo" and "-x".
    if (args.size() > 1 && args[0] == "--") {
        tidepool::drawStatusLine({args.begin() + 1, args.end()});
        return 0;
    }
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(USAGE_TEXT, stdout);
        return 0;
    }
    if (args.size() == 1 && (args[0] == "--install" || args[0] == "--uninstall")) {
        return setUp(args[0] == "--install" ? tidepool::SetupAction::install
                                            : tidepool::SetupAction::uninstall);
    }
    // An option that takes nothing names what follows it; anything else names itself.
    const bool knownOption =
        args[0] == "--help" || args[0] == "--install" || args[0] == "--uninstall";
    // args[1] exists here, because each known option standing alone has already returned. For
    // "--install now" the message names "now"; for "now --install" it also names "now", as the
    // first argument.
    const std::string& unknown = knownOption ? args[1] : args[0];
    std::fprintf(stderr, "tidepool-statusline: unknown argument '%s'\n%s", unknown.c_str(),
                 USAGE_TEXT);
    return 2;
}
