// Whole percents (truncated, saturating) and the status title built from them.
#include "usage/percent_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tidepool {
namespace {

// Tables of doubles with their expected whole percents drive wholePercent, and menuTitleText is
// then checked on pairs of such fractions. The expected values come from the shortest decimal text
// of the double with its point moved two places, not from a binary product: 0.29 * 100 is
// 28.999999999999996 in double arithmetic and would truncate to 28, while the decimal shift gives
// 29.
TEST(WholePercent, ShiftsTheShortestDecimalFormAndTruncatesTowardZero) {
    const struct {
        double fraction;
        int64_t percent;
    } cases[] = {
        // Products that fall just short of the whole percent in binary.
        {0.29, 29},
        {0.57, 57},
        {0.58, 58},
        {1.13, 113},
        {0.0, 0},
        {-0.0, 0},
        {0.129, 12},
        {0.999, 99},
        {0.99999999999999989, 99},
        {1.0, 100},
        {2.345, 234},
        {1.5, 150},
        {-0.05, -5},
        {-0.2, -20},
        {-0.29, -29},
        {-0.005, 0},
        {0.01, 1},
        {0.0099999, 0},
        {1e-7, 0},
        {5e-324, 0},
        {-5e-324, 0},
        {1e16, 1000000000000000000},
        {9.2e16, 9200000000000000000},
        {-9.2e16, -9200000000000000000},
        {12345.678, 1234567},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholePercent(c.fraction), c.percent) << c.fraction;
    }
}

TEST(WholePercent, SaturatesWhereTheResultCannotBeHeld) {
    constexpr auto high = std::numeric_limits<int64_t>::max();
    constexpr auto low = std::numeric_limits<int64_t>::min();
    // Doubles near 9.2e16 lie 16 apart. 92233720368547758.08 is stored as 92233720368547760, whose
    // hundredfold exceeds 9223372036854775807, so it saturates. 92233720368547750.0 is stored as
    // 92233720368547744, but its shortest form stands for ...740, hence 9223372036854774000 and
    // not 9223372036854774400.
    const struct {
        double fraction;
        int64_t percent;
    } cases[] = {
        {1e22, high},
        {1e300, high},
        {std::numeric_limits<double>::max(), high},
        {std::numeric_limits<double>::infinity(), high},
        {-1e22, low},
        {-std::numeric_limits<double>::max(), low},
        {-std::numeric_limits<double>::infinity(), low},
        // Near 2^63 / 100: the shortest forms 9.223372036854776e16 (beyond the range) and
        // 9.223372036854774e16 (inside it).
        {92233720368547758.08, high},
        {92233720368547750.0, 9223372036854774000},
        {-92233720368547758.08, low},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholePercent(c.fraction), c.percent) << c.fraction;
    }
    // NaN lies on neither side of the range, so it gives 0 whatever its sign bit.
    EXPECT_EQ(wholePercent(std::nan("")), 0);
    EXPECT_EQ(wholePercent(-std::nan("")), 0);
}

TEST(MenuTitleText, JoinsWithPercentAndMiddleDot) {
    EXPECT_EQ(menuTitleText(0.1234, 0.5), "12%\u00B750%");
    EXPECT_EQ(menuTitleText(1.5, 0.0), "150%\u00B70%");
    EXPECT_EQ(menuTitleText(0.0, 0.0), "0%\u00B70%");
    EXPECT_EQ(menuTitleText(-0.2, 0.29), "-20%\u00B729%");
    EXPECT_EQ(menuTitleText(0.57, 0.999), "57%\u00B799%");
}

} // namespace
} // namespace tidepool
