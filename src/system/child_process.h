// A child process started from an executable path and argument list, with no shell in between.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tidepool {

enum class ChildOutput { Inherit, Pipe };

// Standard input and error, the environment and the working directory are always inherited;
// standard output is inherited or sent to a pipe that readOutputToEnd() drains.
class ChildProcess {
public:
    ChildProcess(std::string executable, std::vector<std::string> arguments,
                 ChildOutput output = ChildOutput::Inherit);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the executable at exactly the given path (no search of PATH). False when it could
    // not be started; nothing is then running. At most one launch per object.
    bool launch();
    // Blocks until the child has ended; returns at once when nothing was launched.
    void waitUntilExit();
    // Every byte the child wrote to the pipe, up to end of file. Empty without a pipe.
    std::string readOutputToEnd();

private:
    std::string executable_;
    std::vector<std::string> arguments_;
    ChildOutput output_;
    bool launched_ = false;
    pid_t pid_ = -1;
    int readEnd_ = -1;
};

} // namespace tidepool
