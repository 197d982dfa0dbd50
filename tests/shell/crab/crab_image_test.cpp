// Rendering a pattern into a bitmap.
#include "shell/crab/crab_image.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tidepool::test {
namespace {

// Renders patterns with makeCrabImage and checks size, placement and colour pixel by pixel. A cell
// is 1.5 units wide and high, so scale 2 gives whole 3 by 3 pixel blocks, while scale 1 leaves
// cells that end halfway through a pixel. The two counting helpers tie filled cells to filled
// pixels, and small made-up patterns cover clipping, short rows, multi-byte characters and empty
// input.
int filledCellCount(const SpritePattern& pattern) {
    int count = 0;
    for (const std::string& row : pattern) {
        count += static_cast<int>(std::count(row.begin(), row.end(), 'O'));
    }
    return count;
}

// Counts exact matches of the fill colour, alpha included, so a partly covered edge pixel is not
// counted.
int opaquePixelCount(const ArgbBitmap& bitmap) {
    int count = 0;
    for (uint32_t pixel : bitmap.pixels) {
        count += pixel == CRAB_FILL_ARGB ? 1 : 0;
    }
    return count;
}

// The size follows from the grid: 16 columns * 1.5 * 2 = 48 and 10 rows * 1.5 * 2 = 30.
TEST(CrabImageTest, ShippedFramesGiveFortyEightByThirtyPixelsAtScaleTwo) {
    for (const SpriteFrames* frames : {&crabRelaxedFrames, &crabBusyFrames, &crabExhaustedFrames}) {
        for (const SpritePattern& frame : *frames) {
            const ArgbBitmap bitmap = makeCrabImage(frame, 2.0);
            EXPECT_EQ(bitmap.width, 48);
            EXPECT_EQ(bitmap.height, 30);
            EXPECT_EQ(bitmap.scale, 2.0);
            EXPECT_EQ(opaquePixelCount(bitmap), 9 * filledCellCount(frame));
            for (uint32_t pixel : bitmap.pixels) {
                // Cell edges fall on whole pixels at this scale, so no blended value may appear.
                EXPECT_TRUE(pixel == 0 || pixel == CRAB_FILL_ARGB) << std::hex << pixel;
            }
        }
    }
}

TEST(CrabImageTest, RowZeroIsOnTopAndEachCellIsThreeByThreePixels) {
    const ArgbBitmap bitmap = makeCrabImage(crabRelaxedFrames[0], 2.0);
    // Row 0 "..OOOOOOOOOOOO..": column 2 is the first filled cell, x 6 to 8, y 0 to 2.
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(bitmap.pixel(5, y), 0u);
        for (int x = 6; x < 9; ++x) {
            EXPECT_EQ(bitmap.pixel(x, y), CRAB_FILL_ARGB);
        }
    }
    // The eye hole at column 4 of rows 2 and 3.
    for (int y = 6; y < 12; ++y) {
        for (int x = 12; x < 15; ++x) {
            EXPECT_EQ(bitmap.pixel(x, y), 0u);
        }
    }
    // Legs at the bottom: row 9 "...O.O....O.O..." fills column 3 on the last pixel row.
    EXPECT_EQ(bitmap.pixel(9, 29), CRAB_FILL_ARGB);
    // x 6 belongs to column 2, which is filled in row 0 but empty in row 9; an image drawn upside
    // down would fail here.
    EXPECT_EQ(bitmap.pixel(6, 29), 0u);
    EXPECT_EQ(bitmap.pixel(0, 29), 0u);
}

