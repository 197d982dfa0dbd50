// tidepool.conf's groups read into the configuration value, and where the file is looked for.
#include "usage/tidepool_config.h"

#include "support/env_setting.h"
#include "support/file_text.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace tidepool {

// Tests how the text of tidepool.conf becomes a TidepoolConfig. Most tests are tables: each row's
// text goes through parseIni and then tidepoolConfigFrom, and the result is compared with an
// expected value built from the defaults or written out in the row. The last two use a real file
// tree and environment variables to check reading from disk and the path that is looked up.
// PrintTo is the hook GoogleTest calls to show a value when a comparison fails; it is found by
// argument-dependent lookup, so it must stay in namespace tidepool and outside the unnamed
// namespace.
void PrintTo(const TidepoolConfig& config, std::ostream* out) {
    *out << "alerts " << config.alerts.enabled << " [";
    for (const int level : config.alerts.levels) {
        *out << level << ' ';
    }
    *out << "] crab " << config.crab.animate << " rest after " << config.crab.restAfter.count()
         << " machines [";
    // The angle brackets show where each folder begins and ends, so an empty string or a stray
    // space left by parsing is visible in a failure message.
    for (const std::string& folder : config.machines.folders) {
        *out << '<' << folder << "> ";
    }
    *out << "] calibrate " << config.estimate.calibrate << " accounts [";
    for (const TidepoolConfig::Account& account : config.accounts) {
        *out << account.name << " <" << account.folder << "> (";
        for (const std::string& folder : account.machines) {
            *out << '<' << folder << "> ";
        }
        *out << ") ";
    }
    *out << "] show <" << config.accountsShown.show << '>';
}

