// Finding a scan's transcript files and giving each its reader.
#include "usage/transcript_files.h"

namespace tidepool {

std::vector<FoundFile> transcriptFilesSince(const std::string& root, Instant cutoff) {
    std::vector<FoundFile> files = findFilesWithExtension(root, "jsonl");
    std::erase_if(files, [cutoff](const FoundFile& file) {
        // The comparison is strict, so a file modified exactly at the cutoff stays, as in the
        // ledger's own filter.
        return file.modified && *file.modified < cutoff;
    });
    return files;
}

std::vector<TranscriptReader> transcriptReaders(unsigned threads, Instant cutoff) {
    std::vector<TranscriptReader> readers;
    readers.reserve(threads);
    // LedgerReads indexes this vector by worker number and sizes its per-worker state from it, so
    // the count must match the scan's threads.
    for (unsigned i = 0; i < threads; ++i) {
        readers.emplace_back(cutoff);
    }
    return readers;
}

} // namespace tidepool
