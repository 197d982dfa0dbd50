// ARGB32 words to network byte order, and whole images to host pixmaps.
#include "shell/sni/sni_pixmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace tidepool {
namespace {

// The tests turn 32-bit ARGB words and whole QImages into the byte string of an SniPixmap and
// compare it byte by byte. argbToNetworkOrder is checked alone first, then sniPixmapFromImage over
// several source formats, with this helper building the expected bytes.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values) {
        // The values are ints because constants such as 0xFF do not fit a signed char in a braced
        // list.
        result.append(static_cast<char>(value));
    }
    return result;
}

TEST(ArgbToNetworkOrder, WritesAlphaRedGreenBlueMostSignificantFirst) {
    struct Case {
        std::vector<uint32_t> pixels;
        QByteArray expected;
    };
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
    // Pixel (2, 1) is number 1 * 3 + 2 = 5 in row order, so its four bytes start at offset 20.
    image.setPixel(2, 1, 0x80102030);
    const SniPixmap pixmap = sniPixmapFromImage(image);
    ASSERT_EQ(pixmap.width, 3);
    ASSERT_EQ(pixmap.height, 2);
    // Four bytes a pixel with no row padding; the offsets below rely on this size.
    ASSERT_EQ(pixmap.data.size(), 3 * 2 * 4);
    EXPECT_EQ(pixmap.data.mid(0, 4), bytes({0xFF, 0xD7, 0x77, 0x57}));
    EXPECT_EQ(pixmap.data.mid(4, 4), bytes({0, 0, 0, 0}));
    // Last pixel of the second row: half-transparent, colour not premultiplied.
    EXPECT_EQ(pixmap.data.mid(20, 4), bytes({0x80, 0x10, 0x20, 0x30}));
}

TEST(SniPixmapFromImage, ConvertsPremultipliedAndOpaqueFormats) {
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // At alpha 0x80 the stored red is 0x80, not 0xFF. The conversion has to divide the alpha out
    // again to give the 0xFF expected below.
    premultiplied.setPixel(0, 0, qPremultiply(0x80FF0000));
    const SniPixmap fromPremultiplied = sniPixmapFromImage(premultiplied);
    ASSERT_EQ(fromPremultiplied.data.size(), 4);
    EXPECT_EQ(static_cast<uint8_t>(fromPremultiplied.data[0]), 0x80);
    EXPECT_EQ(static_cast<uint8_t>(fromPremultiplied.data[1]), 0xFF);

    // This format has no alpha channel, so the pixel must come out fully opaque, with 0xFF in
    // front.
    QImage rgb(1, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(0xD7, 0x77, 0x57));
    EXPECT_EQ(sniPixmapFromImage(rgb).data, bytes({0xFF, 0xD7, 0x77, 0x57}));
}

TEST(SniPixmapFromImage, NullImageGivesEmptyPixmap) {
    EXPECT_EQ(sniPixmapFromImage(QImage()), SniPixmap{});
}

} // namespace
} // namespace tidepool
