// The usage bar drawn offscreen: how much of it the fill covers, and its ease-out.
#include "panel/gradient_color.h"
#include "panel/usage_bar.h"
#include "pixel_probe.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

constexpr int barWidth = 262;

// Columns along the bar's middle line that show the fill colour.
int filledColumns(const QImage& image, const QColor& fill) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        count += test::closeTo(image.pixelColor(x, UsageBar::BAR_HEIGHT / 2), fill, 8);
    }
    return count;
}

QImage drawBar(UsageBar& bar) {
    bar.resize(barWidth, UsageBar::BAR_HEIGHT);
    return test::renderWidget(bar);
}

TEST(UsageBar, FillIsTheCappedFractionOfTheMeasuredWidth) {
    const struct {
        double fraction;
        int columns;
    } cases[] = {{0.0, 0}, {-0.2, 0}, {0.25, 66}, {0.5, 131}, {1.0, 262}, {1.3, 262}};
    for (const auto& c : cases) {
        const QColor fill = gradientColor(c.fraction);
        UsageBar bar(c.fraction, fill);
        const QImage image = drawBar(bar);
        EXPECT_NEAR(filledColumns(image, fill), c.columns, 1) << c.fraction;
        // Nothing of the fill colour beyond the fill's end.
        for (int x = c.columns + 2; x < barWidth; ++x) {
            ASSERT_FALSE(test::closeTo(image.pixelColor(x, 2), fill, 30)) << c.fraction << " " << x;
        }
    }
}

TEST(UsageBar, FillWidthFollowsTheWidthItIsGiven) {
    UsageBar bar(0.5, gradientColor(0.5));
    bar.resize(100, UsageBar::BAR_HEIGHT);
    EXPECT_NEAR(filledColumns(test::renderWidget(bar), gradientColor(0.5)), 50, 1);
}

TEST(UsageBar, NewFractionEasesInsteadOfJumping) {
    UsageBar bar(0.2, gradientColor(0.2));
    drawBar(bar);
    bar.show();
    bar.setFill(0.9, gradientColor(0.9));
    // The ease has not advanced yet: the old fill, in the old colour.
    EXPECT_NEAR(filledColumns(drawBar(bar), gradientColor(0.2)), 52, 1);
    bar.finishAnimations();
    EXPECT_NEAR(filledColumns(drawBar(bar), gradientColor(0.9)), 236, 1);
}

TEST(UsageBar, OffScreenTakesTheNewFractionAtOnce) {
    UsageBar bar(0.2, gradientColor(0.2));
    bar.setFill(0.9, gradientColor(0.9));
    EXPECT_NEAR(filledColumns(drawBar(bar), gradientColor(0.9)), 236, 1);
}

} // namespace
} // namespace tidepool
