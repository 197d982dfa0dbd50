// JSON validation (simdjson plus the own grammar for large numbers) and the writer.
#include "system/json_document.h"
#include "system/json_grammar.h"
#include "system/json_writer.h"

#include <charconv>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tidepool {
namespace {

// Checks JSON text, UTF-8 cut into parts and the writer's output against independent judges:
// simdjson, the own grammar and a UTF-8 check of the whole text. The helper here copies its text
// into padded memory, which simdjson needs because it reads beyond the end, and asks for the
// combined verdict. The writer tests close the circle by sending quoted text back through that
// helper and through simdjson. Random tests use fixed seeds, so a failing text comes up again on
// the next run.
bool valid(const std::string& text) {
    simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    return isValidJson(parser, padded.data(), padded.size());
}

// simdjson refuses numbers it cannot hold, with one error code or another by release and by
// number; the verdict must be the grammar's either way.
TEST(IsValidJson, AcceptsNumbersOfAnyMagnitude) {
    // 18446744073709551616 is 2^64 and -9223372036854775809 is one below the smallest int64_t, so
    // both just miss the integer types. The rows that put a fault after a huge number make sure
    // that a number error alone does not count as valid.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {R"({"a":99999999999999999999999})", true},
        {R"({"a":-99999999999999999999999})", true},
        {R"({"a":18446744073709551616})", true},
        {R"({"a":-9223372036854775809})", true},
        {R"({"b":[1e400,-1e400,-99999999999999999999999]})", true},
        {R"([1,{"c":{"d":12345678901234567890123456789012345678901234567890}}])", true},
        {"99999999999999999999999", true},
        {R"({"a":99999999999999999999999,"b":nul})", false},
        {R"({"a":99999999999999999999999,"b":"\ud800"})", false},
        {R"({"a":99999999999999999999999,)", false},
        {R"({"a":99999999999999999999999x})", false},
        {R"({"a":099999999999999999999999})", false},
        {R"({"a":01})", false},
        {R"({"a":1.})", false},
        {R"({"a":-})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid(c.text), c.valid) << c.text;
    }
}

// Checks `text` cut into the parts that `cuts` (ascending offsets) mark off; atEnd() is asked
// after every part that ends in an ASCII byte, as a reader does at each line feed.
void expectPartsCheckAsTheWhole(const std::string& text, const std::vector<size_t>& cuts) {
    Utf8Check check;
    size_t from = 0;
    bool open = true;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        // n cuts give n + 1 parts, the last one running to the end of the text; two equal cuts
        // give an empty part, which must change nothing.
        const size_t to = i < cuts.size() ? cuts[i] : text.size();
        open = check.add(text.data() + from, to - from) && open;
        // An ASCII byte is a whole character, so nothing may be pending after it, and the check so
        // far must match that of the prefix. The test for to > 0 covers a cut at 0, where no byte
        // precedes.
        if (to > 0 && static_cast<unsigned char>(text[to - 1]) < 0x80) {
            const bool prefix = isValidUtf8(text.data(), to);
            ASSERT_EQ(check.atEnd(), prefix) << "cut at " << to;
            open = prefix;
        }
        if (!open) {
            // Once a prefix is invalid, no ending makes the text valid.
            ASSERT_FALSE(isValidUtf8(text.data(), text.size()));
            return;
        }
        from = to;
    }
    ASSERT_EQ(check.atEnd(), isValidUtf8(text.data(), text.size()));
}

TEST(Utf8Check, CharactersCutAtEveryByte) {
    const std::string texts[] = {
        "a\xC3\xA9z",           // é
        "\xE6\x97\xA5\n",       // 日
        "\xF0\x9F\xA6\x80",     // 🦀
        "\xC3",                 // unfinished at the end
        "\xE6\x97",             // unfinished at the end
        "\xE6\x97\n",           // cut short by a line feed
        "\xC3\xA9\xA9",         // one continuation byte too many
        "\x80\x80\x80\x80\x80", // continuation bytes alone
        "\xF0\x9F\xA6\x80\x80", // four continuation bytes after a lead
        "\xC0\xAF",             // overlong
        "\xED\xA0\x80",         // a surrogate
        "\xF4\x90\x80\x80",     // beyond U+10FFFF
        "\xFF",
    };
    // Equal offsets are included, so a text of n bytes is cut in (n + 1)(n + 2) / 2 ways: 3 for
    // one byte, 15 for four.
    for (const auto& text : texts) {
        for (size_t a = 0; a <= text.size(); ++a) {
            for (size_t b = a; b <= text.size(); ++b) {
                expectPartsCheckAsTheWhole(text, {a, b});
            }
        }
    }
    // F0 announces four bytes and three arrive, so both parts are acceptable and just the end is
    // wrong.
    Utf8Check unfinished;
    EXPECT_TRUE(unfinished.add("\xF0\x9F", 2));
    EXPECT_TRUE(unfinished.add("\xA6", 1));
    EXPECT_FALSE(unfinished.atEnd());
}

