// One step of a critically damped spring.
#include "panel/spring.h"

#include <cmath>
#include <numbers>

namespace tidepool {

SpringState springStep(SpringState state, double target, double seconds, double response) {
    // With d = position - target the motion is d(t) = (d0 + (v0 + w d0) t) e^(-w t),
    // w = 2 pi / response.
    const double w = 2.0 * std::numbers::pi / response;
    const double d0 = state.position - target;
    const double v0 = state.velocity;
    const double c = v0 + w * d0;
    const double decay = std::exp(-w * seconds);
    return {target + (d0 + c * seconds) * decay, (v0 - w * c * seconds) * decay};
}

bool springSettled(SpringState state, double target) {
    return std::abs(state.position - target) < 1e-4 && std::abs(state.velocity) < 1e-3;
}

} // namespace tidepool
