// Reading tidepool.conf-style INI text, lists and switches.
#include "system/ini_file.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tidepool {
namespace {

TEST(ParseIni, GroupsKeysCommentsAndStrayLines) {
    const IniFile file = parseIni("top=1\r\n"
                                  "; a comment=no\n"
                                  "# another=no\n"
                                  "[machines]\n"
                                  "  folders =  /a, ~/b  \n"
                                  "not a key line\n"
                                  "[ estimate ]\n"
                                  "calibrate=false\n"
                                  "calibrate=true\n"
                                  "=empty key\n"
                                  "[broken\n"
                                  "after=still estimate\n");
    EXPECT_EQ(file.value("General", "top"), "1");
    EXPECT_EQ(file.value("machines", "folders"), "/a, ~/b");
    EXPECT_EQ(file.value("estimate", "calibrate"), "true");
    EXPECT_EQ(file.value("estimate", "after"), "still estimate");
    EXPECT_EQ(file.value("machines", "a comment"), std::nullopt);
    EXPECT_EQ(file.value("General", "another"), std::nullopt);
    EXPECT_EQ(file.value("estimate", ""), std::nullopt);
    EXPECT_EQ(file.value("Machines", "folders"), std::nullopt);
}

TEST(IniList, SplitsTrimsAndKeepsQuotedCommas) {
    const struct {
        const char* value;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {"/a", {"/a"}},
        {" /a ,~/b,  , /c/d ", {"/a", "~/b", "/c/d"}},
        {"\"/with, comma\", /plain", {"/with, comma", "/plain"}},
        {"\" keeps blanks \"", {" keeps blanks "}},
        {",,", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iniList(c.value), c.items) << c.value;
    }
}

TEST(IniBool, WordsInAnyCase) {
    const struct {
        const char* value;
        std::optional<bool> result;
    } cases[] = {
        {"true", true},     {"YES", true},       {" On ", true},           {"1", true},
        {"False", false},   {"no", false},       {"OFF", false},           {"0", false},
        {"", std::nullopt}, {"2", std::nullopt}, {"truthy", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iniBool(c.value), c.result) << c.value;
    }
}

TEST(ReadIniFile, ReadsAFileAndNothingThatIsNotOneWithinTheLimit) {
    const test::TempTree tree;
    const std::string conf = tree.write("tidepool.conf", "[crab]\nanimate=false\n");
    EXPECT_EQ(readIniFile(conf).value("crab", "animate"), "false");

    const std::string atLimit =
        tree.write("at-limit.conf", "[a]\nk=v\n" + std::string(INI_FILE_MAX_BYTES - 8, ';'));
    EXPECT_EQ(readIniFile(atLimit).value("a", "k"), "v");
    const std::string overLimit =
        tree.write("over-limit.conf", "[a]\nk=v\n" + std::string(INI_FILE_MAX_BYTES - 7, ';'));
    EXPECT_EQ(readIniFile(overLimit).value("a", "k"), std::nullopt);

    EXPECT_EQ(readIniFile(tree.path("missing.conf")).value("a", "k"), std::nullopt);
    EXPECT_EQ(readIniFile(tree.makeFolder("folder.conf")).value("a", "k"), std::nullopt);
    const std::string fifo = tree.path("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readIniFile(fifo).value("a", "k"), std::nullopt);
}

} // namespace
} // namespace tidepool
