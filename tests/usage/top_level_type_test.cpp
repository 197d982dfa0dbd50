// The type guess must never turn away a line that a full parse would count, however the
// line arrives.
#include "usage/top_level_type.h"

#include "system/json_document.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <simdjson.h>
#include <string>

namespace tidepool {
namespace {

// What a full parse says: the line is a valid object whose first "type" is "assistant".
// Lines simdjson rejects for number range are left out: they are not what this test is about.
std::optional<bool> fullParseSaysAssistant(simdjson::dom::parser& parser, const std::string& line) {
    simdjson::dom::element root;
    const auto error = parser.parse(line).get(root);
    // A number outside simdjson's range makes the parse fail even where the line is sound JSON, so
    // that failure proves nothing about the guess. The empty optional tells the caller to skip the
    // line, where false would count it as a line that must not be counted.
    if (mayBeNumberBeyondSimdjson(error)) {
        return std::nullopt;
    }
    // The error is tested first because `root` holds a usable element only after a successful
    // parse. An array such as [{"type":"assistant"}] ends here as false.
    if (error || !root.is_object()) {
        return false;
    }
    std::string_view type;
    return !root["type"].get(type) && type == "assistant";
}

// Uses the guesser in its default mode, without stopAtNestedValues(), so a nested value is walked
// through and the search for a top-level "type" goes on behind it.
TypeGuess walkedGuess(std::string_view line) {
    TopLevelTypeGuesser guesser;
    guesser.feed(line);
    return guesser.atLineEnd();
}

// `whole` is the guess for a whole line in hand, `walked` the guesser's, which passes over
// nested values before "type".
TEST(GuessTopLevelType, Examples) {
    // `maybe` is the cautious answer and only `notAssistant` is a firm claim. With
    // {"message":{"type":"assistant"},"type":"user"} the whole-line guess stops at the nested
    // object and says maybe, while the walk gets past it, finds "user" and rejects. A bracket
    // inside a string, as in "[{", is no nested value, so there both reject.
    const struct {
        const char* line;
        TypeGuess whole;
        TypeGuess walked;
    } cases[] = {
        {R"({"type":"assistant"})", TypeGuess::maybe, TypeGuess::maybe},
        {R"(  { "a" : [1, {"type":"user"}], "type" : "assistant" } )", TypeGuess::maybe,
         TypeGuess::maybe},
        {R"({"type":"user","x":1})", TypeGuess::notAssistant, TypeGuess::notAssistant},
        {R"({"type":"user","message":{"type":"assistant"}})", TypeGuess::notAssistant,
         TypeGuess::notAssistant},
        {R"({"message":{"type":"assistant"},"type":"user"})", TypeGuess::maybe,
         TypeGuess::notAssistant},
        {R"({"n":1,"s":"x","a":[],"type":"user"})", TypeGuess::maybe, TypeGuess::notAssistant},
        {R"({"n":1,"s":"[{","type":"user"})", TypeGuess::notAssistant, TypeGuess::notAssistant},
        {R"({"x":"\"type\":\"assistant\"","type":"user"})", TypeGuess::notAssistant,
         TypeGuess::notAssistant},
        {R"({"t\u0079pe":"user"})", TypeGuess::maybe, TypeGuess::maybe},
        {R"({"type":"\u0075ser"})", TypeGuess::maybe, TypeGuess::maybe},
        {R"({"type":null})", TypeGuess::notAssistant, TypeGuess::notAssistant},
        {R"({"type":{"a":1}})", TypeGuess::notAssistant, TypeGuess::notAssistant},
        {R"({"x":1})", TypeGuess::notAssistant, TypeGuess::notAssistant},
        {R"([{"type":"assistant"}])", TypeGuess::notAssistant, TypeGuess::notAssistant},
        {R"({"type":"assistant)", TypeGuess::notAssistant, TypeGuess::notAssistant},
        {"", TypeGuess::notAssistant, TypeGuess::notAssistant},
        {"\r", TypeGuess::notAssistant, TypeGuess::notAssistant},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(guessTopLevelType(c.line), c.whole) << c.line;
        EXPECT_EQ(walkedGuess(c.line), c.walked) << c.line;
    }
}

// Feeding a line in parts must decide as feeding it whole, and a decision made on a prefix must
// be the line's; in both modes of the guesser.
void expectPartsDecideAsTheWholeLine(const std::string& line) {
    for (const bool stopAtNested : {false, true}) {
        // Each check needs a guesser that has seen no bytes, and the mode has to be set before the
        // first feed.
        const auto fresh = [stopAtNested] {
            TopLevelTypeGuesser guesser;
            if (stopAtNested) {
                guesser.stopAtNestedValues();
            }
            return guesser;
        };
        // The expected answer comes from the one-call form of the same mode: guessTopLevelType
        // stops at nested values, walkedGuess does not.
        const TypeGuess whole = stopAtNested ? guessTopLevelType(line) : walkedGuess(line);
        TopLevelTypeGuesser bytewise = fresh();
        for (size_t i = 0; i < line.size(); ++i) {
            bytewise.feed(std::string_view(line).substr(i, 1));
            // decided() is asked after every byte, so a decision that comes too early, or changes
            // later, fails at the exact byte where it shows.
            if (bytewise.decided()) {
                ASSERT_EQ(*bytewise.decided(), whole)
                    << line << " decided after " << i + 1 << ", stopping: " << stopAtNested;
            }
        }
        ASSERT_EQ(bytewise.atLineEnd(), whole) << line << ", stopping: " << stopAtNested;
        // Both ends are included, so a line of n bytes is cut in n + 1 ways: "{}" is split at 0, 1
        // and 2. The first and last cuts feed an empty part, which must change nothing.
        for (size_t cut = 0; cut <= line.size(); ++cut) {
            TopLevelTypeGuesser guesser = fresh();
            guesser.feed(std::string_view(line).substr(0, cut));
            if (guesser.decided()) {
                ASSERT_EQ(*guesser.decided(), whole)
                    << line << " cut at " << cut << ", stopping: " << stopAtNested;
            }
            // The rest is fed even when the first part was already decisive; bytes after a
            // decision must leave the answer as it is.
            guesser.feed(std::string_view(line).substr(cut));
            ASSERT_EQ(guesser.atLineEnd(), whole)
                << line << " cut at " << cut << ", stopping: " << stopAtNested;
        }
    }
}

TEST(TopLevelTypeGuesser, DecidesOnAPrefixOnlyWhatNoEndingCanChange) {
    // An empty optional means that some ending could still change the answer. {"type":"us is open
    // until its closing quote, and {"n":12345 is open because more digits or a comma may follow,
    // but a stray x after the space rules out valid JSON. `prefix` is a std::string so that the
    // row with a zero byte keeps that byte.
    const struct {
        std::string prefix;
        std::optional<TypeGuess> decided;
    } cases[] = {
        {"", std::nullopt},
        {"  \t", std::nullopt},
        {std::string(1, '\0'), TypeGuess::notAssistant},
        {"[", TypeGuess::notAssistant},
        {"{", std::nullopt},
        {"{}", TypeGuess::notAssistant},
        {R"({"type")", std::nullopt},
        {R"({"type":"us)", std::nullopt},
        {R"({"type":"user")", TypeGuess::notAssistant},
        {R"({"type":"assistant")", TypeGuess::maybe},
        {R"({"type":"assistant)", std::nullopt},
        {R"({"type":"assistantX")", TypeGuess::notAssistant},
        {R"({"type":"\u0075)", std::nullopt},
        {R"({"type":"\u0075")", TypeGuess::maybe},
        {R"({"type":7)", TypeGuess::notAssistant},
        {R"({"typ\)", std::nullopt},
        {R"({"typ\u0065")", TypeGuess::maybe},
        {R"({"types":"user","type")", std::nullopt},
        {R"({"message":{"type":"user","content":"a\"}\\"},"ty)", std::nullopt},
        {R"({"message":{"type":"user"}})", TypeGuess::notAssistant},
        {R"({"n":12345)", std::nullopt},
        {R"({"n":12345 x)", TypeGuess::notAssistant},
        {R"({"n":12345,"type":"user")", TypeGuess::notAssistant},
        {R"({"s":"x" "type")", TypeGuess::notAssistant},
    };
    for (const auto& c : cases) {
        TopLevelTypeGuesser look;
        look.feed(c.prefix);
        // atLineEnd() is not called here, as it would settle prefixes that must still be open.
        EXPECT_EQ(look.decided(), c.decided) << c.prefix;
        expectPartsDecideAsTheWholeLine(c.prefix);
    }
}

// The check runs one way only: a line the parse counts must get `maybe`, while a `maybe` for any
// other line costs nothing and is not a failure.
TEST(GuessTopLevelType, NeverRejectsWhatAFullParseCounts) {
    const std::string seeds[] = {
        R"({"parentUuid":null,"type":"assistant","message":{"model":"m","usage":{"input_tokens":1}},"timestamp":"2026-01-01T00:00:00Z"})",
        R"({"a":{"b":[1,2,{"type":"user"}]},"s":"q\"\\","type":"assistant"})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","content":"x\ny"}]}})",
        R"({"k":"v","type":"\u0061ssistant","n":-1.5e3,"t":true,"f":false,"z":null})",
    };
    const std::string alphabet = R"({}[]",:\ atsiny0123456789.eE+-u)";
    // The fixed seed gives the same edits on every run, so a failing line can be reproduced.
    std::mt19937 random(12345);
    simdjson::dom::parser parser;
    int checked = 0;
    int counted = 0;
    for (int round = 0; round < 40000; ++round) {
        std::string line = seeds[random() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(random() % 3);
        // An empty line must end the loop, because the remainder by its size below would divide by
        // zero.
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const size_t at = random() % line.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                line[at] = c;
                break;
            case 1:
                line.insert(line.begin() + static_cast<ptrdiff_t>(at), c);
                break;
            default:
                line.erase(at, 1);
            }
        }
        // Trying every cut costs roughly the square of the line's length, so only one round in
        // eight, 5000 of the 40000, pays for it.
        if (round % 8 == 0) {
            expectPartsDecideAsTheWholeLine(line);
        }
        const auto assistant = fullParseSaysAssistant(parser, line);
        if (!assistant) {
            continue;
        }
        ++checked;
        if (*assistant) {
            ++counted;
            ASSERT_EQ(guessTopLevelType(line), TypeGuess::maybe) << line;
            ASSERT_EQ(walkedGuess(line), TypeGuess::maybe) << line;
        }
    }
    // The mutations must have produced enough lines that count for the check to mean something.
    EXPECT_GT(counted, 1000);
    // Some parsed lines must also have been judged not to count, or the edits never broke or
    // changed a "type".
    EXPECT_GT(checked, counted);
}

} // namespace
} // namespace tidepool
