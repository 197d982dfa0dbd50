// The processor count from the affinity mask.
#include "system/usable_cores.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace tidepool {

size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<size_t>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace tidepool
