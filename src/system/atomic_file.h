// Replacing a file so that a concurrent reader sees either the old content or the new, whole.
#pragma once

#include "system/instant.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tidepool {

// Creates the folder `path` with mode 0700 unless something already exists there.
bool ensurePrivateDirectory(const std::string& path);

// Writes `content` to a new file of mode `mode` (0600 unless given) beside `path`, flushes it to
// the disk and renames it over `path`. The temporary file, ".<name>.<uuid>.tmp", is created
// exclusively and never through a symbolic link. On failure `path` is left as it was and nothing
// else remains.
bool replaceFileAtomically(const std::string& path, std::string_view content, mode_t mode = 0600);

// The same with the temporary paths drawn from `temporaryPath`, each tried once, until one can
// be created or a few have been tried.
bool replaceFileAtomically(const std::string& path, std::string_view content, mode_t mode,
                           const std::function<std::string()>& temporaryPath);

// The same without waiting for the disk, for a cache whose reader checks what it reads: a
// concurrent reader still sees the old content or the new, whole, but a crash of the machine may
// leave the new file torn.
bool replaceCacheFileAtomically(const std::string& path, std::string_view content);

enum class Replacement { done, declined, failed };

// replaceFileAtomically with `stillWanted` asked once the new content is on the disk, just before
// the rename: false leaves `path` as it is, removes the temporary file and gives Declined.
Replacement replaceFileAtomicallyIf(const std::string& path, std::string_view content, mode_t mode,
                                    const std::function<bool()>& stillWanted);

// Whether `name` is a temporary name that replaceFileAtomically gives for the file `target`.
bool isTemporaryNameFor(std::string_view name, std::string_view target);

// Removes the temporary files of `path` that a writer killed before its rename left behind:
// regular files (never following a link) of exactly that name pattern, last modified more than
// `olderThanSeconds` before `now`. A younger one may belong to a writer still at work.
void removeStaleTemporaries(const std::string& path, Instant now, double olderThanSeconds);

} // namespace tidepool
