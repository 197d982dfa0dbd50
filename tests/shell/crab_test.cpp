// The crab's frames, pace, frame step, when it moves, and bitmap rendering.
#include "shell/crab_image.h"
#include "shell/crab_motion.h"

#include <gtest/gtest.h>

namespace tidepool::test {
namespace {

// Covers the crab from its data to its pixels: the frame lists, the mood that selects a list and a
// pace, the step through a list, the decision to move or rest, the setting behind that decision,
// and the rendering of a pattern into a bitmap. Each test calls plain functions and compares
// results, so none needs a running crab, a timer or a tray. The image tests build on the frame
// tests, since they render the same lists and expect nine pixels for each filled cell.
int filledCellCount(const SpritePattern& pattern) {
    int count = 0;
    for (const std::string& row : pattern) {
        for (char c : row) {
            count += c == 'O' ? 1 : 0;
        }
    }
    return count;
}

// A pixel counts only if all 32 bits match the fill, so the blended edges found at scale 1 are
// left out.
int opaquePixelCount(const ArgbBitmap& bitmap) {
    int count = 0;
    for (uint32_t pixel : bitmap.pixels) {
        count += pixel == CRAB_FILL_ARGB ? 1 : 0;
    }
    return count;
}

TEST(CrabFramesTest, FrameListsHaveTheirSizesShapesAndCellCounts) {
    // One expected count per frame, in list order; a redrawn frame needs its number changed here
    // too.
    const std::vector<std::pair<const SpriteFrames*, std::vector<int>>> lists = {
        {&crabRelaxedFrames, {108, 108}},
        {&crabBusyFrames, {110, 108, 108}},
        {&crabExhaustedFrames, {108, 106}},
    };
    for (const auto& [frames, counts] : lists) {
        // Stops the test on a mismatch, since f indexes both lists in the loop below.
        ASSERT_EQ(frames->size(), counts.size());
        for (size_t f = 0; f < frames->size(); ++f) {
            const SpritePattern& frame = (*frames)[f];
            // Also fatal: the loop over rows 0 to 7 below indexes the frame without a check of its
            // own.
            ASSERT_EQ(frame.size(), 10u);
            for (const std::string& row : frame) {
                EXPECT_EQ(row.size(), 16u);
                // npos means that no character other than a dot or a capital O was found.
                EXPECT_EQ(row.find_first_not_of(".O"), std::string::npos) << row;
            }
            EXPECT_EQ(filledCellCount(frame), counts[f]);
            // Within a mood only the legs differ.
            for (size_t row = 0; row < 8; ++row) {
                // The first frame is the reference for its mood, so a change to the body or the
                // eyes must be made in every frame of the list.
                EXPECT_EQ(frame[row], frames->front()[row]);
            }
        }
    }
    EXPECT_EQ(crabRelaxedFrames[0][2], "..OO.OOOOOO.OO..");
    EXPECT_EQ(crabExhaustedFrames[0][2], "..OOOOOOOOOOOO..");
    EXPECT_EQ(crabBusyFrames[2][8], "...OO......OO...");
}

// Addresses are compared, not contents: crabFramesFor must hand out the shared list itself, and a
// reference to an equal copy would fail. The paces are compared exactly, without a tolerance.
TEST(CrabStateTest, EachMoodHasItsFramesAndPace) {
    EXPECT_EQ(&crabFramesFor(CrabState::relaxed), &crabRelaxedFrames);
    EXPECT_EQ(&crabFramesFor(CrabState::busy), &crabBusyFrames);
    EXPECT_EQ(&crabFramesFor(CrabState::exhausted), &crabExhaustedFrames);
    EXPECT_EQ(crabFrameInterval(CrabState::relaxed), 1.2);
    EXPECT_EQ(crabFrameInterval(CrabState::busy), 0.15);
    EXPECT_EQ(crabFrameInterval(CrabState::exhausted), 2.0);
}

TEST(CrabStateTest, FramesStepAroundTheCapturedList) {
    std::vector<int64_t> busy;
    int64_t frame = 0;
    for (int tick = 0; tick < 6; ++tick) {
        // Feeding each result back in walks the list twice in six ticks, which shows the wrap from
        // 2 to 0 both times.
        frame = nextFrameIndex(frame, crabBusyFrames.size());
        busy.push_back(frame);
    }
    EXPECT_EQ(busy, (std::vector<int64_t>{1, 2, 0, 1, 2, 0}));
    // A step queued under the busy list but run after a switch to a two-frame list.
    EXPECT_EQ(nextFrameIndex(2, crabRelaxedFrames.size()), 1);
    // The size passed in decides the wrap: index 1 goes to 0 here but to 2 in the three-frame busy
    // list.
    EXPECT_EQ(nextFrameIndex(1, crabRelaxedFrames.size()), 0);
}

// The expected pair reads as moves, then send frame 0. A moving crab never asks for frame 0,
// whatever is on show, and a still one asks only if frameShown is not 0, which spares the item a
// repeated image.
TEST(CrabMotionTest, MovesOnlyWhenAllowedAndSeenAndRestsOnTheFirstFrame) {
    const struct {
        bool animate;
        bool locked;
        int64_t frameShown;
        CrabMotion expected;
    } cases[] = {
        {true, false, 0, {true, false}},
        {true, false, 2, {true, false}},
        // Locked: the first frame, sent only when another one is on show.
        {true, true, 1, {false, true}},
        {true, true, 0, {false, false}},
        // Still by choice, locked or not.
        {false, false, 1, {false, true}},
        {false, false, 0, {false, false}},
        {false, true, 0, {false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crabMotionFor(c.animate, c.locked, c.frameShown), c.expected)
            << c.animate << c.locked << c.frameShown;
    }
}

// Animation is on unless the crab group clearly turns it off. The values false, Off and 0 do so,
// with spaces around the equals sign allowed; a missing, empty or unknown value keeps the default
// of true. The same key in another group or before any group header has no effect.
TEST(CrabMotionTest, AnimateSettingReadFromTheCrabGroup) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"", true},
        {"[crab]\nanimate=false\n", false},
        {"[crab]\nanimate = Off\n", false},
        {"[crab]\nanimate=0\n", false},
        {"[crab]\nanimate=true\n", true},
        {"[crab]\nanimate=sometimes\n", true},
        {"[crab]\nanimate=\n", true},
        {"[alerts]\nanimate=false\n", true},
        {"animate=false\n", true},
    };
    for (const auto& c : cases) {
        // The text goes through parseIni first, so the cases cover parsing and interpretation
        // together.
        EXPECT_EQ(crabAnimatesFrom(parseIni(c.text)), c.expected) << c.text;
    }
}

