// Recursive search of a folder for files with one extension, with their modification times.
#pragma once

#include "system/file_read.h"
#include "system/instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

struct FoundFile {
    std::string path;
    std::optional<Instant> modified; // absent when the file's status could not be read
    int64_t size = 0;
    FileStamp stamp; // all zero when the status could not be read
};

// Every non-hidden entry at any depth below `root` whose name's extension (the text after its
// last dot) is exactly `extension`, and that is not known to be anything but a regular file.
// Names starting with a dot are hidden and hidden folders are not entered; symbolic links to
// folders are not followed (the root itself may be one); unreadable folders are passed over.
// A root that cannot be opened gives an empty list. The order is unspecified. The root's
// subfolders are walked on a few threads when it has many and the process may run on several
// processors.
std::vector<FoundFile> findFilesWithExtension(const std::string& root, std::string_view extension);

// The text after the last dot of `name`, or empty when it has none.
std::string_view pathExtension(std::string_view name);

} // namespace tidepool
