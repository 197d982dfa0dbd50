// tidepool-snapshot: prints the current usage snapshot (JSON, a waybar module or the title alone),
// once or each time it changes, or a usage history as one JSON object.
#include "follow.h"
#include "output_line.h"
#include "system/home_directory.h"
#include "system/one_run_heap.h"
#include "usage/accounts_usage.h"
#include "usage/bar_module.h"
#include "usage/history_json.h"
#include "usage/history_range.h"
#include "usage/history_scan.h"
#include "usage/load_usage.h"
#include "usage/percent_text.h"
#include "usage/snapshot_json.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Sorts the command line into help, a history or a snapshot, and checks the arguments before any
// configuration is read. main gives a leading --history to historyMain and leaves the rest to
// snapshotMain. Both paths take their accounts from configuredAccounts, let fixAccount pin the one
// --account names, and end by handing one finished string to printedStatus. With --follow,
// snapshotMain instead gives followSnapshot two callables, one that rebuilds the accounts and one
// that renders a snapshot. Status 2 stands for bad arguments, an unknown account among them, and 1
// for output that failed.
constexpr const char* USAGE_TEXT =
    "Usage: tidepool-snapshot [--format json|waybar|text] [--follow]\n"
    "                         [--account NAME]\n"
    "       tidepool-snapshot --history [--days N] [--sessions N] [--account NAME]\n"
    "       tidepool-snapshot --help\n"
    "\n"
    "Reads the current user's Claude Code transcripts and rate-limit cache (in\n"
    "$CLAUDE_CONFIG_DIR when that is an absolute path, else in ~/.claude) and prints the\n"
    "5-hour and 7-day usage on standard output. With accounts in tidepool.conf, each\n"
    "account is read from its own folders, and the active one (the one with the newest\n"
    "line, or [accounts] show) is shown.\n"
    "\n"
    "  --format F    json (the default): the snapshot as one JSON object;\n"
    "                waybar: one JSON object for a waybar custom module (text, tooltip,\n"
    "                class, percentage); text: the tray title alone, for other bars\n"
    "  --follow      keep running: print a new line (one line per snapshot) within a second\n"
    "                of each change of what is printed, until stopped or the output closes\n"
    "  --history     print a usage history instead: tokens and messages per local day and\n"
    "                model, the 5-hour windows of the last 7 days, totals per project folder\n"
    "                and the largest sessions, with the current snapshot (always JSON)\n"
    "  --days N      days of history, ending today (1 to 3660; default 30)\n"
    "  --sessions N  how many of the largest sessions to list (0 to 100000; default 10)\n"
    "  --account N   show the account named N instead of the active one\n";

enum class Format { json, waybar, text };

// The defaults here and the ranges checked in historyMain are also written out in USAGE_TEXT, so a
// change to one needs the other. An empty `account` means --account was not given, which is how
// historyMain notices a second one.
struct HistoryOptions {
    int days = 30;
    int sessions = 10;
    std::optional<std::string> account;
};

// Returns the exit status, so that a parser can print and leave in one statement. fixAccount drops
// the result, and its callers return 2 themselves.
int usageError(const std::string& message) {
    std::fprintf(stderr, "tidepool-snapshot: %s\n%s", message.c_str(), USAGE_TEXT);
    return 2;
}

// Both bounds are inclusive and the whole text must be a number. from_chars skips no blanks and
// takes no plus sign; "30d" stops at the d, short of the end, and is refused, as are an empty text
// and a number too large for int.
std::optional<int> wholeNumber(std::string_view text, int low, int high) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

// 0 when the line got out, 1 when writing it failed.
int printedStatus(const std::string& line) {
    return printLine(line) == Printed::ok ? 0 : 1;
}

// tidepool.conf's accounts with this session's folder as the own one, and its calibration.
struct Accounts {
    tidepool::TidepoolConfig config;
    tidepool::AccountSet set;
    bool calibrate = true;
};

Accounts configuredAccounts() {
    tidepool::TidepoolConfig config = tidepool::readTidepoolConfig(tidepool::tidepoolConfPath());
    tidepool::AccountSet set = tidepool::sessionAccountSet(config);
    // Read before the return, where `config` is moved away as the first member. The set is built
    // from `config` ahead of that move for the same reason.
    const bool calibrate = config.estimate.calibrate;
    return {std::move(config), std::move(set), calibrate};
}

// Fixes the account named `name` as the one shown; false, saying which accounts there are,
// when there is none of that name.
bool fixAccount(tidepool::AccountSet& set, const std::string& name) {
    std::string names;
    for (size_t i = 0; i < set.accounts.size(); ++i) {
        const std::string& known = set.accounts[i].name;
        // An account without a name cannot be picked, so an empty --account matches nothing and
        // the list in the message has no gaps.
        if (known.empty()) {
            continue;
        }
        if (known == name) {
            set.fixed = i;
            return true;
        }
        names += (names.empty() ? "" : ", ") + known;
    }
    usageError("unknown account '" + name + "'; " +
               (names.empty() ? std::string("tidepool.conf names no account")
                              : "the accounts are: " + names));
    return false;
}

