// Which account is shown, its title, and every account's figures kept apart in one load and in
// the snapshot's JSON and bar tooltip.
#include "usage/accounts_usage.h"

#include "support/env_setting.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "usage/bar_module.h"
#include "usage/snapshot_json.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace tidepool {
namespace {

// Follows several accounts from the choice of the shown one to the texts and JSON made from their
// figures. The early tests feed hand-made times, folders and snapshots to single functions, so the
// expected output can be written out in full. The last one runs the whole path: transcripts on
// disk, an AccountsUsage loaded twice, and a snapshot whose shown index must follow the newest
// line. In a snapshot that index refers to the account list, whose order does not change with it.
TEST(AccountsUsage, ShownAccount) {
    const Instant early = test::instantAt("2026-01-02T09:00:00Z");
    const Instant late = test::instantAt("2026-01-02T10:00:00Z");
    // Stands for an account without any lines; it loses to an account that has one.
    const std::optional<Instant> none;
    const struct {
        const char* name;
        std::vector<std::optional<Instant>> newest;
        // A valid index wins even over newer lines elsewhere. Index 5 with two accounts is
        // ignored, and the newest line decides: late, at 1.
        std::optional<size_t> fixed;
        size_t shown;
    } cases[] = {
        {"one account", {none}, std::nullopt, 0},
        {"no lines anywhere: the first", {none, none}, std::nullopt, 0},
        {"the newest line", {early, late}, std::nullopt, 1},
        {"the newest line first", {late, early, none}, std::nullopt, 0},
        {"only one has lines", {none, none, early}, std::nullopt, 2},
        {"a tie: the first of them", {early, late, late}, std::nullopt, 1},
        {"fixed over activity", {early, late}, 0, 0},
        {"fixed with no line", {late, none}, 1, 1},
        {"a fixed index out of range counts not", {early, late}, 5, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownAccountIndex(c.newest, c.fixed), c.shown) << c.name;
    }
}

TEST(AccountsUsage, AccountOfTheFolderAProgramRunsUnder) {
    const test::TempTree tree;
    const std::string work = tree.makeFolder("work");
    const std::string personal = tree.makeFolder("personal");
    ASSERT_EQ(symlink(work.c_str(), tree.path("work-link").c_str()), 0);
    char buffer[PATH_MAX];
    AccountSet set;
    // Both calls write to the same buffer. That works because braced initialisers run left to
    // right and each path is copied into its string before the next call.
    set.accounts = {{"personal", {{"here", realpath(personal.c_str(), buffer)}}},
                    {"work", {{"here", realpath(work.c_str(), buffer)}}}};
    const struct {
        std::string folder;
        std::optional<size_t> account;
    } cases[] = {
        {work, 1},
        {tree.path("work-link"), 1},
        {work + "/", 1},
        {personal, 0},
        {tree.path("elsewhere"), std::nullopt},
        {tree.root(), std::nullopt},
    };
    // Links and a trailing slash are seen through, but the folder must be the account's own: the
    // tree's root, the parent of both, belongs to neither.
    for (const auto& c : cases) {
        EXPECT_EQ(accountOfFolder(set, c.folder), c.account) << c.folder;
    }
    // The one account without groups: its folder as given, which need not exist.
    AccountSet one;
    one.accounts = {{"", {{"here", tree.path("missing/.claude")}}}};
    // Comparing with 0 also rules out an empty result, since an empty optional equals no value.
    EXPECT_EQ(accountOfFolder(one, tree.path("missing/.claude")), 0u);
}

// Fields not set here keep their defaults, which is where "0 tokens" and "local" in the expected
// texts come from. The fractions are shares of one, so 0.12 is shown as 12%.
AccountUsage accountWith(std::string name, double fraction5h, double fraction7d) {
    AccountUsage account{std::move(name), "/f", {}};
    account.data.fraction5h = fraction5h;
    account.data.fraction7d = fraction7d;
    account.data.updatedAt = test::instantAt("2026-01-02T09:05:03Z");
    return account;
}

TEST(AccountsUsage, TitleAndTooltipNameTheAccountsOnlyWhenThereAreSeveral) {
    // The tooltip prints the update time in the local zone; with UTC fixed, 09:05:03Z reads
    // 09:05:03.
    const test::EnvSetting zone("TZ", "UTC0");
    const AccountsSnapshot one{{accountWith("", 0.12, 0.5)}, 0};
    // The escape takes exactly four hex digits, so this is a middle dot followed by "50%".
    EXPECT_EQ(accountsTitleText(one), "12%\u00B750%");
    EXPECT_EQ(barTooltipText(one), barTooltipText(one.accounts[0].data));

    const AccountsSnapshot two{{accountWith("personal", 0.03, 0.2), accountWith("work", 0.12, 0.5)},
                               1};
    EXPECT_EQ(accountsTitleText(two), "work 12%\u00B750%");
    // One line per account in list order, with a bullet after the shown one, then the detail
    // lines.
    EXPECT_EQ(barTooltipText(two), "personal 3%\u00B720%\nwork 12%\u00B750% \u2022\n"
                                   "09:05:03  \u00B7  local\n5h 0 tokens\n7d 0 tokens");
    simdjson::dom::parser parser;
    // The temporary JSON text may go after this statement: the parsed elements refer to storage
    // held by the parser.
    const simdjson::dom::element waybar = parser.parse(waybarJson(two));
    EXPECT_EQ(std::string_view(waybar["text"]), "work 12%\u00B750%");
}

TEST(AccountsUsage, AnAccountsLineGivesItsNameBothPercentsAndTheSource) {
    AccountUsage work = accountWith("work", 0.1234, 0.5);
    work.data.isAPISource = true;
    EXPECT_EQ(accountLineText(work), "work 12%\u00B750%  \u00B7  API");
    // A share above one is not capped: 1.2 reads 120%.
    EXPECT_EQ(accountLineText(accountWith("personal", 0.0, 1.2)),
              "personal 0%\u00B7120%  \u00B7  local");
}

TEST(AccountsUsage, SnapshotJsonKeepsTheShownAccountsKeysAndListsEvery) {
    // Not const, because the loop below switches the shown account. The second account is given
    // values the first lacks, so a mix-up between them would be noticed.
    AccountsSnapshot two{{accountWith("personal", 0.03, 0.2), accountWith("work", 0.12, 0.5)}, 0};
    two.accounts[1].data.isAPISource = true;
    two.accounts[1].data.budget5h = 1000.4;
    two.accounts[1].data.budgetFromService = true;
    two.accounts[1].data.newestLine = test::instantAt("2026-01-02T09:00:00Z");
    simdjson::dom::parser parser;
    for (const size_t shown : {0u, 1u}) {
        two.shown = shown;
        const std::string text = accountsSnapshotJson(two);
        const simdjson::dom::element json = parser.parse(text);
        const AccountUsage& account = two.accounts[shown];
        EXPECT_EQ(std::string_view(json["account"]), account.name);
        EXPECT_EQ(double(json["pct5h"]), account.data.fraction5h);
        EXPECT_EQ(bool(json["isAPISource"]), account.data.isAPISource);
        // The old members are the shown account's snapshot, in order, before the new ones.
        const std::string alone = snapshotJson(account.data);
        // The closing brace is left off the comparison, because in the longer text a comma and the
        // new members stand in its place.
        EXPECT_EQ(text.substr(0, alone.size() - 1), alone.substr(0, alone.size() - 1));
    }
    // The shown index is 1 after the loop, yet the list still begins with the personal account.
    const simdjson::dom::element json = parser.parse(accountsSnapshotJson(two));
    const simdjson::dom::array accounts = json["accounts"];
    ASSERT_EQ(accounts.size(), 2u);
    const simdjson::dom::element personal = accounts.at(0);
    const simdjson::dom::element work = accounts.at(1);
    EXPECT_EQ(std::string_view(personal["name"]), "personal");
    EXPECT_EQ(std::string_view(personal["folder"]), "/f");
    EXPECT_EQ(std::string_view(personal["menuTitle"]), "3%\u00B720%");
    EXPECT_EQ(std::string_view(personal["budgetSource"]), "default");
    EXPECT_TRUE(personal["newestLineAt"].is_null());
    EXPECT_EQ(double(work["pct7d"]), 0.5);
    EXPECT_TRUE(bool(work["isAPISource"]));
    // The budget of 1000.4 must be written as a whole number: simdjson refuses to read a number
    // with a fraction as an integer.
    EXPECT_EQ(int64_t(work["budget5h"]), 1000);
    EXPECT_EQ(std::string_view(work["budgetSource"]), "service");
    EXPECT_EQ(std::string_view(work["newestLineAt"]), "2026-01-02T09:00:00.000Z");

    // One account: no name, whatever the account is called.
    const AccountsSnapshot one{{accountWith("work", 0.12, 0.5)}, 0};
    // Parsing again invalidates the elements from the earlier document, so all checks on them come
    // before this.
    const simdjson::dom::element single = parser.parse(accountsSnapshotJson(one));
    EXPECT_TRUE(single["account"].is_null());
    EXPECT_EQ(std::string_view(single["accounts"].at(0)["name"]), "work");
    // No account groups: the snapshot as it was before accounts.
    const AccountsSnapshot unnamed{{accountWith("", 0.12, 0.5)}, 0};
    EXPECT_EQ(accountsSnapshotJson(unnamed), snapshotJson(unnamed.accounts[0].data));
}

// Two accounts' folders, each with its own lines and cache: each account's figures are its own,
// and the account with the newest line is shown.
TEST(AccountsUsage, EachAccountCountsItsOwnFoldersAndTheNewestLineShows) {
    const test::TempTree tree;
    // The real clock, because load() takes no time and the lines must be recent enough to count in
    // the five-hour figure. Reading it once keeps the order before, later, now fixed.
    const Instant now = currentInstant();
    const Instant before = test::secondsBefore(now, 600);
    const Instant later = test::secondsBefore(now, 60);
    tree.write("work/projects/p/a.jsonl",
               test::assistantLine(before, "claude-opus-4-6", "1000", "0", "0") + "\n");
    tree.write("work-desktop/projects/p/b.jsonl",
               test::assistantLine(before, "claude-opus-4-6", "500", "0", "0") + "\n");
    tree.write("personal/projects/p/c.jsonl",
               test::assistantLine(later, "claude-opus-4-6", "70", "0", "0") + "\n");
    AccountSet set;
    set.accounts = {
        {"personal", {{"here", tree.path("personal")}}},
        {"work", {{"here", tree.path("work")}, {"desktop", tree.path("work-desktop")}}},
    };
    AccountsUsage usage(set, true);
    AccountsSnapshot snapshot = usage.load();
    ASSERT_EQ(snapshot.accounts.size(), 2u);
    EXPECT_EQ(snapshot.accounts[0].data.w5h.tokens, 70);
    // 1000 from the first folder and 500 from the desktop's copy; the 70 of the other account stay
    // out.
    EXPECT_EQ(snapshot.accounts[1].data.w5h.tokens, 1500);
    EXPECT_EQ(snapshot.accounts[1].data.machines, 2);
    EXPECT_EQ(snapshot.accounts[1].folder, tree.path("work"));
    // The personal line is 60 seconds old and the work lines are 600, so activity and not the
    // amount used decides.
    EXPECT_EQ(snapshot.shown, 0u);

    // The old line is kept and a newer one added, then the same object loads again. The total must
    // be 1000 + 1 + 500 = 1501, with the old line counted once, and the newer line moves the shown
    // index to 1.
    tree.write("work/projects/p/a.jsonl",
               test::assistantLine(before, "claude-opus-4-6", "1000", "0", "0") + "\n" +
                   test::assistantLine(now, "claude-opus-4-6", "1", "0", "0") + "\n");
    snapshot = usage.load();
    EXPECT_EQ(snapshot.shown, 1u);
    EXPECT_EQ(snapshot.accounts[1].data.w5h.tokens, 1501);
    EXPECT_EQ(snapshot.accounts[0].data.w5h.tokens, 70);
}

} // namespace
} // namespace tidepool
