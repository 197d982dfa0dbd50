// Reading, writing and listing files in test fixtures by absolute path.
#pragma once

#include <string>
#include <string_view>

namespace tidepool::test {

// The whole content of `path`, or "<missing>" when it cannot be read.
std::string fileText(const std::string& path);

void writeText(const std::string& path, std::string_view text);

// Names in `folder`, sorted, separated by spaces.
std::string folderListing(const std::string& folder);

// The permission bits of `path` itself, not of a link's target; 0xFFFF when it cannot be read.
unsigned modeOf(const std::string& path);

} // namespace tidepool::test
