// appendPath: one "/" between the parts.
#include "system/path.h"

namespace tidepool {

// Slashes are stripped on both sides of the seam, so "/a//" and "/b" give "/a/b"; an empty
// directory gives "/b", and an empty relative leaves "/a/".
std::string appendPath(std::string_view directory, std::string_view relative) {
    while (!relative.empty() && relative.front() == '/') {
        relative.remove_prefix(1);
    }
    std::string joined(directory);
    while (joined.size() > 1 && joined.back() == '/') {
        joined.pop_back();
    }
    if (joined.empty() || joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(relative);
    return joined;
}

} // namespace tidepool
