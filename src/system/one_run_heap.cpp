// The allocator's padding for a program that runs once.
#include "system/one_run_heap.h"

#include <malloc.h>

namespace tidepool {

void growHeapForOneRun() {
    constexpr int TOP_PAD_BYTES = 16 << 20;
    mallopt(M_TOP_PAD, TOP_PAD_BYTES);
}

} // namespace tidepool