// Needs an account with at least one folder, since the first one labels the result. The plan comes
// before the scan because its spans tell the scan what to gather for the snapshot, and usageFrom
// then fills the plan from what came back.
tidepool::AccountHistory accountHistory(const tidepool::AccountFolders& account, bool calibrate,
                                        const tidepool::HistoryRange& range, size_t sessions) {
    // One pass over every machine's transcripts gives the history and the current snapshot.
    const tidepool::UsageSources sources = tidepool::usageSourcesOf(account.folders, calibrate);
    const tidepool::UsagePlan plan = tidepool::planUsage(sources, range.now());
    // A folder whose cache was not read in time is not waited for again.
    tidepool::HistoryScan scan =
        tidepool::scanHistoryKept(sources.roots, range, plan.spans(), tidepool::userCacheFolder(),
                                  account.name, plan.leftOut, sessions);
    tidepool::UsageData usage = tidepool::usageFrom(plan, scan.spans);
    // Only the machines that were really read count: three roots with one left out by the scan
    // give 2.
    usage.machines = static_cast<int64_t>(sources.roots.size() - scan.leftOut.size());
    usage.leftOut = scan.leftOut;
    // The scan is moved last, after its spans and leftOut have been read.
    return {account.name, account.folders.front().folder, std::move(scan), std::move(usage)};
}

int printHistory(const HistoryOptions& options) {
    Accounts accounts = configuredAccounts();
    if (options.account && !fixAccount(accounts.set, *options.account)) {
        return 2;
    }
    // One instant serves every account, so that their days and windows line up in the output.
    const tidepool::HistoryRange range(tidepool::currentInstant(), options.days);
    const size_t sessions = static_cast<size_t>(options.sessions);
    const auto& folders = accounts.set.accounts;
    // A single account, or one named by --account, is printed by historyJson; several go through
    // accountsHistoryJson with the shown one marked by its index.
    if (folders.size() == 1 || options.account) {
        // After --account, fixAccount has set `fixed`; the 0 serves a lone account with nothing
        // fixed.
        const tidepool::AccountHistory history = accountHistory(
            folders.at(accounts.set.fixed.value_or(0)), accounts.calibrate, range, sessions);
        return printedStatus(
            tidepool::historyJson(range, history.scan, history.snapshot, sessions));
    }
    std::vector<tidepool::AccountHistory> histories;
    std::vector<std::optional<tidepool::Instant>> newestLines;
    for (const tidepool::AccountFolders& account : folders) {
        histories.push_back(accountHistory(account, accounts.calibrate, range, sessions));
        // Grows in step with `histories`, so the index worked out from these lines also fits the
        // histories.
        newestLines.push_back(histories.back().snapshot.newestLine);
    }
    const size_t shown = tidepool::shownAccountIndex(newestLines, accounts.set.fixed);
    return printedStatus(tidepool::accountsHistoryJson(range, histories, shown, sessions));
}

// Matches exact lower-case names. A new format needs a place here, in Format, in rendered, in the
// two messages of snapshotMain that list the choices, and in USAGE_TEXT.
std::optional<Format> formatNamed(std::string_view name) {
    if (name == "json") {
        return Format::json;
    }
    if (name == "waybar") {
        return Format::waybar;
    }
    if (name == "text") {
        return Format::text;
    }
    return std::nullopt;
}

std::string rendered(Format format, const tidepool::AccountsSnapshot& snapshot) {
    // Without a default case, a compiler that warns about switches can point out a Format not
    // handled here. json leaves the switch so that the function ends in a return.
    switch (format) {
    case Format::waybar:
        return tidepool::waybarJson(snapshot);
    case Format::text:
        return tidepool::accountsTitleText(snapshot);
    case Format::json:
        break;
    }
    return tidepool::accountsSnapshotJson(snapshot);
}

// Shared because the two options can come in either order: --follow first is refused by
// snapshotMain, --history first by historyMain.
constexpr const char* FOLLOW_WITH_HISTORY = "--follow does not apply to --history";

