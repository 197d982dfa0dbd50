// The arc gauge drawn offscreen: the arc's colour and extent, its texts and its spring.
#include "panel/arc_gauge.h"
#include "panel/gradient_color.h"
#include "panel/panel_style.h"
#include "pixel_probe.h"

#include <QPainter>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace tidepool {
namespace {

// A point on the middle of the ring, `degrees` clockwise from twelve o'clock.
QColor ringPixel(const QImage& image, const ArcGauge& gauge, double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    const double radius = ArcGauge::RING_DIAMETER / 2.0;
    const QPointF centre = gauge.ringCentre();
    const QPoint p(static_cast<int>(std::floor(centre.x() + radius * std::sin(radians))),
                   static_cast<int>(std::floor(centre.y() - radius * std::cos(radians))));
    return image.pixelColor(p);
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return static_cast<int>(std::lround(t * a + b * (1.0 - a))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

// The angle at which the arc's colour stops when walking clockwise from twelve o'clock, or
// nothing when it goes all the way round.
std::optional<double> arcEnd(const QImage& image, const ArcGauge& gauge, const QColor& arc) {
    for (double degrees = 0.0; degrees < 360.0; degrees += 0.5) {
        if (!test::closeTo(ringPixel(image, gauge, degrees), arc, 6)) {
            return degrees;
        }
    }
    return std::nullopt;
}

struct GaugeImage {
    std::unique_ptr<ArcGauge> gauge;
    QImage image;
};

GaugeImage drawGauge(double value, int64_t tokens = 1234, int64_t messages = 7) {
    auto gauge = std::make_unique<ArcGauge>(value, QStringLiteral("5時間"), tokens, messages);
    gauge->resize(gauge->sizeHint());
    QImage image = test::renderWidget(*gauge);
    return {std::move(gauge), std::move(image)};
}

// The round cap reaches half the stroke width past the arc's end along the ring.
const double capDegrees =
    (ArcGauge::RING_STROKE / 2.0) / (ArcGauge::RING_DIAMETER / 2.0) * 180.0 / std::numbers::pi;

TEST(ArcGauge, ArcCoversTheFractionClockwiseFromTwelveInTheRampColour) {
    for (double value : {0.25, 0.4567, 0.75, 0.999}) {
        const GaugeImage drawn = drawGauge(value);
        const QColor arc = gradientColor(value);
        const std::optional<double> end = arcEnd(drawn.image, *drawn.gauge, arc);
        if (value > 0.98) {
            // Almost closed: the two round caps meet over the last sliver.
            EXPECT_FALSE(end.has_value()) << value;
        } else {
            ASSERT_TRUE(end.has_value()) << value;
            EXPECT_NEAR(*end, value * 360.0 + capDegrees, 1.5) << value;
            // Past the end lies the track, not the arc.
            const QColor beyond = ringPixel(drawn.image, *drawn.gauge, *end + 10.0);
            EXPECT_FALSE(test::closeTo(beyond, arc, 20)) << value;
            // Just before twelve o'clock only the starting cap shows.
            EXPECT_TRUE(test::closeTo(ringPixel(drawn.image, *drawn.gauge, 358.0), arc, 6));
            EXPECT_FALSE(test::closeTo(ringPixel(drawn.image, *drawn.gauge, 350.0), arc, 20));
        }
        test::keepShot(drawn.image, QStringLiteral("gauge-%1").arg(value));
    }
}

TEST(ArcGauge, FullRedRingFromTheWholeBudgetOn) {
    for (double value : {1.0, 1.5}) {
        const GaugeImage drawn = drawGauge(value);
        const QColor red(173, 78, 78);
        for (double degrees = 0.0; degrees < 360.0; degrees += 5.0) {
            EXPECT_TRUE(test::closeTo(ringPixel(drawn.image, *drawn.gauge, degrees), red, 2))
                << value << " at " << degrees;
        }
        test::keepShot(drawn.image, QStringLiteral("gauge-%1").arg(value));
    }
}

TEST(ArcGauge, NoArcForNothingOrLessOnlyTheTrack) {
    for (double value : {0.0, -0.2}) {
        const GaugeImage drawn = drawGauge(value);
        const QPalette palette = drawn.gauge->palette();
        const QColor track =
            over(withOpacity(secondaryLabelColor(palette), 0.15), palette.color(QPalette::Window));
        const QColor green = gradientColor(0.0);
        for (double degrees = 0.0; degrees < 360.0; degrees += 5.0) {
            const QColor pixel = ringPixel(drawn.image, *drawn.gauge, degrees);
            EXPECT_TRUE(test::closeTo(pixel, track, 3)) << value << " at " << degrees;
            EXPECT_FALSE(test::closeTo(pixel, green, 20));
        }
    }
}

// The pixels inside the ring that are not background: the percentage and the label.
QImage centreMask(const GaugeImage& drawn, const ArcGauge& gauge) {
    const QPointF centre = gauge.ringCentre();
    const QColor background = gauge.palette().color(QPalette::Window);
    QImage mask(drawn.image.size(), QImage::Format_Mono);
    mask.fill(0);
    const double inner = ArcGauge::RING_DIAMETER / 2.0 - ArcGauge::RING_STROKE;
    for (int y = 0; y < drawn.image.height(); ++y) {
        for (int x = 0; x < drawn.image.width(); ++x) {
            if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > inner) {
                continue;
            }
            if (!test::closeTo(drawn.image.pixelColor(x, y), background, 60)) {
                mask.setPixel(x, y, 1);
            }
        }
    }
    return mask;
}

QImage centreMask(const GaugeImage& drawn) {
    return centreMask(drawn, *drawn.gauge);
}

int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixelIndex(x, y) != b.pixelIndex(x, y);
        }
    }
    return count;
}

