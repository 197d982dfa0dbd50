// The label's width guide for ordinary and overlong titles.
#include "shell/sni/label_width_guide.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

using namespace Qt::StringLiterals;

TEST(LabelWidthGuideFor, TableOfTitles) {
    struct Case {
        QString title;
        QString guide;
    };
    // Each number becomes a 1 followed by zeros with as many digits, and at least three: 999 gives
    // 100, 1000 gives 1000 and 123456 gives 100000. Titles without numbers get the smallest guide.
    // The last row is the largest signed 64-bit value, whose nineteen digits must not overflow.
    const Case cases[] = {
        {u"…"_s, u"100%·100%"_s},
        {u""_s, u"100%·100%"_s},
        {u"0%·0%"_s, u"100%·100%"_s},
        {u"12%·50%"_s, u"100%·100%"_s},
        {u"999%·999%"_s, u"100%·100%"_s},
        {u"1000%·5%"_s, u"1000%·100%"_s},
        {u"3%·123456%"_s, u"100%·100000%"_s},
        {u"9223372036854775807%·0%"_s, u"1000000000000000000%·100%"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labelWidthGuideFor(c.title), c.guide) << c.title.toStdString();
    }
}

TEST(LabelWidthGuideFor, GuideIsNeverShorterThanTheTitle) {
    for (const QString& title : {u"1%·1%"_s, u"12345%·1%"_s, u"1%·12345%"_s}) {
        // Short titles get a longer guide: 1%·1% has 5 characters, its guide 9.
        EXPECT_GE(labelWidthGuideFor(title).size(), title.size()) << title.toStdString();
    }
}

} // namespace
} // namespace tidepool
