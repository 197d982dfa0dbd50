// JsonSpans: where keys and values end in valid JSON that hides brackets and quotes in strings.
#include "system/json_spans.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tidepool {
namespace {

// The key and value texts of the members of the object that opens at `open`.
std::vector<std::pair<std::string, std::string>> memberTexts(const std::string& text,
                                                             size_t open = 0) {
    // Offsets count from the start of the text even when the object opens later, and each end lies
    // one past the last character.
    std::vector<std::pair<std::string, std::string>> found;
    for (const JsonMember& m : JsonSpans(text).members(open)) {
        found.emplace_back(text.substr(m.keyBegin, m.keyEnd - m.keyBegin),
                           text.substr(m.valueBegin, m.valueEnd - m.valueBegin));
    }
    return found;
}

TEST(JsonSpans, MembersSpanExactlyTheirKeysAndValues) {
    using Members = std::vector<std::pair<std::string, std::string>>;
    // Keys keep their quotes and escapes, blanks around a value stay outside its span, and a
    // repeated key gives a member each time, in text order. Brackets inside strings must not
    // count: "}],{[" is one value.
    const struct {
        std::string text;
        Members members;
    } cases[] = {
        {"{}", {}},
        {"{ \n\t}", {}},
        {R"({"a":1})", {{R"("a")", "1"}}},
        {"{ \"a\" :\t-1.5e3 ,\r\n \"b\" : true }", {{R"("a")", "-1.5e3"}, {R"("b")", "true"}}},
        {R"({"s":"}],{[","n":null})", {{R"("s")", R"("}],{[")"}, {R"("n")", "null"}}},
        {R"({"q\"k":"\\","e":"a\"b\\\"c"})",
         {{R"("q\"k")", R"("\\")"}, {R"("e")", R"("a\"b\\\"c")"}}},
        {R"({"o":{"x":[1,{"y":"]"}],"z":{}},"last":[]})",
         {{R"("o")", R"({"x":[1,{"y":"]"}],"z":{}})"}, {R"("last")", "[]"}}},
        {R"({"a":1,"a":2})", {{R"("a")", "1"}, {R"("a")", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(memberTexts(c.text), c.members);
    }
}

TEST(JsonSpans, NestedObjectsAreWalkedFromWhereTheyOpen) {
    const std::string text = R"(  {"outer": {"k": "v", "n": [1, 2]}, "after": 0})";
    const JsonSpans spans(text);
    // Two blanks come first, so the object opens at offset 2.
    EXPECT_EQ(spans.skipBlanks(0), 2u);
    const auto outer = spans.members(2);
    ASSERT_EQ(outer.size(), 2u);
    // The value of outer opens at offset 12, and walking from there must find the inner members
    // alone.
    EXPECT_EQ(memberTexts(text, outer[0].valueBegin),
              (std::vector<std::pair<std::string, std::string>>{{R"("k")", R"("v")"},
                                                                {R"("n")", "[1, 2]"}}));
    // skipValue() and members() must agree on the end: the inner object is 23 characters long, so
    // both give 35.
    EXPECT_EQ(spans.skipValue(outer[0].valueBegin), outer[0].valueEnd);
    EXPECT_EQ(text.substr(outer[1].valueBegin, outer[1].valueEnd - outer[1].valueBegin), "0");
}

} // namespace
} // namespace tidepool
