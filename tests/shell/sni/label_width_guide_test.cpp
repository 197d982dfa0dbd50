// The label's width guide for ordinary and overlong titles.
#include "shell/sni/label_width_guide.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

TEST(LabelWidthGuideFor, TableOfTitles) {
    struct Case {
        QString title;
        QString guide;
    };
    const Case cases[] = {
        {u"…"_qs, u"100%·100%"_qs},
        {u""_qs, u"100%·100%"_qs},
        {u"0%·0%"_qs, u"100%·100%"_qs},
        {u"12%·50%"_qs, u"100%·100%"_qs},
        {u"999%·999%"_qs, u"100%·100%"_qs},
        {u"1000%·5%"_qs, u"1000%·100%"_qs},
        {u"3%·123456%"_qs, u"100%·100000%"_qs},
        {u"9223372036854775807%·0%"_qs, u"1000000000000000000%·100%"_qs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labelWidthGuideFor(c.title), c.guide) << c.title.toStdString();
    }
}

TEST(LabelWidthGuideFor, GuideIsNeverShorterThanTheTitle) {
    for (const QString& title : {u"1%·1%"_qs, u"12345%·1%"_qs, u"1%·12345%"_qs}) {
        EXPECT_GE(labelWidthGuideFor(title).size(), title.size()) << title.toStdString();
    }
}

} // namespace
} // namespace tidepool
