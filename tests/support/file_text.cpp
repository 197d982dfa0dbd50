// Whole-file reads and writes, folder listings and permission bits for tests.
#include "support/file_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace tidepool::test {

namespace fs = std::filesystem;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    std::ostringstream text;
    // An empty file makes this insertion fail, but str() still gives an empty string, so it stays
    // distinct from a missing one.
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string folderListing(const std::string& folder) {
    std::vector<std::string> names;
    // Throws when the folder cannot be opened. The iteration order is unspecified, hence the sort
    // below.
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names) {
        listing += (listing.empty() ? "" : " ") + name;
    }
    return listing;
}

unsigned modeOf(const std::string& path) {
    struct stat status {};
    // The mask drops the file type and keeps the setuid, setgid and sticky bits: 0100644 becomes
    // 0644. No masked mode exceeds 07777, so 0xFFFF cannot be mistaken for one.
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777u : 0xFFFFu;
}

} // namespace tidepool::test
