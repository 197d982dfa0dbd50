// JSON validation (simdjson plus the own grammar for large numbers) and the writer.
#include "system/json_document.h"
#include "system/json_grammar.h"
#include "system/json_writer.h"

#include <charconv>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace tidepool {
namespace {

bool valid(const std::string& text) {
    simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    return isValidJson(parser, padded.data(), padded.size());
}

TEST(IsValidJson, AcceptsNumbersOfAnyMagnitude) {
    EXPECT_TRUE(valid(R"({"a":99999999999999999999999,"b":[1e400,-1e400,-99999999999999999999]})"));
    EXPECT_TRUE(valid(R"({"a":18446744073709551616})"));
    EXPECT_FALSE(valid(R"({"a":99999999999999999999999,"b":nul})"));
    EXPECT_FALSE(valid(R"({"a":99999999999999999999999,"b":"\ud800"})"));
    EXPECT_FALSE(valid(R"({"a":99999999999999999999999,)"));
    EXPECT_FALSE(valid(R"({"a":01})"));
    EXPECT_FALSE(valid(R"({"a":1.})"));
    EXPECT_FALSE(valid(R"({"a":-})"));
}

// Wherever simdjson reaches a verdict without a number error, the own grammar agrees with it.
TEST(JsonGrammar, AgreesWithSimdjson) {
    const std::string seeds[] = {
        R"({"a":[1,2.5,-3e2,{"b":null,"c":true,"d":false}],"e":"x\"\\\/\b\f\n\r\t\u00e9\ud83e\udd80"})",
        R"([[],{},"",0,-0,0.0e+0,1E-5])",
        R"(  {"k" : { "n" : [ 1 , 2 ] } }  )",
    };
    const std::string alphabet = "{}[]\",:\\ \t\r\n0123456789.eE+-untrfalsd\x01";
    std::mt19937 random(99);
    simdjson::dom::parser parser;
    int compared = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text = seeds[random() % std::size(seeds)];
        for (int e = 0; e < 1 + static_cast<int>(random() % 3) && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            const char c = alphabet[random() % alphabet.size()];
            if (random() % 2 == 0) {
                text[at] = c;
            } else {
                text.insert(text.begin() + static_cast<ptrdiff_t>(at), c);
            }
        }
        simdjson::padded_string padded(text);
        const auto error = parser.parse(padded).error();
        if (error == simdjson::NUMBER_ERROR) {
            continue;
        }
        ++compared;
        ASSERT_EQ(isJsonText(text), error == simdjson::SUCCESS) << text;
    }
    EXPECT_GT(compared, 20000);
}

TEST(JsonGrammar, DepthLimitMatchesSimdjson) {
    const auto nested = [](size_t depth) {
        return std::string(depth, '[') + "1e400" + std::string(depth, ']');
    };
    EXPECT_TRUE(isJsonText(nested(JSON_MAX_DEPTH)));
    EXPECT_FALSE(isJsonText(nested(JSON_MAX_DEPTH + 1)));
    EXPECT_FALSE(isJsonText(std::string(100000, '[')));
    simdjson::dom::parser parser;
    const auto plain = [](size_t depth) {
        return simdjson::padded_string(std::string(depth, '[') + "1" + std::string(depth, ']'));
    };
    EXPECT_EQ(parser.parse(plain(JSON_MAX_DEPTH)).error(), simdjson::SUCCESS);
    EXPECT_EQ(parser.parse(plain(JSON_MAX_DEPTH + 1)).error(), simdjson::DEPTH_ERROR);
}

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
    EXPECT_EQ(json.text(),
              R"({"s": "a\"b\\c\n\u0001é", "n": -5, "b": true, "list": [1, {}, null], "r": [1]})");
}

TEST(JsonWriter, DoublesReadBackExactly) {
    const double cases[] = {0.12,   0.5,         1.0,       0.0,
                            -0.0,   1.5e-06,     0.1 + 0.2, 1e300,
                            5e-324, 123456789.0, 2.0 / 3.0, std::numeric_limits<double>::max()};
    for (const double d : cases) {
        JsonWriter json;
        json.value(d);
        const std::string& text = json.text();
        EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, d) << text;
    }
    JsonWriter json;
    json.beginArray()
        .value(std::numeric_limits<double>::infinity())
        .value(std::numeric_limits<double>::quiet_NaN())
        .endArray();
    EXPECT_EQ(json.text(), "[null, null]");
}

} // namespace
} // namespace tidepool
