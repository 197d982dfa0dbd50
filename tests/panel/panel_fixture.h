// Panel states to draw in the tests.
#pragma once

#include "panel/panel_state.h"

namespace tidepool::test {

// 5-hour window at 0.29 with five models, 7-day window at 0.4567 with two, not loading.
PanelState samplePanelState();

} // namespace tidepool::test
