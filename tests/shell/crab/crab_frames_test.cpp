// The crab's frames and the frame step.
#include "shell/crab/crab_frames.h"

#include <gtest/gtest.h>

namespace tidepool::test {
namespace {

// Checks the shape and filled-cell count of every crab frame, then the arithmetic that steps from
// one frame to the next. The counts catch a stray or missing cell that the size and character
// checks let through. The step test needs the frame lists only for their sizes.
int filledCellCount(const SpritePattern& pattern) {
    int count = 0;
    for (const std::string& row : pattern) {
        for (char c : row) {
            count += c == 'O' ? 1 : 0;
        }
    }
    return count;
}

TEST(CrabFramesTest, FrameListsHaveTheirSizesShapesAndCellCounts) {
    const std::vector<std::pair<const SpriteFrames*, std::vector<int>>> lists = {
        {&crabRelaxedFrames, {108, 108}},
        {&crabBusyFrames, {110, 108, 108}},
        {&crabExhaustedFrames, {108, 106}},
    };
    for (const auto& [frames, counts] : lists) {
        // Fatal, because counts[f] below would read past the end if a list gained a frame.
        ASSERT_EQ(frames->size(), counts.size());
        for (size_t f = 0; f < frames->size(); ++f) {
            const SpritePattern& frame = (*frames)[f];
            ASSERT_EQ(frame.size(), 10u);
            for (const std::string& row : frame) {
                EXPECT_EQ(row.size(), 16u);
                EXPECT_EQ(row.find_first_not_of(".O"), std::string::npos) << row;
            }
            EXPECT_EQ(filledCellCount(frame), counts[f]);
            // Within a mood only the legs differ.
            for (size_t row = 0; row < 8; ++row) {
                // Rows 8 and 9 are left out, so busy frame 0 gets its 110 cells against 108 from
                // those two rows alone.
                EXPECT_EQ(frame[row], frames->front()[row]);
            }
        }
    }
    EXPECT_EQ(crabRelaxedFrames[0][2], "..OO.OOOOOO.OO..");
    EXPECT_EQ(crabExhaustedFrames[0][2], "..OOOOOOOOOOOO..");
    EXPECT_EQ(crabBusyFrames[2][8], "...OO......OO...");
}

TEST(CrabStateTest, FramesStepAroundTheCapturedList) {
    std::vector<int64_t> busy;
    int64_t frame = 0;
    for (int tick = 0; tick < 6; ++tick) {
        frame = nextFrameIndex(frame, crabBusyFrames.size());
        busy.push_back(frame);
    }
    EXPECT_EQ(busy, (std::vector<int64_t>{1, 2, 0, 1, 2, 0}));
    // A step queued under the busy list but run after a switch to a two-frame list.
    EXPECT_EQ(nextFrameIndex(2, crabRelaxedFrames.size()), 1);
    // Index 1 is the last of two, so it wraps to 0; the out-of-range 2 above still lands inside
    // the list, as (2 + 1) mod 2 = 1.
    EXPECT_EQ(nextFrameIndex(1, crabRelaxedFrames.size()), 0);
}

} // namespace
} // namespace tidepool::test
