// The heap's growth for a program that runs once and exits.
#pragma once

namespace tidepool {

// Gives every thread the one heap, grown in steps of 16 MiB instead of 128 KiB, its first step
// on huge pages where the kernel offers them for the asking. Each thread's own heap grew a page
// at a time by a call that changes the process's memory map, and each page was a fault of its
// own: a run from the kept ledger, whose threads decode and walk megabytes of small allocations,
// spent about a third of its CPU on them. A program that keeps running stays with the default.
void growHeapForOneRun();

} // namespace tidepool
