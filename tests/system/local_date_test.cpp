// Local date-times with microseconds read in the current time zone.
#include "support/env_setting.h"
#include "system/local_date.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Reads one text under different TZ settings and compares the microseconds since the epoch, then
// tries near misses of the accepted form.
TEST(ParseLocalMicros, ReadsInTheCurrentZone) {
    const char* text = "2025-06-01T11:30:12.345678";
    {
        test::EnvSetting zone("TZ", "UTC0");
        EXPECT_EQ(parseLocalMicros(text)->time_since_epoch().count(), 1748777412345678);
    }
    {
        // POSIX counts offsets westward, so JST-9 lies nine hours east of UTC and the instant
        // comes 32400 seconds earlier.
        test::EnvSetting zone("TZ", "JST-9");
        EXPECT_EQ(parseLocalMicros(text)->time_since_epoch().count(), 1748745012345678);
    }
    {
        test::EnvSetting zone("TZ", "UTC0");
        // A result of -1 second is also what mktime returns for failure; here it is a real time.
        EXPECT_EQ(parseLocalMicros("1969-12-31T23:59:59.000000")->time_since_epoch().count(),
                  -1000000);
    }
}
TEST(ParseLocalMicros, RejectsOtherForms) {
    test::EnvSetting zone("TZ", "UTC0");
    // Exactly six digits must follow the point: none, three and seven are refused.
    for (const char* text :
         {"2025-06-01T11:30:12", "2025-06-01T11:30:12.345", "2025-06-01T11:30:12.3456789",
          "2025-06-01T11:30:12.345678Z", "2025-06-01 11:30:12.345678", "2025-02-30T11:30:12.345678",
          "2025-06-01T11:30:60.000000", "2025-06-01T11:30:12.34567x", ""}) {
        EXPECT_FALSE(parseLocalMicros(text)) << text;
    }
}

} // namespace
} // namespace tidepool
