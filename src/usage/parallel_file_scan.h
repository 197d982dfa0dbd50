// Reads a list of files whole on a pool of threads and hands each content to a handler.
#pragma once

#include "system/directory_walk.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace tidepool {

// `worker` is the number (0 to threads − 1) of the thread that read the file, so that callers can
// keep state per thread without locks. `data` is followed by SIMDJSON_PADDING readable bytes.
using FileContentHandler =
    std::function<void(unsigned worker, const FoundFile& file, const char* data, size_t length)>;

// The number of threads worth starting for `files` files.
unsigned scanThreadCount(size_t files);

// Calls `handler` once for each file that could be read, largest files first. Files above 32 MiB
// are read and handled one at a time across all threads, so that memory stays near the largest
// file plus 32 MiB per thread. A file whose reading or handling runs out of memory is dropped;
// the handler must then leave its own state as before that file. Unreadable files are skipped.
void scanFilesInParallel(std::vector<FoundFile> files, unsigned threads,
                         const FileContentHandler& handler);

} // namespace tidepool
