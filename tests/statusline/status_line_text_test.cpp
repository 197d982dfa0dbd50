// The printed status line: labels, truncated whole percents, the separator and the estimate mark.
#include "statusline/status_line_text.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Truncation is told apart from rounding by 0.429 and 0.0799, which rounding would turn into 43
// and 8. Figures above 1 or below 0 print unclamped, and an absent one takes its label and the
// separator with it.
TEST(StatusLineText, ShowsThePresentFiguresInOrder) {
    const struct {
        std::optional<double> fraction5h;
        std::optional<double> fraction7d;
        const char* line;
    } cases[] = {
        {0.42, 0.075, "5h 42% \u00B7 7d 7%"}, {0.429, 0.0799, "5h 42% \u00B7 7d 7%"},
        {1.5, 0.0, "5h 150% \u00B7 7d 0%"},   {-0.05, 1.0, "5h -5% \u00B7 7d 100%"},
        {0.42, std::nullopt, "5h 42%"},       {std::nullopt, 0.075, "7d 7%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusLineText(c.fraction5h, c.fraction7d), c.line);
    }
}

TEST(EstimateLineText, MarksTheLocalEstimate) {
    // 12.99 percent prints as 12, not 13.
    EXPECT_EQ(estimateLineText(0.1299, 0.03), "5h 12% \u00B7 7d 3% (est.)");
    EXPECT_EQ(estimateLineText(0.0, 2.0), "5h 0% \u00B7 7d 200% (est.)");
}

} // namespace
} // namespace tidepool
