// A temporary folder for the status-line tests, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

namespace tidepool::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& root() const { return root_; }
    std::string path(std::string_view name) const;

private:
    std::string root_;
};

// The whole content of `path`, or "<missing>" when it cannot be read.
std::string fileText(const std::string& path);

void writeText(const std::string& path, std::string_view text);

// Names in `folder`, sorted.
std::string folderListing(const std::string& folder);

} // namespace tidepool::test