TEST(Utf8Check, AgreesWithAWholeCheckOnRandomTextAndCuts) {
    // The first six entries must stay the well-formed ones, because about three draws in four
    // choose from these alone.
    const std::string pieces[] = {
        "a",    "\n",   " ",    "\xC3\xA9",     "\xE6\x97\xA5", "\xF0\x9F\xA6\x80", "\x80", "\xBF",
        "\xC3", "\xE6", "\xF0", "\xED\xA0\x80", "\xC0\x80",     "\xF5\x80\x80\x80", "\xFF"};
    std::mt19937 random(99);
    // Inside this test the counter hides the function valid().
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t count = random() % 12;
        for (size_t i = 0; i < count; ++i) {
            // Mostly valid characters, so that many texts are valid as a whole.
            text += pieces[random() % (random() % 4 == 0 ? std::size(pieces) : 6)];
        }
        std::vector<size_t> cuts;
        for (size_t at = 0; at < text.size(); ++at) {
            if (random() % 3 == 0) {
                cuts.push_back(at);
            }
        }
        expectPartsCheckAsTheWhole(text, cuts);
        valid += isValidUtf8(text.data(), text.size()) ? 1 : 0;
    }
    // Both verdicts must have been reached often for the comparison to mean something.
    EXPECT_GT(valid, 2000);
    EXPECT_LT(valid, 18000);
}

// Wherever simdjson reaches a verdict without a number error, the own grammar agrees with it.
TEST(JsonGrammar, AgreesWithSimdjson) {
    // Together the seeds hold nesting, empty containers, number forms, literals, string escapes
    // and a surrogate pair, so that small edits land near many rules.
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
        // At least one edit and at most three: the bound is drawn anew before each pass. Edits
        // never shorten the text, so random() % text.size() has no zero divisor.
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
        // After a number error simdjson's answer may say nothing about the grammar, so such a
        // round is left out of the count.
        if (mayBeNumberBeyondSimdjson(error)) {
            continue;
        }
        ++compared;
        ASSERT_EQ(isJsonText(text), error == simdjson::SUCCESS) << text;
    }
    EXPECT_GT(compared, 20000);
}

TEST(JsonGrammar, DepthLimitMatchesSimdjson) {
    // An oversized number makes this the grammar's own case: it has to judge where simdjson gives
    // up on a number, so it must stop at the same depth.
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

// Callers never write commas or colons: the writer places them by what came before, as the list
// with an empty object and a null shows.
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

// A maximal subpart is the longest start of a well-formed character found at that place. E2 82
// could still become one, so it gives one replacement; E0 cannot be followed by 80, so E0 80 AF
// gives three.
TEST(JsonQuoted, ReplacesEachMaximalIllFormedSubpartByOneReplacementCharacter) {
    const std::string r = "\uFFFD";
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
    // The distribution draws int because the standard does not allow char types for it.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 12);
    const std::string pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "a", "\xE9"};
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int i = length(random); i > 0; --i) {
            // Even rounds take arbitrary bytes, which are seldom valid when long; odd rounds take
            // whole characters and a lone E9, so longer valid texts occur too.
            if (round % 2 == 0) {
                bytes.push_back(static_cast<char>(byte(random)));
            } else {
                bytes += pieces[piece(random)];
            }
        }
        const std::string quoted = jsonQuoted(bytes);
        ASSERT_TRUE(isValidUtf8(quoted.data(), quoted.size())) << bytes;
        ASSERT_TRUE(valid(quoted)) << bytes;
        simdjson::dom::parser parser;
        std::string_view back;
        // get() yields an error code and success is zero, hence ASSERT_FALSE. The view points into
        // the parser's own string buffer, so the parser must outlive it, while the padded copy may
        // go.
        ASSERT_FALSE(parser.parse(simdjson::padded_string(quoted)).get_string().get(back));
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
        // A point or an exponent marks the number as a double: 1.0 must not come out as 1.
        EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, d) << text;
    }
    // JSON has no infinity or NaN, so each becomes null and the array keeps its length.
    JsonWriter json;
    json.beginArray()
        .value(std::numeric_limits<double>::infinity())
        .value(std::numeric_limits<double>::quiet_NaN())
        .endArray();
    EXPECT_EQ(json.text(), "[null, null]");
}

} // namespace
} // namespace tidepool