// 48 by 30 is the 16 by 10 grid at three pixels per cell.
TEST(CrabImageTest, ShippedFramesGiveFortyEightByThirtyPixelsAtScaleTwo) {
    for (const SpriteFrames* frames : {&crabRelaxedFrames, &crabBusyFrames, &crabExhaustedFrames}) {
        for (const SpritePattern& frame : *frames) {
            const ArgbBitmap bitmap = makeCrabImage(frame, 2.0);
            EXPECT_EQ(bitmap.width, 48);
            EXPECT_EQ(bitmap.height, 30);
            EXPECT_EQ(bitmap.scale, 2.0);
            // Nine pixels per cell: a frame of 108 filled cells must give 972 filled pixels, so
            // cells neither overlap nor leave gaps.
            EXPECT_EQ(opaquePixelCount(bitmap), 9 * filledCellCount(frame));
            for (uint32_t pixel : bitmap.pixels) {
                // Zero is fully transparent; at this scale nothing lies between empty and filled.
                EXPECT_TRUE(pixel == 0 || pixel == CRAB_FILL_ARGB) << std::hex << pixel;
            }
        }
    }
}

// Pixel (x, y) belongs to column x / 3 and row y / 3, rounded down, which is how the positions
// below are derived.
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
    // Column 2 is empty in the leg row though filled in the top row, which tells the bottom of the
    // image from its top.
    EXPECT_EQ(bitmap.pixel(6, 29), 0u);
    EXPECT_EQ(bitmap.pixel(0, 29), 0u);
}

