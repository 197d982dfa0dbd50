// ARGB32 words to network byte order, and whole images to host pixmaps.
#include "shell/sni/sni_pixmap.h"

#include "shell/crab/crab_frames.h"
#include "shell/crab/crab_qimage.h"

#include <gtest/gtest.h>

#include <vector>

namespace tidepool {
namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values) {
        // Values above 0x7F do not fit a signed char; the cast keeps their eight bits, so 0xFF
        // stays the byte 0xFF.
        result.append(static_cast<char>(value));
    }
    return result;
}

TEST(ArgbToNetworkOrder, WritesAlphaRedGreenBlueMostSignificantFirst) {
    struct Case {
        std::vector<uint32_t> pixels;
        QByteArray expected;
    };
    // The last row has two pixels, which shows that the byte order is turned within each word
    // while the words keep their order.
    const Case cases[] = {
        {{}, {}},
        {{0xFFD77757}, bytes({0xFF, 0xD7, 0x77, 0x57})},
        {{0x00000000}, bytes({0, 0, 0, 0})},
        {{0x80FF0001, 0x01020304}, bytes({0x80, 0xFF, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(argbToNetworkOrder(c.pixels), c.expected);
    }
}

TEST(SniPixmapFromImage, KeepsSizeRowsAndStraightAlpha) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, 0xFFD77757);
    image.setPixel(2, 1, 0x80102030);
    const SniPixmap pixmap = sniPixmapFromImage(image);
    ASSERT_EQ(pixmap.width, 3);
    ASSERT_EQ(pixmap.height, 2);
    // Four bytes per pixel and no padding between rows: pixel (x, y) starts at byte 4 * (3 * y +
    // x), so (2, 1) starts at 4 * 5 = 20.
    ASSERT_EQ(pixmap.data.size(), 3 * 2 * 4);
    EXPECT_EQ(pixmap.data.mid(0, 4), bytes({0xFF, 0xD7, 0x77, 0x57}));
    EXPECT_EQ(pixmap.data.mid(4, 4), bytes({0, 0, 0, 0}));
    // Last pixel of the second row: half-transparent, colour not premultiplied.
    EXPECT_EQ(pixmap.data.mid(20, 4), bytes({0x80, 0x10, 0x20, 0x30}));
}

TEST(SniPixmapFromImage, ConvertsPremultipliedAndOpaqueFormats) {
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // At alpha 0x80 the full red is stored as 0x80. The pixmap must hold 0xFF again, so the alpha
    // has to be divided out.
    premultiplied.setPixel(0, 0, qPremultiply(0x80FF0000));
    const SniPixmap fromPremultiplied = sniPixmapFromImage(premultiplied);
    ASSERT_EQ(fromPremultiplied.data.size(), 4);
    // char may be signed, in which case 0x80 would read as -128 without the cast.
    EXPECT_EQ(static_cast<uint8_t>(fromPremultiplied.data[0]), 0x80);
    EXPECT_EQ(static_cast<uint8_t>(fromPremultiplied.data[1]), 0xFF);

    // This format has no alpha, so the pixel must come out fully opaque, with 0xFF first.
    QImage rgb(1, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(0xD7, 0x77, 0x57));
    EXPECT_EQ(sniPixmapFromImage(rgb).data, bytes({0xFF, 0xD7, 0x77, 0x57}));
}

TEST(SniPixmapFromImage, NullImageGivesEmptyPixmap) {
    EXPECT_EQ(sniPixmapFromImage(QImage()), SniPixmap{});
}

TEST(HalvedImage, CrabAtTwiceTheScaleBecomesTheCrabAtOnce) {
    for (const SpriteFrames* frames : {&crabRelaxedFrames, &crabBusyFrames, &crabExhaustedFrames}) {
        for (const SpritePattern& pattern : *frames) {
            const QImage at2x = crabQImage(pattern, 2.0);
            const QImage at1x = crabQImage(pattern, 1.0);
            // Drawing at 2x and halving must give what drawing at 1x gives, within small rounding
            // differences, for each frame of the three sets.
            const QImage halved = halvedImage(at2x);
            ASSERT_EQ(at2x.size(), QSize(48, 30));
            ASSERT_EQ(halved.size(), QSize(24, 15));
            ASSERT_EQ(halved.size(), at1x.size());
            for (int y = 0; y < halved.height(); ++y) {
                for (int x = 0; x < halved.width(); ++x) {
                    const QRgb got = halved.pixel(x, y);
                    const QRgb want = at1x.pixel(x, y);
                    ASSERT_NEAR(qAlpha(got), qAlpha(want), 1) << x << "," << y;
                    // Dividing out a low alpha magnifies rounding in the colour. At 0x40 half a
                    // step of a premultiplied channel already becomes 255 / 64 / 2, about 2, which
                    // is the tolerance below. Fainter pixels are compared by alpha alone.
                    if (qAlpha(want) >= 0x40) {
                        ASSERT_NEAR(qRed(got), qRed(want), 2) << x << "," << y;
                        ASSERT_NEAR(qGreen(got), qGreen(want), 2) << x << "," << y;
                        ASSERT_NEAR(qBlue(got), qBlue(want), 2) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(HalvedImage, OddEdgesRoundUpAndCountMissingPixelsAsClear) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.fill(0xFFFFFFFF);
    const QImage halved = halvedImage(image);
    // Sizes are halved upwards: (3 + 1) / 2 = 2 columns and (1 + 1) / 2 = 1 row.
    ASSERT_EQ(halved.size(), QSize(2, 1));
    // Two of the four pixels of the first block exist, one of the second.
    EXPECT_EQ(qAlpha(halved.pixel(0, 0)), 128);
    // One opaque pixel in four gives 255 / 4 = 63.75, rounded to 64; two gave 127.5, rounded to
    // 128.
    EXPECT_EQ(qAlpha(halved.pixel(1, 0)), 64);
    // Colours are weighted by alpha, so the missing pixels thin the result without darkening it.
    EXPECT_EQ(qRed(halved.pixel(1, 0)), 255);
    EXPECT_TRUE(halvedImage(QImage()).isNull());
}

} // namespace
} // namespace tidepool
