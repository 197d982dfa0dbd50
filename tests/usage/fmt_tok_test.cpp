// fmtTok at its range boundaries and at the rounding points of the millions form.
#include "usage/fmt_tok.h"

#include <clocale>
#include <gtest/gtest.h>

namespace tidepool {
namespace {

TEST(FmtTok, RangesAndRounding) {
    const struct {
        int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {-5, "-5"},
        {-1000000, "-1000000"},
        {1000, "1K"},
        {1999, "1K"},
        {45678, "45K"},
        {999999, "999K"},
        {1000000, "1.0M"},
        {1049999, "1.0M"},
        {1250000, "1.2M"},
        {1350000, "1.4M"},
        {999999999, "1000.0M"},
        {INT64_MAX, "9223372036854.8M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmtTok(c.n), c.text) << c.n;
    }
}

TEST(FmtTok, IgnoresTheLocale) {
    // A decimal comma in the C locale must not leak into the text.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(fmtTok(1250000), "1.2M");
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
} // namespace tidepool
