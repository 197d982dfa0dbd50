// Panel states to draw in the tests.
#include "panel_fixture.h"

namespace tidepool::test {

// Builds one fixed, fully loaded state with two usage windows, which tests draw as it is or alter
// before drawing.
PanelState samplePanelState() {
    PanelState state;
    state.usage.fraction5h = 0.29;
    state.usage.fraction7d = 0.4567;
    state.usage.w5h.tokens = 12760000;
    state.usage.w5h.messages = 412;
    // Ordered from most tokens to fewest, and the five add up to w5h.tokens: 9000000 + 3000000 +
    // 700000 + 50000 + 10000 = 12760000.
    state.usage.w5h.byModel = {{"opus-4", 9000000},
                               {"sonnet-4", 3000000},
                               {"haiku-3", 700000},
                               {"sonnet-3", 50000},
                               {"opus-3", 10000}};
    state.usage.w7d.tokens = 98400000;
    state.usage.w7d.messages = 3051;
    state.usage.w7d.byModel = {{"opus-4", 90000000}, {"sonnet-4", 8400000}};
    state.isLoading = false;
    state.updatedString = QStringLiteral("14:05:09  \u00B7  local");
    return state;
}

} // namespace tidepool::test
