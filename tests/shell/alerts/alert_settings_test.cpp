// Alert settings: the keys' parsing, and reading the file through QSettings without writing
// anything.
#include "shell/alerts/alert_settings.h"
#include "support/file_text.h"
#include "support/temp_tree.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

namespace tidepool {
namespace {

// The first test spells the default values out, so a change to them shows up there, while the file
// tests only ask for whatever the defaults are.
const AlertSettings DEFAULTS{};

// The level list is accepted or refused as a whole: with 0 and 80 the result is the default 80 and
// 100, not 80 alone. Whole numbers from 1 to 1000 pass. Accepted lists come out sorted and without
// repeats, so the text "90, 50 ,90" gives 50 and 90.
TEST(AlertSettings, KeysParsedOrLeftAtTheirDefaults) {
    // An invalid QVariant, which is what QSettings::value returns for a key that is not in the
    // file.
    const QVariant absent;
    const auto text = [](const char* value) { return QVariant(QString::fromUtf8(value)); };
    // QSettings gives an unquoted comma-separated value as a string list and a quoted or single
    // one as a string, so both shapes must be handled.
    const auto list = [](QStringList values) { return QVariant(values); };
    const struct {
        const char* name;
        QVariant enabled;
        QVariant levels;
        AlertSettings expected;
    } cases[] = {
        {"both absent", absent, absent, {true, {80, 100}}},
        {"off", text("false"), absent, {false, {80, 100}}},
        {"off in capitals", text("FALSE"), absent, {false, {80, 100}}},
        {"on", text("on"), absent, {true, {80, 100}}},
        {"0", text("0"), absent, {false, {80, 100}}},
        {"no with spaces", text(" no "), absent, {false, {80, 100}}},
        {"a word that is neither", text("maybe"), absent, {true, {80, 100}}},
        {"a list for a switch", list({"false", "true"}), absent, {true, {80, 100}}},
        {"an empty switch", text(""), absent, {true, {80, 100}}},
        {"levels as QSettings lists them, sorted",
         absent,
         list({"100", "80", "90"}),
         {true, {80, 90, 100}}},
        {"one level", absent, text("50"), {true, {50}}},
        {"quoted list, spaces, repeats", absent, text("90, 50 ,90"), {true, {50, 90}}},
        {"the bounds", absent, list({"1", "1000"}), {true, {1, 1000}}},
        {"below the bounds", absent, list({"0", "80"}), {true, {80, 100}}},
        {"above the bounds", absent, list({"80", "1001"}), {true, {80, 100}}},
        {"negative", absent, text("-5"), {true, {80, 100}}},
        {"a fraction", absent, text("80.5"), {true, {80, 100}}},
        {"one bad entry spoils the list", absent, list({"80", "abc"}), {true, {80, 100}}},
        {"an empty entry", absent, list({"80", ""}), {true, {80, 100}}},
        {"empty", absent, text(""), {true, {80, 100}}},
        {"off and custom levels together", text("false"), list({"60", "95"}), {false, {60, 95}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alertSettingsFrom(c.enabled, c.levels), c.expected) << c.name;
    }
}

TEST(AlertSettings, FilesReadThroughQSettingsAndLeftAsTheyWere) {
    const struct {
        const char* name;
        const char* content;
        AlertSettings expected;
    } cases[] = {
        {"both keys, the list unquoted",
         "[alerts]\nenabled=false\nlevels=60,90\n",
         {false, {60, 90}}},
        {"a quoted list", "[alerts]\nlevels=\"95, 85\"\n", {true, {85, 95}}},
        {"a single level", "[alerts]\nlevels=75\n", {true, {75}}},
        {"keys of another section", "[general]\nenabled=false\nlevels=10\n", DEFAULTS},
        {"garbage in a key", "[alerts]\nenabled=sometimes\nlevels=lots\n", DEFAULTS},
        {"an empty file", "", DEFAULTS},
        {"not text at all", "\x01\x02\xff\xfe[[[=\n", DEFAULTS},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so the listing at the end shows the files of this case
        // alone.
        const test::TempTree tree;
        const std::string path = tree.write("tidepool/tidepool.conf", c.content);
        // Taken after the file is written and before it is read, so a rewrite with the same
        // content can still show up as a newer time.
        const auto modified = std::filesystem::last_write_time(path);
        EXPECT_EQ(readAlertSettings(QString::fromStdString(path)), c.expected) << c.name;
        EXPECT_EQ(test::fileText(path), c.content) << c.name;
        EXPECT_EQ(std::filesystem::last_write_time(path), modified) << c.name;
        // A lock file or temporary file left beside the settings would appear in this listing.
        EXPECT_EQ(test::folderListing(tree.path("tidepool")), "tidepool.conf") << c.name;
    }
}

TEST(AlertSettings, MissingOrUnreadableFileGivesDefaultsAndCreatesNothing) {
    const test::TempTree tree;
    const std::string missing = tree.path("config/tidepool/tidepool.conf");
    // Creates the outer folder but not tidepool inside it, so the empty listing shows that reading
    // made neither that folder nor the file.
    tree.makeFolder("config");
    EXPECT_EQ(readAlertSettings(QString::fromStdString(missing)), DEFAULTS);
    EXPECT_EQ(test::folderListing(tree.path("config")), "");

    // A folder where the file should be.
    tree.makeFolder("other/tidepool/tidepool.conf");
    EXPECT_EQ(readAlertSettings(QString::fromStdString(tree.path("other/tidepool/tidepool.conf"))),
              DEFAULTS);
    // The folder is still there under its name, and nothing was put next to it.
    EXPECT_EQ(test::folderListing(tree.path("other/tidepool")), "tidepool.conf");
}

} // namespace
} // namespace tidepool
