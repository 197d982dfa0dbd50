// Random version-four UUIDs.
#include "system/uuid.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace tidepool {
namespace {

// Draws a thousand random UUIDs and checks each one's length, version and variant digits; the set
// drops duplicates, so a full count at the end means no repeats.
TEST(RandomUuid, FreshVersionFourIdentifiers) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = randomUuid();
        const std::string text = id.toString();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
} // namespace tidepool
