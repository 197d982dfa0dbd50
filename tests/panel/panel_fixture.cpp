// Panel states to draw in the tests.
#include "panel_fixture.h"

namespace tidepool::test {

PanelState samplePanelState() {
    PanelState state;
    state.fraction5h = 0.29;
    state.fraction7d = 0.4567;
    state.w5h.tokens = 12760000;
    state.w5h.messages = 412;
    state.w5h.byModel = {{"opus-4", 9000000},
                         {"sonnet-4", 3000000},
                         {"haiku-3", 700000},
                         {"sonnet-3", 50000},
                         {"opus-3", 10000}};
    state.w7d.tokens = 98400000;
    state.w7d.messages = 3051;
    state.w7d.byModel = {{"opus-4", 90000000}, {"sonnet-4", 8400000}};
    state.isLoading = false;
    state.updatedString = QStringLiteral("14:05:09  \u00B7  local");
    return state;
}

} // namespace tidepool::test
