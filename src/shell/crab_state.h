// The pace and frames of each of the crab's moods.
#pragma once

#include "shell/crab_frames.h"
#include "usage/crab_state.h"

#include <cstddef>
#include <cstdint>

namespace tidepool {

// Seconds per frame: 1.2 relaxed, 0.15 busy, 2.0 exhausted.
double crabFrameInterval(CrabState state);

const SpriteFrames& crabFramesFor(CrabState state);

// The index after `frameIdx` in a list of `frameCount` frames (not zero), wrapping to 0.
int64_t nextFrameIndex(int64_t frameIdx, size_t frameCount);

} // namespace tidepool
