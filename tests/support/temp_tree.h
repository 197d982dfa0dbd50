// A temporary folder for file-system fixtures, removed with everything below it.
#pragma once

#include "system/instant.h"

#include <string>
#include <string_view>

namespace tidepool::test {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const;

    // Writes `content` at `relative`, creating the folders on the way.
    std::string write(std::string_view relative, std::string_view content) const;
    std::string makeFolder(std::string_view relative) const;
    void setModified(std::string_view relative, Instant when) const;

private:
    std::string root_;
};

} // namespace tidepool::test