// The default output: no options, or --format, --follow and --account, each at most once.
int snapshotMain(int argc, char** argv) {
    // Left empty until --format is seen, so that a second one is refused even when the first asked
    // for the default.
    std::optional<Format> format;
    bool follow = false;
    std::optional<std::string> account;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--account") {
            if (account) {
                return usageError("--account given twice");
            }
            // Checked before the step to the next argument, which would be the null pointer that
            // ends argv. The name is taken as it stands, even if it looks like an option.
            if (i + 1 == argc) {
                return usageError("--account needs an account's name");
            }
            account = argv[++i];
            continue;
        }
        // main has already sent a leading --history elsewhere, so one met here follows another
        // option.
        if (name == "--history") {
            return usageError(follow ? FOLLOW_WITH_HISTORY
                                     : "--history prints JSON only; --format does not apply to it");
        }
        if (name == "--follow") {
            if (follow) {
                return usageError("--follow given twice");
            }
            follow = true;
            continue;
        }
        if (name != "--format") {
            return usageError(std::string("unknown argument '") + argv[i] + "'");
        }
        if (format) {
            return usageError("--format given twice");
        }
        if (i + 1 == argc) {
            return usageError("--format needs one of json, waybar, text");
        }
        format = formatNamed(argv[++i]);
        if (!format) {
            return usageError(std::string("unknown format '") + argv[i] +
                              "'; use json, waybar or text");
        }
    }
    const Format chosen = format.value_or(Format::json);
    // Before any thread starts (reading tidepool.conf starts some), so that all share one heap.
    if (!follow) {
        tidepool::growHeapForOneRun();
    }
    Accounts accounts = configuredAccounts();
    // With --follow this first reading only serves to refuse an unknown name at once; the accounts
    // followed are read anew by `configured`.
    if (account && !fixAccount(accounts.set, *account)) {
        return 2;
    }
    if (follow) {
        const auto configured = [account](bool start) {
            Accounts now = configuredAccounts();
            // An account gone from tidepool.conf since leaves the active one shown.
            if (account) {
                // fixAccount is not used here, as it would print a usage error in the middle of a
                // running follow.
                for (size_t i = 0; i < now.set.accounts.size(); ++i) {
                    if (now.set.accounts[i].name == *account) {
                        now.set.fixed = i;
                    }
                }
            }
            // The watch list must be made first, because the next statement moves the set into
            // AccountsUsage.
            FollowedAccounts followed{nullptr, tidepool::watchedAccounts(now.config, now.set)};
            followed.usage =
                std::make_unique<tidepool::AccountsUsage>(std::move(now.set), now.calibrate);
            // The ledgers kept on disk are taken up at the start only: they hold what was counted
            // when they were kept, and taken up later they would undo what was read since (a
            // file rewritten deep inside, read again whole since then, counted as before).
            if (start) {
                followed.usage->keepLedgersIn(tidepool::userCacheFolder());
            }
            return followed;
        };
        return followSnapshot(configured, [chosen](const tidepool::AccountsSnapshot& snapshot) {
            return rendered(chosen, snapshot);
        });
    }
    // Never freed: the program ends once the line is out, and freeing the ledgers allocation by
    // allocation took 2 ms of a repeated run on 5,854 files. Held by a static, so not lost.
    static tidepool::AccountsUsage* const usage =
        new tidepool::AccountsUsage(std::move(accounts.set), accounts.calibrate);
    // Goes before load(), so that the count can start from the ledgers kept there.
    usage->keepLedgersIn(tidepool::userCacheFolder());
    return printedStatus(rendered(chosen, usage->load()));
}

// Expects --history at argv[1], so pairs start at 2: in "--history --days 7 --sessions 5" the loop
// sees the names at 2 and 4. A repeated --days or --sessions replaces the earlier value.
int historyMain(int argc, char** argv) {
    HistoryOptions options;
    // Each option takes the number after it.
    for (int i = 2; i < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--format") {
            return usageError("--history prints JSON only; --format does not apply to it");
        }
        if (name == "--follow") {
            return usageError(FOLLOW_WITH_HISTORY);
        }
        if (name == "--account") {
            if (options.account) {
                return usageError("--account given twice");
            }
            if (i + 1 == argc) {
                return usageError("--account needs an account's name");
            }
            options.account = argv[i + 1];
            continue;
        }
        // Points at the field to fill, so both numbers share the checks below. Null means an
        // unknown option, reported before a missing number would be.
        int* target = name == "--days"       ? &options.days
                      : name == "--sessions" ? &options.sessions
                                             : nullptr;
        if (target == nullptr) {
            return usageError(std::string("unknown argument '") + argv[i] + "'");
        }
        if (i + 1 == argc) {
            return usageError(std::string(name) + " needs a number");
        }
        // The lower bound of 0 for sessions also keeps the cast to size_t in printHistory from
        // wrapping.
        const auto number = name == "--days" ? wholeNumber(argv[i + 1], 1, 3660)
                                             : wholeNumber(argv[i + 1], 0, 100000);
        if (!number) {
            return usageError(std::string("invalid value for ") + std::string(name) + ": '" +
                              argv[i + 1] + "'");
        }
        *target = *number;
    }
    // Must stay ahead of printHistory, which reads tidepool.conf and so starts threads.
    tidepool::growHeapForOneRun();
    return printHistory(options);
}

} // namespace

// --help counts only when it stands alone; next to other options the parsers refuse it as unknown,
// with status 2. No arguments at all means a JSON snapshot.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE_TEXT, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--history") == 0) {
        return historyMain(argc, argv);
    }
    return snapshotMain(argc, argv);
}
