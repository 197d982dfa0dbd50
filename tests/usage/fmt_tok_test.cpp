// fmtTok at its range boundaries and at the rounding points of the millions form.
#include "usage/fmt_tok.h"

#include "support/temp_tree.h"
#include "system/child_process.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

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

// A locale with a decimal comma: an installed one, else de_DE compiled from the locale sources
// into `folder` (glibc's localedef, from Debian's locales package) and found through LOCPATH.
bool selectDecimalCommaLocale(const std::string& folder) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr) {
        return true;
    }
    ChildProcess localedef("/usr/bin/localedef",
                           {"-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"});
    if (!localedef.launch()) {
        return false;
    }
    localedef.waitUntilExit();
    setenv("LOCPATH", folder.c_str(), 1);
    const bool selected = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return selected;
}

TEST(FmtTok, IgnoresTheLocale) {
    test::TempTree tree;
    ASSERT_TRUE(selectDecimalCommaLocale(tree.root()))
        << "no locale with a decimal comma: needs de_DE.UTF-8, or /usr/bin/localedef and the "
           "locale sources of Debian's locales package";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(fmtTok(1250000), "1.2M");
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
} // namespace tidepool
