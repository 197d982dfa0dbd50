// Writes a line to stdout and tells a closed reader from a failed write.
#include "output_line.h"

#include <cerrno>
#include <cstdio>

Printed printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) == 0) {
        return Printed::ok;
    }
    return errno == EPIPE ? Printed::closed : Printed::failed;
}
