// The application icon at each installed size: square, crab-coloured, centred, crisp.
#include "crab_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tidepool {
namespace {

// Scans the icon at each size pixel by pixel: a pixel is either fully transparent or exactly the
// fill colour, and the coloured ones grow a bounding box whose width and side margins are then
// checked. The box starts inside out, with left and top huge and right and bottom at -1, so the
// first coloured pixel sets all four edges. Sizes below one must give a null image.
struct Extent {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

TEST(CrabIconImage, EverySizeHoldsTheCrabCentredWithOpaqueCrabPixelsOnly) {
    for (int size : CRAB_ICON_SIZES) {
        const QImage icon = crabIconImage(size);
        // Asserted before the scan, whose loops take their bounds from `size`.
        ASSERT_EQ(icon.size(), QSize(size, size)) << size;
        Extent extent;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = icon.pixel(x, y);
                if (qAlpha(pixel) == 0) {
                    continue;
                }
                // Whole-pixel cells: no half-covered edges, only the fill colour.
                ASSERT_EQ(pixel, 0xFFD77757u) << size << " at " << x << "," << y;
                extent = {std::min(extent.left, x), std::min(extent.top, y),
                          std::max(extent.right, x), std::max(extent.bottom, y)};
            }
        }
        // `right` is still -1 when no pixel was coloured, so an empty icon stops here.
        ASSERT_GE(extent.right, 0) << size;
        // Both edges are inclusive: left 2 and right 13 make a width of 12.
        const int width = extent.right - extent.left + 1;
        EXPECT_LE(width, size) << size;
        EXPECT_GE(width, size / 2) << size;
        // Centred to within a pixel either way.
        EXPECT_LE(std::abs(extent.left - (size - 1 - extent.right)), 1) << size;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0) << size;
    }
}

TEST(CrabIconImage, SizesBelowOneGiveNoImage) {
    EXPECT_TRUE(crabIconImage(0).isNull());
    EXPECT_TRUE(crabIconImage(-5).isNull());
}

} // namespace
} // namespace tidepool
