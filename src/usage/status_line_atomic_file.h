// Replacing a file so that a concurrent reader sees either the old content or the new, whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tidepool {

// Creates the folder `path` with mode 0700 unless something already exists there.
bool ensurePrivateDirectory(const std::string& path);

// Writes `content` to a new file of mode 0600 beside `path`, flushes it to the disk and renames
// it over `path`. The temporary file is created exclusively and never through a symbolic link;
// its name is unpredictable. On failure `path` is left as it was and nothing else remains.
bool replaceFileAtomically(const std::string& path, std::string_view content);

// The same with the temporary paths drawn from `temporaryPath`, each tried once, until one can
// be created or a few have been tried.
bool replaceFileAtomically(const std::string& path, std::string_view content,
                           const std::function<std::string()>& temporaryPath);

} // namespace tidepool
