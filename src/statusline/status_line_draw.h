// One redraw of the status line: the input read, the cache kept current, the line printed.
#pragma once

#include <string>
#include <vector>

namespace tidepool {

// Reads the status-line input from standard input, stores the service's figures when it carries
// them, and prints the line to standard output; with `chained` non-empty, that command's output
// instead (or the own line when it cannot be started). Never fails: a failing status-line
// command disturbs the assistant's screen.
void drawStatusLine(const std::vector<std::string>& chained);

} // namespace tidepool
