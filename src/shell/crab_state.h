// The crab's mood from the usage fractions, and the pace and frames of each mood.
#pragma once

#include "shell/crab_frames.h"

#include <cstddef>
#include <cstdint>

namespace tidepool {

enum class CrabState { relaxed = 0, busy = 1, exhausted = 2 };

// From the larger of the two fractions: exhausted at 0.8 and above, busy at 0.5 and above,
// relaxed below (and for NaN).
CrabState crabStateFor(double pct5h, double pct7d);

// Seconds per frame: 1.2 relaxed, 0.15 busy, 2.0 exhausted.
double crabFrameInterval(CrabState state);

const SpriteFrames& crabFramesFor(CrabState state);

// The index after `frameIdx` in a list of `frameCount` frames (not zero), wrapping to 0.
int64_t nextFrameIndex(int64_t frameIdx, size_t frameCount);

} // namespace tidepool
