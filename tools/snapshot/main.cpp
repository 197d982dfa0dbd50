// tidepool-snapshot: prints the current usage snapshot as one JSON object.
#include "usage/load_usage.h"
#include "usage/snapshot_json.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* usage = "Usage: tidepool-snapshot [--help]\n"
                              "\n"
                              "Reads the current user's Claude Code transcripts and rate-limit "
                              "cache once and prints\n"
                              "the 5-hour and 7-day usage as one JSON object on standard output.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "tidepool-snapshot: unknown argument '%s'\n%s", argv[1], usage);
        return 2;
    }
    const std::string json = tidepool::snapshotJson(tidepool::loadUsage()) + "\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
