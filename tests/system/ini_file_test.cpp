// Reading INI text by the rules of Qt's INI format: lines, groups, comments, values and lists.
#include "system/ini_file.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tidepool {
namespace {

// A single value: one item, with the list flag off. The flag takes part in comparisons, so this
// differs from a list of one item.
IniValue text(std::string value) {
    return {{std::move(value)}, false};
}

// A value that was split at commas, with the list flag on.
IniValue list(std::vector<std::string> items) {
    return {std::move(items), true};
}

// Keys before any group belong to "General". A group that comes again adds to the first, blanks
// around its name are dropped, and a missing bracket still opens it.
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
                                  "[machines]\n"
                                  "again=yes\n"
                                  "[broken\n"
                                  "after=in broken\n");
    EXPECT_EQ(file.value("General", "top"), text("1"));
    EXPECT_EQ(file.value("machines", "folders"), list({"/a", "~/b"}));
    EXPECT_EQ(file.value("machines", "again"), text("yes"));
    // The later of the two lines wins.
    EXPECT_EQ(file.value("estimate", "calibrate"), text("true"));
    EXPECT_EQ(file.value("broken", "after"), text("in broken"));
    EXPECT_EQ(file.value("General", "a comment"), std::nullopt);
    EXPECT_EQ(file.value("General", "# another"), std::nullopt);
    // A line with nothing before its "=" is dropped, not kept under an empty key.
    EXPECT_EQ(file.value("estimate", ""), std::nullopt);
    // Group names are matched by case; only "General" is taken in any case.
    EXPECT_EQ(file.value("Machines", "folders"), std::nullopt);
}

