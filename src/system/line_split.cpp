// forEachLine: the text cut at each line feed.
#include "system/line_split.h"

#include <cstring>

namespace tidepool {

// Searches for one line feed at a time and hands out pointers into the caller's buffer, copying
// nothing. Empty pieces are skipped, so "a\n\nb" gives two calls; a last piece without a line feed
// still counts, and a carriage return stays in its piece.
void forEachLine(const char* data, size_t length,
                 const std::function<void(const char* line, size_t length)>& line) {
    const char* end = data + length;
    const char* start = data;
    while (start < end) {
        const void* feed = std::memchr(start, '\n', static_cast<size_t>(end - start));
        const char* stop = feed != nullptr ? static_cast<const char*>(feed) : end;
        if (stop > start) {
            line(start, static_cast<size_t>(stop - start));
        }
        start = stop + 1;
    }
}

} // namespace tidepool
