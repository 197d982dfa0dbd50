// The gauge's percentage text and its rolling digits.
#include "panel/gauge_text.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// The rule of the number itself is wholePercent's (percent_text_test); here, that the gauge's
// text is that number with its sign and "%".
TEST(GaugePercentText, IsTheWholePercentThenPercentSign) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.29, "29%"},
        {12.345, "1234%"},
        {-0.2, "-20%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gaugePercentText(c.value).toStdString(), c.text) << c.value;
    }
}

// The characters visible (opacity above zero) at their resting place.
QString restingText(const std::vector<RollingGlyph>& glyphs, const QString& from,
                    const QString& to) {
    QString text;
    for (const RollingGlyph& glyph : glyphs) {
        if (glyph.opacity > 0.0 && glyph.rise == 0.0) {
            text += (glyph.ofTarget ? to : from)[glyph.index];
        }
    }
    return text;
}

TEST(RollingGlyphs, StartsOnTheOldTextAndEndsOnTheNew) {
    const QString from = "9%";
    const QString to = "10%";
    // Pairs from the right: "%" with "%", "9" with "0", nothing with "1".
    const auto start = rollingGlyphs(from, to, 0.0);
    const auto end = rollingGlyphs(from, to, 1.0);
    QString startText;
    for (const RollingGlyph& glyph : start) {
        if (glyph.opacity > 0.0) {
            startText.prepend((glyph.ofTarget ? to : from)[glyph.index]);
        }
    }
    EXPECT_EQ(startText.toStdString(), "9%");
    EXPECT_EQ(restingText(end, from, to).size(), 3);
    for (const RollingGlyph& glyph : end) {
        EXPECT_TRUE(glyph.ofTarget);
        EXPECT_EQ(glyph.rise, 0.0);
        EXPECT_EQ(glyph.opacity, 1.0);
    }
}

TEST(RollingGlyphs, UnchangedCharactersStayWhileChangedOnesRollUp) {
    const QString from = "45%";
    const QString to = "47%";
    const auto middle = rollingGlyphs(from, to, 0.5);
    int moving = 0;
    for (const RollingGlyph& glyph : middle) {
        const QChar c = (glyph.ofTarget ? to : from)[glyph.index];
        if (c == '4' || c == '%') {
            EXPECT_EQ(glyph.rise, 0.0) << c.toLatin1();
            EXPECT_EQ(glyph.opacity, 1.0);
            continue;
        }
        ++moving;
        if (glyph.ofTarget) {
            EXPECT_LT(glyph.rise, 0.0); // still coming up from below
        } else {
            EXPECT_GT(glyph.rise, 0.0); // leaving upward
        }
        EXPECT_GT(glyph.opacity, 0.0);
        EXPECT_LT(glyph.opacity, 1.0);
    }
    EXPECT_EQ(moving, 2);
}

TEST(RollingGlyphs, SameTextDoesNotMove) {
    for (double progress : {0.0, 0.3, 1.0}) {
        for (const RollingGlyph& glyph : rollingGlyphs("28%", "28%", progress)) {
            EXPECT_TRUE(glyph.ofTarget);
            EXPECT_EQ(glyph.rise, 0.0);
        }
    }
}

} // namespace
} // namespace tidepool
