// The short model names: known identifiers matched whole and case-sensitively, others unnamed.
#include "usage/model_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tidepool {
namespace {

TEST(ShortName, MatchesTheWholeIdentifierOnly) {
    const struct {
        const char* modelId;
        std::optional<std::string> expected;
    } cases[] = {
        {"claude-opus-4-6", "opus-4-6"},          {"claude-sonnet-4-5-20250929", "sonnet-4-5"},
        {"claude-opus-4-1-20250805", "opus-4-1"}, {"claude-sonnet-4-5", std::nullopt},
        {"Claude-opus-4-6", std::nullopt},        {"claude-opus-4-6 ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortName(c.modelId), c.expected) << c.modelId;
    }
    EXPECT_EQ(shortNames().size(), 6u);
}

} // namespace
} // namespace tidepool
