// One step of a critically damped spring, the motion of the gauge arcs.
#pragma once

namespace tidepool {

struct SpringState {
    double position = 0.0;
    double velocity = 0.0; // per second
};

// Where a critically damped spring (damping fraction 1) that starts in `state` is after
// `seconds`, pulled toward `target`. `response` is the period in seconds of the undamped
// spring, which sets its stiffness; critical damping means the spring never passes the target
// when it starts at rest. Exact for any step length.
SpringState springStep(SpringState state, double target, double seconds, double response);

// True once the spring is so close to the target and so slow that the rest of its motion
// would not show.
bool springSettled(SpringState state, double target);

} // namespace tidepool
