// Stand-in executables for child-process tests: small sh scripts in a temporary directory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tidepool::test {

// Writes `body` after a "#!/bin/sh" line to `path` and makes it executable.
void writeExecutable(const std::string& path, const std::string& body);

// A script body that writes its argument count, then each argument, one per line, to `file`.
std::string recordArgumentsScript(const std::string& file);

// The lines of `file`, empty when it does not exist.
std::vector<std::string> readLines(const std::string& file);

// The arguments a recordArgumentsScript run wrote, after checking its count line.
std::vector<std::string> recordedArguments(const std::string& file);

bool fileExists(const std::string& path);

// Sends this process's standard output and error to an unnamed file from construction until
// finish() or destruction, so that a test sees what the children it starts write there.
class CapturedStandardStreams {
public:
    CapturedStandardStreams();
    ~CapturedStandardStreams();
    CapturedStandardStreams(const CapturedStandardStreams&) = delete;
    CapturedStandardStreams& operator=(const CapturedStandardStreams&) = delete;

    // Ends the capture; everything written to either stream meanwhile.
    std::string finish();

private:
    std::FILE* file_;
    int savedOutput_;
    int savedError_;
};

} // namespace tidepool::test