// Row 0 has four characters, so the width is 4 * 3 = 12 even though the next row has six. A
// lowercase o and a zero count as empty, like the dot.
TEST(CrabImageTest, OnlyCapitalOFillsAndRowZeroSetsTheWidth) {
    const ArgbBitmap bitmap = makeCrabImage({"Oo0.", "OOOOOO", "O"}, 2.0);
    EXPECT_EQ(bitmap.width, 12);
    EXPECT_EQ(bitmap.height, 9);
    // Reads the centre of the cell; the pixel total at the end of the test covers the rest of each
    // block.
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
    // 1 + 4 + 1 cells remain once the long row has lost its last two.
    EXPECT_EQ(opaquePixelCount(bitmap), 9 * 6);
}

TEST(CrabImageTest, CharactersAreCodePointsNotBytes) {
    // The two escaped bytes are one UTF-8 character, which takes one empty cell. It stands before
    // the O in row 0 and after it in row 1, so a miscount would show in the width or in the
    // position of the first O.
    const ArgbBitmap bitmap = makeCrabImage({"\xC3\xA9O", "O\xC3\xA9"}, 2.0);
    EXPECT_EQ(bitmap.width, 6);
    EXPECT_EQ(bitmap.pixel(4, 1), CRAB_FILL_ARGB);
    EXPECT_EQ(bitmap.pixel(1, 1), 0u);
    EXPECT_EQ(bitmap.pixel(1, 4), CRAB_FILL_ARGB);
}

// At this scale a cell is 1.5 pixels wide, so 16 by 10 cells give 24 by 15 pixels and every second
// cell edge cuts a pixel in half.
TEST(CrabImageTest, AtScaleOneEdgePixelsTakeTheCoveredShareAsAlpha) {
    const ArgbBitmap frame = makeCrabImage(crabRelaxedFrames[0], 1.0);
    EXPECT_EQ(frame.width, 24);
    EXPECT_EQ(frame.height, 15);

    // One cell covers [0, 1.5) in each direction.
    const ArgbBitmap single = makeCrabImage({"O."}, 1.0);
    ASSERT_EQ(single.width, 3);
    // The height of 1.5 is rounded up, leaving a lower pixel row that is only half covered.
    ASSERT_EQ(single.height, 2);
    const auto alpha = [](uint32_t pixel) { return pixel >> 24; };
    EXPECT_EQ(single.pixel(0, 0), CRAB_FILL_ARGB);
    EXPECT_EQ(alpha(single.pixel(1, 0)), 128u);
    EXPECT_EQ(alpha(single.pixel(0, 1)), 128u);
    // Coverage multiplies across the two directions: 0.5 * 0.5 * 255 = 63.75, rounded to 64.
    EXPECT_EQ(alpha(single.pixel(1, 1)), 64u);
    // The colour keeps its full value at a quarter alpha, so whoever draws the bitmap must treat
    // it as not premultiplied.
    EXPECT_EQ(single.pixel(1, 1) & 0xFFFFFF, CRAB_FILL_ARGB & 0xFFFFFF);
    EXPECT_EQ(single.pixel(2, 0), 0u);

    // Two neighbouring cells share pixel column 1 and fill it together.
    const ArgbBitmap pair = makeCrabImage({"OO"}, 1.0);
    // Shares of 0.5 and 0.5 make a full pixel; blending one half over the other would reach only
    // 0.75.
    EXPECT_EQ(pair.pixel(1, 0), CRAB_FILL_ARGB);
    EXPECT_EQ(pair.pixel(2, 0), CRAB_FILL_ARGB);
}

// Guards the lookup of row 0, which an empty pattern does not have.
TEST(CrabImageTest, AnEmptyPatternGivesAnEmptyBitmap) {
    const ArgbBitmap bitmap = makeCrabImage({}, 2.0);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_TRUE(bitmap.pixels.empty());
}

} // namespace
} // namespace tidepool::test
