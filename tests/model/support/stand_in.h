// Stand-in executables for child-process tests: small sh scripts in a temporary directory.
#pragma once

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

} // namespace tidepool::test
