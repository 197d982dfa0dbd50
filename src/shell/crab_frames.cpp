// The seven crab frames; only the legs (rows 8 and 9) differ within a mood.
#include "shell/crab_frames.h"

namespace tidepool {

// Holds the sprites as text, one list per mood, in the order nextFrameIndex steps through them.
// Each frame is 10 rows of 16 characters, so at 1.5 points a cell the image stays 24 × 15 points
// whichever frame or mood is shown. Row 0 sets the width for makeCrabImage, so a longer row
// elsewhere would be clipped. The first frame of a list is also the one the crab rests on when it
// may not move. The vectors are filled during program start-up, so another file's global
// initialiser must not read them.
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

// Rows 0 to 7 match the relaxed frames, so a change to the body or eyes has to be made in both
// lists. At 0.15 s a frame the three leg poses repeat every 0.45 s.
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

} // namespace tidepool
