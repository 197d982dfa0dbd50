// The bar module: the tooltip's lines and waybar's object, read back as JSON.
#include "support/env_setting.h"
#include "usage/bar_module.h"

#include <chrono>
#include <gtest/gtest.h>
#include <simdjson.h>

namespace tidepool {
namespace {

using namespace std::chrono;

// Builds usage snapshots with fixed token counts and a fixed update time, then checks the text and
// JSON made from them. The tooltip is compared literally first; the JSON test then parses waybar's
// object and uses barTooltipText as the reference for its tooltip member. Tests set TZ to UTC
// before formatting, because the snapshot's 09:05:03 is a UTC time and is shown in the local zone.
UsageData snapshot(double fraction5h, double fraction7d, bool isAPISource) {
    UsageData data;
    data.fraction5h = fraction5h;
    data.fraction7d = fraction7d;
    data.isAPISource = isAPISource;
    data.w5h.tokens = 5280000;
    data.w7d.tokens = 110000000;
    data.updatedAt = sys_days{year{2026} / 1 / 2} + hours(9) + minutes(5) + seconds(3);
    return data;
}

TEST(BarModule, TooltipHoldsTitleUpdateAndTokensOnTheirOwnLines) {
    const test::EnvSetting zone("TZ", "UTC0");
    EXPECT_EQ(barTooltipText(snapshot(0.12, 0.5, false)),
              "12%\u00B750%\n09:05:03  \u00B7  local\n5h 5.3M tokens\n7d 110.0M tokens");
    UsageData empty = snapshot(0.0, 0.0, true);
    empty.w5h.tokens = 0;
    empty.w7d.tokens = 999;
    EXPECT_EQ(barTooltipText(empty),
              "0%\u00B70%\n09:05:03  \u00B7  API\n5h 0 tokens\n7d 999 tokens");
}

TEST(BarModule, WaybarObjectHasTheFourMembersWithTheirTypes) {
    const test::EnvSetting zone("TZ", "UTC0");
    // The larger fraction decides both class and percentage, even when both are negative: -0.2
    // beats -0.5 and gives -20. 0.57 and 0.29 times 100 fall just under 57 and 29 in binary
    // floating point, so cutting off the decimals would show 56 and 28.
    const struct {
        double fraction5h;
        double fraction7d;
        const char* text;
        const char* cssClass;
        int64_t percentage;
    } cases[] = {
        {0.12, 0.29, "12%\u00B729%", "relaxed", 29},
        {0.57, 0.1, "57%\u00B710%", "busy", 57},
        {0.5, 0.8, "50%\u00B780%", "exhausted", 80},
        {1.5, 0.2, "150%\u00B720%", "exhausted", 150},
        {-0.2, -0.5, "-20%\u00B7-50%", "relaxed", -20},
    };
    for (const auto& c : cases) {
        const std::string json = waybarJson(snapshot(c.fraction5h, c.fraction7d, true));
        simdjson::dom::parser parser;
        simdjson::dom::object object;
        // get() returns an error code that is false on success. The views read below point into
        // the parser's memory, so the parser must outlive them.
        ASSERT_FALSE(parser.parse(simdjson::padded_string(json)).get_object().get(object)) << json;
        ASSERT_EQ(object.size(), 4u) << json;
        std::string_view text, tooltip, cssClass;
        int64_t percentage = 0;
        ASSERT_FALSE(object["text"].get_string().get(text)) << json;
        ASSERT_FALSE(object["tooltip"].get_string().get(tooltip)) << json;
        ASSERT_FALSE(object["class"].get_string().get(cssClass)) << json;
        // get_int64 rejects a number written with a decimal point, so this also pins the member's
        // type.
        ASSERT_FALSE(object["percentage"].get_int64().get(percentage)) << json;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(tooltip, barTooltipText(snapshot(c.fraction5h, c.fraction7d, true)));
        EXPECT_EQ(cssClass, c.cssClass);
        EXPECT_EQ(percentage, c.percentage);
    }
}

} // namespace
} // namespace tidepool
