// The transcripts a scan back to a cutoff reads, and the readers its threads use.
#pragma once

#include "system/directory_walk.h"
#include "system/instant.h"
#include "usage/transcript_reader.h"

#include <string>
#include <vector>

namespace tidepool {

// Every transcript below `root` except those last modified before `cutoff`, which cannot hold
// lines the scan counts and are never opened. A file whose time is unknown is kept.
std::vector<FoundFile> transcriptFilesSince(const std::string& root, Instant cutoff);

// One reader for each of `threads` scanning threads.
std::vector<TranscriptReader> transcriptReaders(unsigned threads, Instant cutoff);

} // namespace tidepool
