// Joining a directory and a relative path.
#include "system/path.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

TEST(AppendPath, JoinsWithOneSlash) {
    EXPECT_EQ(appendPath("/Users/me", ".claude"), "/Users/me/.claude");
    EXPECT_EQ(appendPath("/Users/me/", "shoalkit/reefcount.py"), "/Users/me/shoalkit/reefcount.py");
    EXPECT_EQ(appendPath("/", ".claude"), "/.claude");
    EXPECT_EQ(appendPath("/a b", "/c"), "/a b/c");
}

} // namespace
} // namespace tidepool