namespace {

// What readTidepoolConfig must return when there is no file to read.
const TidepoolConfig DEFAULTS{};

TEST(TidepoolConfig, EachGroupsKeysOrTheirDefaults) {
    // The lambdas capture nothing, so they convert to plain function pointers. A null change
    // covers both rejected text and text that spells out the default, such as enabled=on.
    const struct {
        const char* text;
        // What the text changes from the defaults; none when nothing.
        void (*change)(TidepoolConfig&);
    } cases[] = {
        {"", nullptr},
        {"[alerts]\nenabled=false\n", [](TidepoolConfig& c) { c.alerts.enabled = false; }},
        {"[alerts]\nenabled=FALSE\n", [](TidepoolConfig& c) { c.alerts.enabled = false; }},
        {"[alerts]\nenabled= no \n", [](TidepoolConfig& c) { c.alerts.enabled = false; }},
        {"[alerts]\nenabled=0\n", [](TidepoolConfig& c) { c.alerts.enabled = false; }},
        {"[alerts]\nenabled=on\n", nullptr},
        {"[alerts]\nenabled=maybe\n", nullptr},
        {"[alerts]\nenabled=\n", nullptr},
        {"[alerts]\nenabled=false,true\n", nullptr},
        {"[alerts]\nlevels=100,80,90\n",
         [](TidepoolConfig& c) {
             // Levels come back in ascending order whatever their order in the file: 100,80,90
             // becomes 80, 90, 100.
             c.alerts.levels = {80, 90, 100};
         }},
        {"[alerts]\nlevels=50\n", [](TidepoolConfig& c) { c.alerts.levels = {50}; }},
        {"[alerts]\nlevels=\"90, 50 ,90\"\n",
         [](TidepoolConfig& c) {
             // Quotes around the whole value don't stop it from being split at its commas. Spaces
             // are trimmed and the repeated 90 is dropped, leaving 50 and 90.
             c.alerts.levels = {50, 90};
         }},
        {"[alerts]\nlevels=1,1000\n",
         [](TidepoolConfig& c) {
             // 1 and 1000 are the ends of the accepted range. In the rows below, one bad entry
             // rejects the whole list: 0,80 gives the default levels, not just 80. A trailing
             // comma counts as a bad entry too, and 2147483648 is one more than a 32-bit int can
             // hold.
             c.alerts.levels = {1, 1000};
         }},
        {"[alerts]\nlevels=0,80\n", nullptr},
        {"[alerts]\nlevels=80,1001\n", nullptr},
        {"[alerts]\nlevels=-5\n", nullptr},
        {"[alerts]\nlevels=80.5\n", nullptr},
        {"[alerts]\nlevels=80,abc\n", nullptr},
        {"[alerts]\nlevels=80,\n", nullptr},
        {"[alerts]\nlevels=2147483648\n", nullptr},
        {"[alerts]\nlevels=\n", nullptr},
        {"[alerts]\nenabled=false\nlevels=60,95\n",
         [](TidepoolConfig& c) {
             c.alerts = {false, {60, 95}};
         }},
        {"[crab]\nanimate=false\n", [](TidepoolConfig& c) { c.crab.animate = false; }},
        {"[crab]\nanimate = Off\n", [](TidepoolConfig& c) { c.crab.animate = false; }},
        {"[crab]\nanimate=sometimes\n", nullptr},
        {"[crab]\nanimate=\n", nullptr},
        {"[crab]\nrest_after=0\n", [](TidepoolConfig& c) { c.crab.restAfter = {}; }},
        {"[crab]\nrest_after = 30\n",
         [](TidepoolConfig& c) { c.crab.restAfter = std::chrono::minutes(30); }},
        {"[crab]\nrest_after=10080\n",
         [](TidepoolConfig& c) { c.crab.restAfter = std::chrono::minutes(10080); }},
        {"[crab]\nrest_after=10081\n", nullptr},
        {"[crab]\nrest_after=-1\n", nullptr},
        {"[crab]\nrest_after=2.5\n", nullptr},
        {"[crab]\nrest_after=5,10\n", nullptr},
        {"[crab]\nrest_after=\n", nullptr},
        {"[machines]\nfolders=/home/me/Sync/desktop-claude, ~/Sync/laptop-claude\n",
         [](TidepoolConfig& c) {
             // The space after the comma is trimmed, and the tilde is kept as written rather than
             // expanded to a home folder.
             c.machines.folders = {"/home/me/Sync/desktop-claude", "~/Sync/laptop-claude"};
         }},
        {"[machines]\nfolders=,/a,, ~/b ,\n",
         [](TidepoolConfig& c) {
             // Empty entries are skipped here, unlike in levels, where 80 followed by a comma
             // discards the list.
             c.machines.folders = {"/a", "~/b"};
         }},
        {"[machines]\nfolders=\"/with, comma\",\"/say \\\"hi\\\"\"\n",
         [](TidepoolConfig& c) {
             // A comma inside quotes belongs to the folder name, so this is two folders and not
             // three. Escaped quotes lose their backslashes.
             c.machines.folders = {"/with, comma", "/say \"hi\""};
         }},
        {"[machines]\nfolders=\n", nullptr},
        {"[estimate]\ncalibrate=false\n", [](TidepoolConfig& c) { c.estimate.calibrate = false; }},
        {"[estimate]\ncalibrate=No\n", [](TidepoolConfig& c) { c.estimate.calibrate = false; }},
        {"[estimate]\ncalibrate=sometimes\n", nullptr},
        // Keys count only in their own group.
        {"[alerts]\nanimate=false\nfolders=/x\ncalibrate=false\n", nullptr},
        {"animate=false\nenabled=false\nlevels=50\n", nullptr},
        {"[Alerts]\nlevels=50\n", nullptr},
    };
    for (const auto& c : cases) {
        // Every row starts from fresh defaults and applies only its own change, so the comparison
        // also catches a key that alters an unrelated setting.
        TidepoolConfig expected;
        if (c.change != nullptr) {
            c.change(expected);
        }
        EXPECT_EQ(tidepoolConfigFrom(parseIni(c.text)), expected) << c.text;
    }
}

// [alerts] was read by Qt's settings class. Each file here is one that Qt read as shown (checked
// by hand against Qt 6.4), where a reader of plain "key=value" lines would have read it
// otherwise.
TEST(TidepoolConfig, AlertsReadAsQtReadThem) {
    const struct {
        const char* name;
        const char* text;
        TidepoolConfig::Alerts expected;
    } cases[] = {
        {"a quoted switch", "[alerts]\nenabled=\"false\"\n", {false, {80, 100}}},
        {"a comment after the levels", "[alerts]\nlevels=60 ; was 80,100\n", {true, {60}}},
        {"a comment after the group", "[alerts] ; mine\nlevels=60\n", {true, {60}}},
        {"a byte order mark", "\xEF\xBB\xBF[alerts]\nlevels=60\n", {true, {60}}},
        {"old Mac line ends", "[alerts]\renabled=off\rlevels=60\r", {false, {60}}},
        {"each level quoted", "[alerts]\nlevels=\"60\", \"90\"\n", {true, {60, 90}}},
        {"the list quoted whole", "[alerts]\nlevels=\"60, 90\"\n", {true, {60, 90}}},
        {"a list over two lines", "[alerts]\nlevels=60,\\\n  90\n", {true, {60, 90}}},
        {"a quoted list over two lines", "[alerts]\nlevels=\"60,\n90\"\n", {true, {60, 90}}},
        {"a level with a plus sign", "[alerts]\nlevels=+60\n", {true, {60}}},
        {"escaped digits", "[alerts]\nlevels=\\x36\\x30\n", {true, {60}}},
        {"the group in two parts",
         "[alerts]\nlevels=60\n[crab]\nanimate=no\n[alerts]\nenabled=0\n",
         {false, {60}}},
        {"the value of a type Qt knows", "[alerts]\nlevels=@ByteArray(60)\n", {true, {80, 100}}},
        {"a '#' line", "[alerts]\n#levels=60\n", {true, {80, 100}}},
    };
    for (const auto& c : cases) {
        // Only the alerts part is compared, because one row also sets a key in [crab]. Rows
        // expecting true with 80 and 100 are those where the text leaves the defaults in place.
        EXPECT_EQ(tidepoolConfigFrom(parseIni(c.text)).alerts, c.expected) << c.name;
    }
}

// Accounts are expected in name order, not file order: work is written first below, yet personal
// comes first. An account with no usable folder is still listed, with an empty folder.
TEST(TidepoolConfig, AccountGroups) {
    using Account = TidepoolConfig::Account;
    const struct {
        const char* text;
        std::vector<Account> accounts;
        std::string show;
    } cases[] = {
        {"", {}, ""},
        {"[account work]\nfolder=~/.claude-work\nmachines=~/Sync/a, /b\n"
         "[account personal]\nfolder=/home/me/.claude\n",
         {{"personal", "/home/me/.claude", {}}, {"work", "~/.claude-work", {"~/Sync/a", "/b"}}},
         ""},
        {"[account my-Work_2]\nfolder=/w\n", {{"my-Work_2", "/w", {}}}, ""},
        {"[account work]\nmachines=,/a,,\n", {{"work", "", {"/a"}}}, ""},
        // Not account names, or not account groups.
        {"[account two words]\nfolder=/a\n[account w.x]\nfolder=/b\n[account ]\nfolder=/c\n"
         "[account]\nfolder=/d\n[Account x]\nfolder=/e\n[accountx]\nfolder=/f\n"
         "[account é]\nfolder=/g\n",
         {},
         ""},
        // A folder that Qt's format reads as a list is no folder.
        {"[account w]\nfolder=/a,/b\n", {{"w", "", {}}}, ""},
        {"[account w]\nfolder=\"/with, comma\"\n", {{"w", "/with, comma", {}}}, ""},
        {"[accounts]\nshow= work \n", {}, "work"},
        {"[accounts]\nshow=a,b\n", {}, ""},
        // [machines] stays its own.
        {"[machines]\nfolders=/m\n[account w]\nfolder=/a\n", {{"w", "/a", {}}}, ""},
    };
    for (const auto& c : cases) {
        const TidepoolConfig config = tidepoolConfigFrom(parseIni(c.text));
        EXPECT_EQ(config.accounts, c.accounts) << c.text;
        // The shown name is trimmed, and a value that reads as a list, such as a,b, gives an empty
        // string.
        EXPECT_EQ(config.accountsShown.show, c.show) << c.text;
    }
}

TEST(TidepoolConfig, ReadOnlyFromAFileThatIsThere) {
    const test::TempTree tree;
    // The level differs from the default 80 and 100, so a read that fell back to the defaults
    // would not pass.
    const std::string content = "[alerts]\nlevels=60\n[crab]\nanimate=false\n";
    const std::string path = tree.write("tidepool/tidepool.conf", content);
    // Taken before the read, so that a rewrite with identical content can still show up as a
    // changed time.
    const auto modified = std::filesystem::last_write_time(path);
    TidepoolConfig expected;
    expected.alerts.levels = {60};
    expected.crab.animate = false;
    EXPECT_EQ(readTidepoolConfig(path), expected);
    EXPECT_EQ(test::fileText(path), content);
    EXPECT_EQ(std::filesystem::last_write_time(path), modified);
    // The listing would reveal any extra file left beside the configuration, such as a lock or
    // temporary file.
    EXPECT_EQ(test::folderListing(tree.path("tidepool")), "tidepool.conf");

    tree.makeFolder("config");
    EXPECT_EQ(readTidepoolConfig(tree.path("config/tidepool/tidepool.conf")), DEFAULTS);
    // Looking for a missing file must not create it or its tidepool folder.
    EXPECT_EQ(test::folderListing(tree.path("config")), "");
    // Here a folder has the file's name, so the path exists but can't be read as a file.
    EXPECT_EQ(readTidepoolConfig(tree.makeFolder("folder/tidepool.conf")), DEFAULTS);
    EXPECT_EQ(readTidepoolConfig(""), DEFAULTS);
}

TEST(TidepoolConfig, FileInTheConfigurationFolder) {
    test::EnvSetting home("HOME", "/home/me");
    {
        // The block ends this setting's lifetime before the next one for the same variable is
        // made.
        test::EnvSetting config("XDG_CONFIG_HOME", "/etc/me");
        EXPECT_EQ(tidepoolConfPath(), "/etc/me/tidepool/tidepool.conf");
    }
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and the path
    // falls back to .config under HOME.
    test::EnvSetting config("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(tidepoolConfPath(), "/home/me/.config/tidepool/tidepool.conf");
}

} // namespace
} // namespace tidepool
