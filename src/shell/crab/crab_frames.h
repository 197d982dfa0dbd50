// The crab sprite's frames (rows of "." and "O", row 0 on top), and each mood's frames and pace.
#pragma once

#include "usage/crab_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tidepool {

// One frame: its row strings, top row first; "O" marks a filled cell.
using SpritePattern = std::vector<std::string>;
using SpriteFrames = std::vector<SpritePattern>;

extern const SpriteFrames crabRelaxedFrames;   // 2 frames
extern const SpriteFrames crabBusyFrames;      // 3 frames
extern const SpriteFrames crabExhaustedFrames; // 2 frames, no eye holes

// Seconds per frame: 1.2 relaxed, 0.15 busy, 2.0 exhausted.
double crabFrameInterval(CrabState state);

const SpriteFrames& crabFramesFor(CrabState state);

// The index after `frameIdx` in a list of `frameCount` frames (not zero), wrapping to 0.
int64_t nextFrameIndex(int64_t frameIdx, size_t frameCount);

} // namespace tidepool
