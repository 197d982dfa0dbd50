// How many processors this process may run on.
#pragma once

#include <cstddef>

namespace tidepool {

// The processors in this process's affinity mask, which taskset or a container can make fewer
// than the machine has; at least 1.
size_t usableCores();

} // namespace tidepool
