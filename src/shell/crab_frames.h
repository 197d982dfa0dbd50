// The crab sprite's frames: rows of "." and "O", row 0 on top.
#pragma once

#include <string>
#include <vector>

namespace tidepool {

// One frame: its row strings, top row first; "O" marks a filled cell.
using SpritePattern = std::vector<std::string>;
using SpriteFrames = std::vector<SpritePattern>;

extern const SpriteFrames crabRelaxedFrames;   // 2 frames
extern const SpriteFrames crabBusyFrames;      // 3 frames
extern const SpriteFrames crabExhaustedFrames; // 2 frames, no eye holes

} // namespace tidepool