TEST(CrabImageTest, OnlyCapitalOFillsAndRowZeroSetsTheWidth) {
    const ArgbBitmap bitmap = makeCrabImage({"Oo0.", "OOOOOO", "O"}, 2.0);
    EXPECT_EQ(bitmap.width, 12);
    EXPECT_EQ(bitmap.height, 9);
    // Samples the middle pixel of a 3 by 3 cell: column 1, row 2 reads pixel (4, 7).
    const auto cellFilled = [&](int column, int row) {
        return bitmap.pixel(column * 3 + 1, row * 3 + 1) == CRAB_FILL_ARGB;
    };
    EXPECT_TRUE(cellFilled(0, 0));
    EXPECT_FALSE(cellFilled(1, 0));
    EXPECT_FALSE(cellFilled(2, 0));
    EXPECT_FALSE(cellFilled(3, 0));
    for (int column = 0; column < 4; ++column) {
        EXPECT_TRUE(cellFilled(column, 1));            // the long row is clipped at the right edge
        EXPECT_EQ(cellFilled(column, 2), column == 0); // the short row leaves the rest empty
    }
    // One cell from row 0, four from the clipped row 1 and one from row 2.
    EXPECT_EQ(opaquePixelCount(bitmap), 9 * 6);
}

TEST(CrabImageTest, CharactersAreCodePointsNotBytes) {
    // Each row is two characters in three bytes; counting bytes would make the bitmap 9 pixels
    // wide and move the O of row 0 to column 2.
    const ArgbBitmap bitmap = makeCrabImage({"\xC3\xA9O", "O\xC3\xA9"}, 2.0);
    EXPECT_EQ(bitmap.width, 6);
    EXPECT_EQ(bitmap.pixel(4, 1), CRAB_FILL_ARGB);
    EXPECT_EQ(bitmap.pixel(1, 1), 0u);
    EXPECT_EQ(bitmap.pixel(1, 4), CRAB_FILL_ARGB);
}

TEST(CrabImageTest, AtScaleOneEdgePixelsTakeTheCoveredShareAsAlpha) {
    const ArgbBitmap frame = makeCrabImage(crabRelaxedFrames[0], 1.0);
    EXPECT_EQ(frame.width, 24);
    EXPECT_EQ(frame.height, 15);

    // One cell covers [0, 1.5) in each direction.
    const ArgbBitmap single = makeCrabImage({"O."}, 1.0);
    // Two columns give 2 * 1.5 = 3 pixels; one row gives 1.5, rounded up so that the half-covered
    // pixel row is kept.
    ASSERT_EQ(single.width, 3);
    ASSERT_EQ(single.height, 2);
    const auto alpha = [](uint32_t pixel) { return pixel >> 24; };
    EXPECT_EQ(single.pixel(0, 0), CRAB_FILL_ARGB);
    // Half of 255 is 127.5, rounded to 128; the corner pixel below is covered by 0.5 * 0.5, and
    // 63.75 rounds to 64.
    EXPECT_EQ(alpha(single.pixel(1, 0)), 128u);
    EXPECT_EQ(alpha(single.pixel(0, 1)), 128u);
    EXPECT_EQ(alpha(single.pixel(1, 1)), 64u);
    // Only the alpha carries the coverage: the colour bits are not premultiplied.
    EXPECT_EQ(single.pixel(1, 1) & 0xFFFFFF, CRAB_FILL_ARGB & 0xFFFFFF);
    EXPECT_EQ(single.pixel(2, 0), 0u);

    // Two neighbouring cells share pixel column 1 and fill it together.
    const ArgbBitmap pair = makeCrabImage({"OO"}, 1.0);
    // The left cell covers the first half of this pixel and the right cell the second; the shares
    // must add up, or a seam would show between neighbours.
    EXPECT_EQ(pair.pixel(1, 0), CRAB_FILL_ARGB);
    EXPECT_EQ(pair.pixel(2, 0), CRAB_FILL_ARGB);
}

// With no row 0 to take a width from, both dimensions must come out as zero.
TEST(CrabImageTest, AnEmptyPatternGivesAnEmptyBitmap) {
    const ArgbBitmap bitmap = makeCrabImage({}, 2.0);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_TRUE(bitmap.pixels.empty());
}

} // namespace
} // namespace tidepool::test
