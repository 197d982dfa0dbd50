// The per-mood tables.
#include "shell/crab_state.h"

#include <array>

namespace tidepool {
namespace {

// Maps a mood to its pace through a table and to its frames through a switch. The table is indexed
// by the numeric value of CrabState, so its order must follow the enum's and a new mood needs an
// entry here.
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
        break;
    }
    // Relaxed lands here, as does a value the switch does not name.
    return crabRelaxedFrames;
}

int64_t nextFrameIndex(int64_t frameIdx, size_t frameCount) {
    // With 3 frames the index runs 0, 1, 2, 0. The cast keeps the arithmetic signed; a count of
    // zero would divide by zero.
    return (frameIdx + 1) % static_cast<int64_t>(frameCount);
}

} // namespace tidepool
