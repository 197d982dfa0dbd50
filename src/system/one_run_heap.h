// The heap's growth for a program that runs once and exits.
#pragma once

namespace tidepool {

// Makes the heap grow in steps of 16 MiB instead of 128 KiB. Each thread's heap grows by a
// call that changes the process's memory map, and a run from the kept ledger, whose threads
// decode and walk megabytes of small allocations, spent a quarter of its time in them. Pages are
// still taken only when written; a program that keeps running stays with the default. Called
// before any thread starts: a thread's heap takes its first step, the one padded, when the thread
// first allocates.
void growHeapForOneRun();

} // namespace tidepool
