// The crab bitmap as a QImage for the status item and the About dialog.
#pragma once

#include "shell/crab/crab_frames.h"

#include <QImage>

namespace tidepool {

// makeCrabImage of `pattern` at `scale` device pixels per point, tagged with that scale as its
// device pixel ratio so that it keeps its size in points on screen.
QImage crabQImage(const SpritePattern& pattern, double scale);

} // namespace tidepool
