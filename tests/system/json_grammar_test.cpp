// The own JSON grammar against simdjson, and its depth limit.
#include "system/json_document.h"
#include "system/json_grammar.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace tidepool {
namespace {
// Wherever simdjson reaches a verdict without a number error, the own grammar agrees with it.
TEST(JsonGrammar, AgreesWithSimdjson) {
    const std::string seeds[] = {
        R"({"a":[1,2.5,-3e2,{"b":null,"c":true,"d":false}],"e":"x\"\\\/\b\f\n\r\t\u00e9\ud83e\udd80"})",
        R"([[],{},"",0,-0,0.0e+0,1E-5])",
        R"(  {"k" : { "n" : [ 1 , 2 ] } }  )",
    };
    // Besides the structural characters this has the letters of true, false and null and a raw
    // control character, which JSON forbids inside strings.
    const std::string alphabet = "{}[]\",:\\ \t\r\n0123456789.eE+-untrfalsd\x01";
    std::mt19937 random(99);
    simdjson::dom::parser parser;
    int compared = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text = seeds[random() % std::size(seeds)];
        // The bound is drawn again before each pass: the first edit surely happens, a second when
        // that draw is not 0, a third only when the next is 2, and a fourth cannot.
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
        if (mayBeNumberBeyondSimdjson(error)) {
            continue;
        }
        ++compared;
        ASSERT_EQ(isJsonText(text), error == simdjson::SUCCESS) << text;
    }
    // Skipped rounds prove nothing, so more than two thirds of the 30000 must have been compared.
    EXPECT_GT(compared, 20000);
}

TEST(JsonGrammar, DepthLimitMatchesSimdjson) {
    // The brackets alone count as depth; the number inside them, too large for a double, adds no
    // level.
    const auto nested = [](size_t depth) {
        return std::string(depth, '[') + "1e400" + std::string(depth, ']');
    };
    EXPECT_TRUE(isJsonText(nested(JSON_MAX_DEPTH)));
    EXPECT_FALSE(isJsonText(nested(JSON_MAX_DEPTH + 1)));
    EXPECT_FALSE(isJsonText(std::string(100000, '[')));
    simdjson::dom::parser parser;
    // simdjson gets a plain 1, since 1e400 would end in a number error instead of the verdict on
    // depth.
    const auto plain = [](size_t depth) {
        return simdjson::padded_string(std::string(depth, '[') + "1" + std::string(depth, ']'));
    };
    EXPECT_EQ(parser.parse(plain(JSON_MAX_DEPTH)).error(), simdjson::SUCCESS);
    EXPECT_EQ(parser.parse(plain(JSON_MAX_DEPTH + 1)).error(), simdjson::DEPTH_ERROR);
}

} // namespace
} // namespace tidepool
