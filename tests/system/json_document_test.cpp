// JSON validation by simdjson with the own grammar for large numbers, and the UTF-8 check.
#include "support/json_text.h"
#include "system/json_document.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tidepool {
namespace {
using test::isJsonText;

// simdjson refuses numbers it cannot hold, with one error code or another by release and by
// number; the verdict must be the grammar's either way.
TEST(IsValidJson, AcceptsNumbersOfAnyMagnitude) {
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
        EXPECT_EQ(isJsonText(c.text), c.valid) << c.text;
    }
}

// Checks `text` cut into the parts that `cuts` (ascending offsets) mark off; atEnd() is asked
// after every part that ends in an ASCII byte, as a reader does at each line feed.
void expectPartsCheckAsTheWhole(const std::string& text, const std::vector<size_t>& cuts) {
    Utf8Check check;
    size_t from = 0;
    bool open = true;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t to = i < cuts.size() ? cuts[i] : text.size();
        open = check.add(text.data() + from, to - from) && open;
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
    for (const auto& text : texts) {
        for (size_t a = 0; a <= text.size(); ++a) {
            for (size_t b = a; b <= text.size(); ++b) {
                expectPartsCheckAsTheWhole(text, {a, b});
            }
        }
    }
    Utf8Check unfinished;
    EXPECT_TRUE(unfinished.add("\xF0\x9F", 2));
    EXPECT_TRUE(unfinished.add("\xA6", 1));
    EXPECT_FALSE(unfinished.atEnd());
}

TEST(Utf8Check, AgreesWithAWholeCheckOnRandomTextAndCuts) {
    const std::string pieces[] = {
        "a",    "\n",   " ",    "\xC3\xA9",     "\xE6\x97\xA5", "\xF0\x9F\xA6\x80", "\x80", "\xBF",
        "\xC3", "\xE6", "\xF0", "\xED\xA0\x80", "\xC0\x80",     "\xF5\x80\x80\x80", "\xFF"};
    std::mt19937 random(99);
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

} // namespace
} // namespace tidepool