// How Qt's INI reader parts a file into lines and groups, where a plain line-by-line reader
// would not: each case's key k in group g.
TEST(ParseIni, LinesAsQtReadsThem) {
    // No value means that the key did not end up in group g. In the second case the mark no longer
    // starts the file, so its line opens no group and k goes to the top. An escaped ";" starts no
    // comment, but the unknown escape is dropped with its character, so "v\;w" gives "vw".
    const struct {
        const char* name;
        const char* text;
        std::optional<IniValue> value;
    } cases[] = {
        {"a byte order mark before the first group", "\xEF\xBB\xBF[g]\nk=v\n", text("v")},
        {"a byte order mark later is text", "\n\xEF\xBB\xBF[g]\nk=v\n", std::nullopt},
        {"old Mac line ends", "[g]\rk=v\r", text("v")},
        {"a comment after the value", "[g]\nk=v ; was w\n", text("v")},
        {"a comment after the group", "[g] ; the group\nk=v\n", text("v")},
        {"text after the group's bracket", "[g]x\nk=v\n", text("v")},
        {"a ';' inside quotes", "[g]\nk=\"v;w\"\n", text("v;w")},
        {"an escaped ';'", "[g]\nk=v\\;w\n", text("vw")},
        {"a '#' inside a value", "[g]\nk=v # w\n", text("v # w")},
        {"a '#' comment holding a quote", "[g]\n# a \"quote\nk=v\n", text("v")},
        {"a backslash joins lines", "[g]\nk=v,\\\nw\n", list({"v", "w"})},
        {"a backslash joins CR LF lines", "[g]\r\nk=v\\\r\nw\r\n", text("vw")},
        {"a quote runs over the line end", "[g]\nk=\"v\nw\"\nj=x\n", text("v\nw")},
        {"an open quote takes the rest of the file", "[g]\nk=\"v\nj=x\n", text("v\nj=x\n")},
        {"blanks and tabs around the key", "[g]\n\t k \t= v\n", text("v")},
        {"an '=' in the value", "[g]\nk==v\n", text("=v")},
        {"[General] in any case is the top", "k=v\n[general]\nk=w\n[g]\nk=u\n", text("u")},
        {"a group given twice", "[g]\nk=v\n[h]\nk=x\n[g]\nj=w\n", text("v")},
        {"a key given twice keeps the last", "[g]\nk=v\nk=w\n", text("w")},
        {"a key line without '='", "[g]\nk\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseIni(c.text).value("g", "k"), c.value) << c.name;
    }
    // "[general]" and the lines before any group are one group, so the later w replaces v.
    EXPECT_EQ(parseIni("k=v\n[general]\nk=w\n").value("General", "k"), text("w"));
}

// Blanks around a value go, but quoted ones stay, and so does an escaped tab at the end. Commas
// split only outside quotes, and an empty item keeps its place, so ",," gives three. Numeric
// escapes take all the digits that follow: "\x0038" is 0x38, "8", and "\1010" is octal 520,
// U+0208, written as the two bytes C8 88. A lone surrogate becomes U+FFFD, and "\x" without digits
// gives nothing.
TEST(IniValue, TextsListsQuotesAndEscapes) {
    const struct {
        const char* written;
        IniValue value;
    } cases[] = {
        {"", text("")},
        {"  v  ", text("v")},
        {"v w", text("v w")},
        {"/a", text("/a")},
        {" /a ,~/b,  , /c/d ", list({"/a", "~/b", "", "/c/d"})},
        {"v,", list({"v", ""})},
        {",,", list({"", "", ""})},
        {"\"/with, comma\", /plain", list({"/with, comma", "/plain"})},
        {"\" keeps blanks \"", text(" keeps blanks ")},
        {"\"80,100\"", text("80,100")},
        {" \"v\" ", text("v")},
        {"\"v\" w", text("vw")},
        {"a\"b,c\"d", text("ab,cd")},
        {"v \"\" ", text("v ")},
        {"\"/a \\\"quoted\\\" name\"", text("/a \"quoted\" name")},
        {"/a\\\"b", text("/a\"b")},
        {"\"a\\\\b\"", text("a\\b")},
        {"a\\tb\\n", text("a\tb\n")},
        {"v\\ ", text("v")},
        {"v \\t", text("v \t")},
        {"\\q80", text("80")},
        {"\\x38\\x30", text("80")},
        {"\\x0038", text("8")},
        {"\\xe9t\\xE9", text("\xC3\xA9t\xC3\xA9")},
        {"\\x20AC", text("\xE2\x82\xAC")},
        {"\\xD800", text("\xEF\xBF\xBD")},
        {"\\101\\1010", text("A\xC8\x88")},
        {"\\x", text("")},
        {"\\xg", text("g")},
        {"v \\", text("v ")},
        {"\xC3\xA9t\xC3\xA9", text("\xC3\xA9t\xC3\xA9")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iniValue(c.written), c.value) << c.written;
    }
}

// Blanks around the word are ignored, vertical tab and form feed included. A list never gives a
// bool, not even a list of the one item "false", and an unknown word gives no result rather than
// false.
TEST(IniBool, WordsInAnyCase) {
    const struct {
        IniValue value;
        std::optional<bool> result;
    } cases[] = {
        {text("true"), true},
        {text("YES"), true},
        {text(" On "), true},
        {text("1"), true},
        {text("False"), false},
        {text("no"), false},
        {text("OFF"), false},
        {text("0"), false},
        {text("\vfalse\f"), false},
        {text(""), std::nullopt},
        {text("2"), std::nullopt},
        {text("truthy"), std::nullopt},
        {list({"false"}), std::nullopt},
        {list({"true", "false"}), std::nullopt},
    };
    for (const auto& c : cases) {
        // front() needs at least one item in each case; the empty text has one, an empty string.
        EXPECT_EQ(iniBool(c.value), c.result) << c.value.items.front();
    }
}

TEST(ReadIniFile, ReadsAFileAndNothingThatIsNotOneWithinTheLimit) {
    const test::TempTree tree;
    const std::string conf = tree.write("tidepool.conf", "[crab]\nanimate=false\n");
    EXPECT_EQ(readIniFile(conf).value("crab", "animate"), text("false"));

    // The two lines take 8 bytes, so this file has exactly INI_FILE_MAX_BYTES. The filler is one
    // long comment, which leaves k as it is.
    const std::string atLimit =
        tree.write("at-limit.conf", "[a]\nk=v\n" + std::string(INI_FILE_MAX_BYTES - 8, ';'));
    EXPECT_EQ(readIniFile(atLimit).value("a", "k"), text("v"));
    // One byte more than the limit. The key stands in the first 8 bytes and is still not found:
    // the file is refused whole, not cut at the limit.
    const std::string overLimit =
        tree.write("over-limit.conf", "[a]\nk=v\n" + std::string(INI_FILE_MAX_BYTES - 7, ';'));
    EXPECT_EQ(readIniFile(overLimit).value("a", "k"), std::nullopt);

    // What cannot be read gives a file without values, so callers look keys up in the same way and
    // fall back on their defaults.
    EXPECT_EQ(readIniFile(tree.path("missing.conf")).value("a", "k"), std::nullopt);
    EXPECT_EQ(readIniFile(tree.makeFolder("folder.conf")).value("a", "k"), std::nullopt);
    // A pipe that nobody writes to: the read must refuse it without waiting for a writer.
    const std::string fifo = tree.path("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readIniFile(fifo).value("a", "k"), std::nullopt);
}

} // namespace
} // namespace tidepool
