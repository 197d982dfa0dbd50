// The estimate cache: the last transcript estimate kept as one small JSON entry.
#include "statusline/estimate_cache.h"

#include "system/atomic_file.h"
#include "system/file_read.h"
#include "system/json_writer.h"

#include <cmath>
#include <new>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

// Keeps one transcript estimate in a small JSON file for reuse while it is fresh. storeEstimate()
// prepares the folders and writes what estimateEntryText() formats; loadFreshEstimate() checks the
// folder, reads the file and lets freshEstimate() judge the text. The entry carries its own time
// and transcript folder, so one that is too old or made for another folder is refused. An
// unreadable file and an unusable entry both come back as an empty optional.
constexpr size_t ENTRY_LIMIT = 64 * 1024;

// "/a/b.json" gives "/a", while "/b.json" and "b.json" both give an empty string, which loading
// and storing refuse as a folder.
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// Whether `folder` is a folder of this user's. One that another user owns (a cache folder set
// to a shared place, a home entered as root) could hand this program an estimate, or take its
// writes.
bool isOwnFolder(const std::string& folder) {
    struct stat status {};
    // stat() follows symbolic links, so the owner of the link's target counts, compared with the
    // effective user.
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid();
}

// There is no upper bound: 1.3 passes, -0.1 does not.
bool usableFraction(double value) {
    return std::isfinite(value) && value >= 0;
}

} // namespace

std::string estimateEntryText(const Estimate& estimate, Instant madeAt,
                              std::string_view projectsDir) {
    JsonWriter writer;
    writer.beginObject()
        .key("made_at_us")
        .value(static_cast<int64_t>(madeAt.time_since_epoch().count()))
        .key("projects")
        .value(projectsDir)
        .key("pct5h")
        .value(estimate.fraction5h)
        .key("pct7d")
        .value(estimate.fraction7d)
        .endObject();
    return writer.text() + "\n";
}

std::optional<Estimate> freshEstimate(std::string_view text, Instant now,
                                      std::string_view projectsDir) {
    try {
        // simdjson reads a little past the end of its input, so the text is copied into a padded
        // buffer.
        const simdjson::padded_string padded(text);
        simdjson::dom::parser parser;
        simdjson::dom::object entry;
        if (parser.parse(padded).get_object().get(entry)) {
            return std::nullopt;
        }
        int64_t madeAtMicros = 0;
        std::string_view projects;
        Estimate estimate;
        // Each get() returns an error code that is true on failure, so the first missing or
        // mistyped field rejects the entry. `projects` points into the parser's memory and must
        // not outlive it.
        if (entry["made_at_us"].get_int64().get(madeAtMicros) ||
            entry["projects"].get_string().get(projects) ||
            entry["pct5h"].get_double().get(estimate.fraction5h) ||
            entry["pct7d"].get_double().get(estimate.fraction7d)) {
            return std::nullopt;
        }
        const Instant madeAt{std::chrono::microseconds(madeAtMicros)};
        const double age = secondsBetween(now, madeAt);
        // Ages of 0 and 60 seconds pass, 61 and -1 do not. Writing the range as a negated test
        // would refuse a NaN age as well.
        if (projects != projectsDir || !(age >= 0 && age <= ESTIMATE_REUSE_SECONDS) ||
            !usableFraction(estimate.fraction5h) || !usableFraction(estimate.fraction7d)) {
            return std::nullopt;
        }
        return estimate;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string estimatePathIn(const std::string& cacheFolder, std::string_view account) {
    if (cacheFolder.empty()) {
        return std::string();
    }
    // An account "work" gives statusline-estimate-work.json, so named accounts do not share the
    // plain file.
    const std::string named = account.empty() ? std::string() : "-" + std::string(account);
    return cacheFolder + "/tidepool/statusline-estimate" + named + ".json";
}

std::optional<Estimate> loadFreshEstimate(const std::string& path, Instant now,
                                          std::string_view projectsDir) {
    ByteBuffer buffer;
    // The tests run left to right, so the file is read only after its folder has proved to be this
    // user's.
    if (path.empty() || !isOwnFolder(parentOf(path)) ||
        !readWholeFile(path, buffer, simdjson::SIMDJSON_PADDING, ENTRY_LIMIT)) {
        return std::nullopt;
    }
    return freshEstimate(std::string_view(buffer.data(), buffer.size()), now, projectsDir);
}

bool storeEstimate(const std::string& path, const Estimate& estimate, Instant madeAt,
                   std::string_view projectsDir) {
    const std::string folder = parentOf(path);
    // For "/c/tidepool/e.json" the folder is "/c/tidepool" and the base "/c". The base is made
    // first because the folder goes inside it, and ownership is tested last because the folder
    // must exist by then.
    const std::string base = parentOf(folder);
    // Not waited onto the disk: a file that a crash left torn fails to parse and is made again.
    return !folder.empty() && (base.empty() || ensurePrivateDirectory(base)) &&
           ensurePrivateDirectory(folder) && isOwnFolder(folder) &&
           replaceCacheFileAtomically(path, estimateEntryText(estimate, madeAt, projectsDir));
}

} // namespace tidepool
