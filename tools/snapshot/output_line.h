// One line on standard output, flushed at once, and whether it got out.
#pragma once

#include <string>

enum class Printed { ok, closed, failed };

// Writes `line` and a newline to stdout and flushes it: closed when the reader has gone (EPIPE),
// failed on any other write error.
Printed printLine(const std::string& line);
