// The usage colour ramp against its known points.
#include "panel/gradient_color.h"
#include "pixel_probe.h"

#include <gtest/gtest.h>

#include <limits>

namespace tidepool {
namespace {

struct RampPoint {
    double fraction;
    QColor rgb;
};

TEST(GradientColor, MatchesTheRampPointsWithinOneStep) {
    const RampPoint points[] = {
        {0.0, {80, 173, 78}},
        {-0.5, {80, 173, 78}},
        {0.25, {127, 173, 78}},
        {0.5, {173, 172, 78}},
        {0.75, {173, 125, 78}},
        {1.0, {173, 78, 78}},
        {1.5, {173, 78, 78}},
        {40.0, {173, 78, 78}},
        {std::numeric_limits<double>::quiet_NaN(), {80, 173, 78}},
    };
    for (const RampPoint& point : points) {
        const QColor color = gradientColor(point.fraction);
        EXPECT_TRUE(test::closeTo(color, point.rgb, 1))
            << point.fraction << " gave " << color.red() << "," << color.green() << ","
            << color.blue();
        EXPECT_EQ(color.alpha(), 255);
    }
}

TEST(GradientColor, HueFollowsTheFractionLinearly) {
    // 0.33 x (1 - 0.4567) of a turn.
    EXPECT_NEAR(gradientColor(0.4567).hueF(), 0.179289, 1e-3);
    EXPECT_NEAR(gradientColor(0.0).hueF(), 0.33, 1e-3);
    // Just above zero the ramp starts from its green end without a jump.
    EXPECT_NEAR(gradientColor(1e-9).hueF(), 0.33, 1e-3);
    EXPECT_NEAR(gradientColor(0.999).hueF(), 0.00033, 1e-3);
}

} // namespace
} // namespace tidepool
