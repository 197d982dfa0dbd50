// The seven crab frames, in which only the legs (rows 8 and 9) differ within a mood, and the
// per-mood tables.
#include "shell/crab/crab_frames.h"

#include <array>

namespace tidepool {

// Supplies the crab's frames, the interval between them and the wrapping of the frame index.
// crabFramesFor() returns references to these tables rather than copies, and Crab relies on that
// when it recognises a repeated frame by its address. Relaxed and exhausted have two frames and
// busy has three, so an index kept from one mood may not fit another; Crab goes back to 0 when the
// mood changes.
const SpriteFrames crabRelaxedFrames = {
    {
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OO.OOOOOO.OO..",
        "..OO.OOOOOO.OO..",
        "OOOOOOOOOOOOOOOO",
        "OOOOOOOOOOOOOOOO",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "...O.O....O.O...",
        "...O.O....O.O...",
    },
    {
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OO.OOOOOO.OO..",
        "..OO.OOOOOO.OO..",
        "OOOOOOOOOOOOOOOO",
        "OOOOOOOOOOOOOOOO",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..O..O....O..O..",
        "...O.O....O.O...",
    },
};

const SpriteFrames crabBusyFrames = {
    {
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OO.OOOOOO.OO..",
        "..OO.OOOOOO.OO..",
        "OOOOOOOOOOOOOOOO",
        "OOOOOOOOOOOOOOOO",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OOO.....OOO...",
        "...O.O....O.O...",
    },
    {
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OO.OOOOOO.OO..",
        "..OO.OOOOOO.OO..",
        "OOOOOOOOOOOOOOOO",
        "OOOOOOOOOOOOOOOO",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "...O.O....O.O...",
        "..O..O....O..O..",
    },
    {
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OO.OOOOOO.OO..",
        "..OO.OOOOOO.OO..",
        "OOOOOOOOOOOOOOOO",
        "OOOOOOOOOOOOOOOO",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "...OO......OO...",
        "...O.O....O.O...",
    },
};

// Rows 2 and 3 have none of the gaps the other moods show there, and the last row is empty in both
// frames.
const SpriteFrames crabExhaustedFrames = {
    {
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "OOOOOOOOOOOOOOOO",
        "OOOOOOOOOOOOOOOO",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "....OO....OO....",
        "................",
    },
    {
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        "OOOOOOOOOOOOOOOO",
        "OOOOOOOOOOOOOOOO",
        "..OOOOOOOOOOOO..",
        "..OOOOOOOOOOOO..",
        ".....O....O.....",
        "................",
    },
};

namespace {

// In seconds, indexed by the numeric value of CrabState: the order has to follow the enumerators,
// and a new state needs an entry here.
constexpr std::array<double, 3> crabFrameIntervals = {1.2, 0.15, 2.0};

} // namespace

double crabFrameInterval(CrabState state) {
    return crabFrameIntervals[static_cast<size_t>(state)];
}

const SpriteFrames& crabFramesFor(CrabState state) {
    switch (state) {
    case CrabState::busy:
        return crabBusyFrames;
    case CrabState::exhausted:
        return crabExhaustedFrames;
    case CrabState::relaxed:
        // Shares the return after the switch, which also covers a value that no case names.
        break;
    }
    return crabRelaxedFrames;
}

int64_t nextFrameIndex(int64_t frameIdx, size_t frameCount) {
    // With three frames, index 1 gives 2 and index 2 gives 0. The count must not be zero, as the
    // remainder would be undefined.
    return (frameIdx + 1) % static_cast<int64_t>(frameCount);
}

} // namespace tidepool
