// Whether top-level windows can have a translucent background, which needs a compositor.
#pragma once

#include <QString>

namespace tidepool {

// Wayland always composites; on X11 only a running compositing manager blends a window with
// what lies beneath (without one a translucent window shows black); elsewhere it is not known.
bool translucencyAllowed(const QString& platformName, bool x11CompositorRunning);

// The same for this application's platform, asking the X server for its compositing manager.
bool translucentWindowsPossible();

} // namespace tidepool