// The arc stops at a full ring and shows nothing below zero; the text must not follow it there.
// (How a value becomes its whole percent is wholePercent's rule, tested with it.)
TEST(ArcGauge, PercentageIsNotCappedLikeTheArcNorRounded) {
    // Each value must draw the same text as its twin and another text than its rival.
    const struct {
        double value;
        double sameText;
        double otherText;
    } cases[] = {
        {1.5, 1.505, 1.0},    // 150%, not capped at 100%
        {-0.2, -0.205, 0.0},  // -20%, not 0%
        {0.4567, 0.45, 0.46}, // 45%, not rounded to 46%
    };
    for (const auto& c : cases) {
        const QImage shown = centreMask(drawGauge(c.value));
        EXPECT_LE(differingPixels(shown, centreMask(drawGauge(c.sameText))), 4) << c.value;
        EXPECT_GT(differingPixels(shown, centreMask(drawGauge(c.otherText))), 15) << c.value;
    }
    test::keepShot(drawGauge(-0.2).image, QStringLiteral("gauge-negative"));
}

TEST(ArcGauge, DrawsTheTokenTotalButNeverTheMessageCount) {
    const QImage fewMessages = drawGauge(0.3, 1234, 0).image;
    const QImage manyMessages = drawGauge(0.3, 1234, 987654).image;
    EXPECT_EQ(fewMessages, manyMessages);
    const QImage otherTokens = drawGauge(0.3, 45000000, 0).image;
    EXPECT_NE(fewMessages, otherTokens);
}

TEST(ArcGauge, NewValueMovesTheArcWithItsSpringInsteadOfJumping) {
    ArcGauge gauge(0.25, QStringLiteral("7日間"), 10, 1);
    gauge.resize(gauge.sizeHint());
    gauge.show();
    gauge.setGauge(0.75, QStringLiteral("7日間"), 10, 1);
    // No time has passed on the animation clock: the arc still ends at a quarter, in the
    // quarter's colour, while the text already reads the new number's colour.
    const QImage moving = test::renderWidget(gauge);
    const std::optional<double> before = arcEnd(moving, gauge, gradientColor(0.25));
    ASSERT_TRUE(before.has_value());
    EXPECT_NEAR(*before, 90.0 + capDegrees, 1.5);

    gauge.finishAnimations();
    const QImage settled = test::renderWidget(gauge);
    const std::optional<double> after = arcEnd(settled, gauge, gradientColor(0.75));
    ASSERT_TRUE(after.has_value());
    EXPECT_NEAR(*after, 270.0 + capDegrees, 1.5);
}

TEST(ArcGauge, OffScreenTakesNewValuesAtOnce) {
    ArcGauge gauge(0.25, QStringLiteral("7日間"), 10, 1);
    gauge.resize(gauge.sizeHint());
    gauge.setGauge(0.75, QStringLiteral("7日間"), 10, 1);
    const QImage image = test::renderWidget(gauge);
    const std::optional<double> end = arcEnd(image, gauge, gradientColor(0.75));
    ASSERT_TRUE(end.has_value());
    EXPECT_NEAR(*end, 270.0 + capDegrees, 1.5);
}

TEST(ArcGauge, PercentageRollsWithinItsLineFromTheOldNumberToTheNew) {
    ArcGauge gauge(0.45, QStringLiteral("7日間"), 10, 1);
    gauge.resize(gauge.sizeHint());
    gauge.show();
    const QImage old = centreMask({nullptr, test::renderWidget(gauge)}, gauge);
    gauge.setGauge(0.47, QStringLiteral("7日間"), 10, 1);
    auto* roll = gauge.findChild<QVariantAnimation*>("percentRoll");
    ASSERT_NE(roll, nullptr);
    ASSERT_EQ(roll->state(), QAbstractAnimation::Running);
    EXPECT_LE(differingPixels(centreMask({nullptr, test::renderWidget(gauge)}, gauge), old), 4);

    roll->setCurrentTime(roll->duration() / 2);
    const QImage midRollImage = test::renderWidget(gauge);
    test::keepShot(midRollImage, "gauge-mid-roll");
    const QImage midRoll = centreMask({nullptr, midRollImage}, gauge);
    gauge.finishAnimations();
    const QImage settledImage = test::renderWidget(gauge);
    const QImage settled = centreMask({nullptr, settledImage}, gauge);
    EXPECT_GT(differingPixels(midRoll, old), 15);
    EXPECT_GT(differingPixels(midRoll, settled), 15);
    EXPECT_GT(differingPixels(settled, old), 15);
    // The rolling digits stay inside the percentage's line: the label below is untouched.
    const QPoint centre = gauge.ringCentre().toPoint();
    const QRect labelBand(centre.x() - 30, centre.y() + 8, 60, 14);
    EXPECT_EQ(midRollImage.copy(labelBand), settledImage.copy(labelBand));
}

} // namespace
} // namespace tidepool
