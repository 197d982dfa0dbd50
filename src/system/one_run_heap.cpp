// The allocator's settings for a program that runs once.
#include "system/one_run_heap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tidepool {

namespace {

constexpr int TOP_PAD_BYTES = 16 << 20;
constexpr uintptr_t HUGE_PAGE_BYTES = 2 << 20;
// Below the allocator's threshold for a mapping of its own, so that it comes from the heap, and
// above what the heap's start leaves free, so that the heap takes its first large step for it.
constexpr size_t FIRST_STEP_REQUEST = 120 << 10;

} // namespace

void growHeapForOneRun() {
    // Threads then share the main heap, which alone grows by the padding below.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, TOP_PAD_BYTES);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    void* first = std::malloc(FIRST_STEP_REQUEST);
    if (first == nullptr) {
        return;
    }
    // The padding stays in the heap when the block goes back: the allocator trims down to it.
    std::free(first);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t from = (end - TOP_PAD_BYTES + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    if (end != static_cast<uintptr_t>(-1) && from < end) {
        // A hint: where the kernel has no huge pages to give, pages stay as they were.
        madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    }
}

} // namespace tidepool
