// The JSON writer: nested values, quoted text and doubles that read back exactly.
#include "support/json_text.h"
#include "system/json_document.h"
#include "system/json_writer.h"

#include <charconv>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace tidepool {
namespace {
using test::isJsonText;

// Walks one chain of calls through the writer's states: in an object a key goes before its value,
// in an array values follow directly, and raw() takes text that is already JSON.
TEST(JsonWriter, WritesNestedValues) {
    JsonWriter json;
    json.beginObject()
        .key("s")
        .value("a\"b\\c\n\x01é")
        .key("n")
        .value(int64_t{-5})
        .key("b")
        .value(true)
        .key("list")
        .beginArray()
        .value(int64_t{1})
        .beginObject()
        .endObject()
        .null()
        .endArray()
        .key("r")
        .raw("[1]")
        .endObject();
    // The commas and colons come from the writer alone, and an empty object is closed without
    // blanks.
    EXPECT_EQ(json.text(),
              R"({"s": "a\"b\\c\n\u0001é", "n": -5, "b": true, "list": [1, {}, null], "r": [1]})");
}

TEST(JsonQuoted, ReplacesEachMaximalIllFormedSubpartByOneReplacementCharacter) {
    // One r stands for one replaced piece. In 61 F1 80 80 E1 80 C2 62 the runs F1 80 80, E1 80 and
    // C2 are each a cut character, so three r come between a and b.
    const std::string r = "\uFFFD";
    // bytes is a std::string and not a C string, so the row with a zero byte, built with its
    // length, is not cut off at that byte.
    const struct {
        std::string bytes;
        std::string quoted;
    } cases[] = {
        {"caf\xE9", "\"caf" + r + "\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"\xE9t\xE9", "\"" + r + "t" + r + "\""},
        {"\x80", "\"" + r + "\""},
        {"\xFF\xFE", "\"" + r + r + "\""},
        {"\xF5\x80", "\"" + r + r + "\""},
        // Cut characters: the start stands for one.
        {"\xE2\x82", "\"" + r + "\""},
        {"\xE2\x82x", "\"" + r + "x\""},
        {"\xF0\x9F\x98", "\"" + r + "\""},
        {"\xF0\x9F\x98\"", "\"" + r + "\\\"\""},
        // Overlong forms, surrogates and code points beyond U+10FFFF: every byte.
        {"\xC0\xAF", "\"" + r + r + "\""},
        {"\xE0\x80\xAF", "\"" + r + r + r + "\""},
        {"\xED\xA0\x80", "\"" + r + r + r + "\""},
        {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},
        // The example of the Unicode standard, section 3.9.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "\"a" + r + r + r + "b" + r + "c" + r + r + "d\""},
        // Well-formed at the edges of the ranges.
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\""},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80",
         "\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonQuoted(c.bytes), c.quoted) << c.bytes;
    }
}

TEST(JsonQuoted, AnyBytesGiveValidJsonAndValidTextStaysAsItIs) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 12);
    // E9 opens a three-byte character, yet no piece starts with a continuation byte, so a text
    // from these pieces is ill-formed exactly when it has an E9.
    const std::string pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "a", "\xE9"};
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        // A length of 0 occurs too and must give a pair of quotes, which is valid JSON.
        for (int i = length(random); i > 0; --i) {
            if (round % 2 == 0) {
                bytes.push_back(static_cast<char>(byte(random)));
            } else {
                bytes += pieces[piece(random)];
            }
        }
        const std::string quoted = jsonQuoted(bytes);
        ASSERT_TRUE(isValidUtf8(quoted.data(), quoted.size())) << bytes;
        ASSERT_TRUE(isJsonText(quoted)) << bytes;
        simdjson::dom::parser parser;
        std::string_view back;
        ASSERT_FALSE(parser.parse(simdjson::padded_string(quoted)).get_string().get(back));
        // Valid input must come back byte for byte; otherwise the loss has to show as at least one
        // U+FFFD.
        if (isValidUtf8(bytes.data(), bytes.size())) {
            ASSERT_EQ(back, bytes);
        } else {
            ASSERT_NE(back.find("\uFFFD"), std::string_view::npos) << bytes;
        }
    }
}

TEST(JsonWriter, DoublesReadBackExactly) {
    const double cases[] = {0.12,   0.5,         1.0,       0.0,
                            -0.0,   1.5e-06,     0.1 + 0.2, 1e300,
                            5e-324, 123456789.0, 2.0 / 3.0, std::numeric_limits<double>::max()};
    for (const double d : cases) {
        JsonWriter json;
        json.value(d);
        const std::string& text = json.text();
        // 1e300 may have no point and 0.5 no exponent, so either mark will do, but bare digits
        // would read as an integer.
        EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        // Equality has no tolerance: 0.1 + 0.2 has to be written with enough digits to differ from
        // 0.3.
        EXPECT_EQ(back, d) << text;
    }
    // Neither value has a JSON form; null holds its place in the array.
    JsonWriter json;
    json.beginArray()
        .value(std::numeric_limits<double>::infinity())
        .value(std::numeric_limits<double>::quiet_NaN())
        .endArray();
    EXPECT_EQ(json.text(), "[null, null]");
}

} // namespace
} // namespace tidepool
