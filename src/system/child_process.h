// A child process started from an executable path and argument list, with no shell in between.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tidepool {

// Discard sends standard output and standard error both to /dev/null.
enum class ChildOutput { inherit, pipe, discard };
enum class ChildInput { inherit, pipe };

struct ChildOptions {
    ChildInput input = ChildInput::inherit;
    ChildOutput output = ChildOutput::inherit;
    // An executable name without "/" is looked up in PATH, as a shell does.
    bool searchPath = false;
    // The child leads a process group of its own, so that signal() reaches what it starts too.
    bool ownGroup = false;
};

// The environment and the working directory are always inherited; standard input and output
// are inherited or connected to pipes whose other ends this object holds, and standard error is
// inherited unless the output is discarded.
class ChildProcess {
public:
    ChildProcess(std::string executable, std::vector<std::string> arguments,
                 ChildOutput output = ChildOutput::inherit);
    ChildProcess(std::string executable, std::vector<std::string> arguments, ChildOptions options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the executable at exactly the given path unless searchPath is set. False when it
    // could not be started; nothing is then running. At most one launch per object.
    bool launch();
    // Blocks until the child has ended; returns at once when nothing was launched.
    void waitUntilExit();
    // Waits up to `timeout` for the child to end; true when it has (or nothing was launched).
    bool waitForExit(std::chrono::milliseconds timeout);
    // Sends `signal` to the child, or to its process group with ownGroup, until it is waited for.
    void signal(int signal);
    // The write end of the child's standard input with ChildInput::pipe, else −1.
    int inputFd() const { return writeEnd_; }
    // Closes that end, so that the child reads end of file.
    void closeInput();
    // The read end of the child's standard output with ChildOutput::pipe, else −1.
    int outputFd() const { return readEnd_; }
    // Every byte the child wrote to the pipe, up to end of file. Empty without a pipe.
    std::string readOutputToEnd();

private:
    std::string executable_;
    std::vector<std::string> arguments_;
    ChildOptions options_;
    bool launched_ = false;
    pid_t pid_ = -1;
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

} // namespace tidepool
