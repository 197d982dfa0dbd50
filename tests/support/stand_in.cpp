// Stand-in executables and reading what they recorded.
#include "stand_in.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tidepool::test {

// Writes sh scripts that stand in for real programs, reads back the arguments they recorded, and
// captures what this process and its children print. A script built by recordArgumentsScript
// leaves a count line and then the arguments, which recordedArguments checks and strips.
void writeExecutable(const std::string& path, const std::string& body) {
    {
        // The inner scope closes the stream, so the body is on disk before the file can be run.
        std::ofstream out(path, std::ios::trunc);
        out << "#!/bin/sh\n" << body << "\n";
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string recordArgumentsScript(const std::string& file) {
    // Written to a side file of this process's own and renamed, so a reader never sees half a
    // record, also when two runs record at once.
    return "printf '%s\\n' \"$#\" \"$@\" > '" + file + ".part'$$\nmv '" + file + ".part'$$ '" +
           file + "'";
}

std::vector<std::string> readLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> recordedArguments(const std::string& file) {
    std::vector<std::string> lines = readLines(file);
    EXPECT_FALSE(lines.empty()) << file;
    if (lines.empty()) {
        return {};
    }
    // An argument holding a newline spreads over two lines and fails this check.
    EXPECT_EQ(std::to_string(lines.size() - 1), lines.front());
    lines.erase(lines.begin());
    return lines;
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

CapturedStandardStreams::CapturedStandardStreams()
    : file_(std::tmpfile()), savedOutput_(dup(STDOUT_FILENO)), savedError_(dup(STDERR_FILENO)) {
    EXPECT_NE(file_, nullptr);
    // Text buffered earlier is flushed to the real streams first, or it would land in the capture.
    std::fflush(nullptr);
    if (file_ != nullptr) {
        // Both descriptors share one file offset, so output and error follow each other without
        // overwriting.
        dup2(fileno(file_), STDOUT_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
}

CapturedStandardStreams::~CapturedStandardStreams() {
    finish();
}

std::string CapturedStandardStreams::finish() {
    std::string text;
    // A second call, such as the destructor's after an explicit finish(), returns an empty text.
    if (file_ == nullptr) {
        return text;
    }
    std::fflush(nullptr);
    dup2(savedOutput_, STDOUT_FILENO);
    dup2(savedError_, STDERR_FILENO);
    close(savedOutput_);
    close(savedError_);
    std::rewind(file_);
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) {
        text.append(chunk, got);
    }
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

} // namespace tidepool::test
