// Whole percents (truncated, saturating) and the status title built from them.
#include "usage/percent_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tidepool {
namespace {

TEST(WholePercent, TruncatesTowardZeroInDoublePrecision) {
    const struct {
        double fraction;
        int64_t percent;
    } cases[] = {
        {0.0, 0},   {0.129, 12},  {0.29, 28}, {0.57, 56},  {0.999, 99},
        {1.0, 100}, {2.345, 234}, {1.5, 150}, {-0.2, -20}, {-0.005, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholePercent(c.fraction), c.percent) << c.fraction;
    }
}

TEST(WholePercent, SaturatesWhereTheProductCannotBeHeld) {
    constexpr auto high = std::numeric_limits<int64_t>::max();
    constexpr auto low = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(wholePercent(1e300), high);
    EXPECT_EQ(wholePercent(std::numeric_limits<double>::infinity()), high);
    EXPECT_EQ(wholePercent(-1e300), low);
    EXPECT_EQ(wholePercent(-std::numeric_limits<double>::infinity()), low);
    EXPECT_EQ(wholePercent(std::nan("")), 0);
    // Just inside the range the product still converts exactly.
    EXPECT_EQ(wholePercent(9.2e16), 9200000000000000000);
}

TEST(MenuTitleText, JoinsWithPercentAndMiddleDot) {
    EXPECT_EQ(menuTitleText(0.1234, 0.5), "12%\u00B750%");
    EXPECT_EQ(menuTitleText(1.5, 0.0), "150%\u00B70%");
    EXPECT_EQ(menuTitleText(0.0, 0.0), "0%\u00B70%");
    EXPECT_EQ(menuTitleText(-0.2, 0.29), "-20%\u00B728%");
}

} // namespace
} // namespace tidepool
