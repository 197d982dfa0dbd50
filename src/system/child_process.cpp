// ChildProcess on posix_spawn and waitpid.
#include "system/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tidepool {

ChildProcess::ChildProcess(std::string executable, std::vector<std::string> arguments,
                           ChildOutput output)
    : executable_(std::move(executable)), arguments_(std::move(arguments)), output_(output) {}

ChildProcess::~ChildProcess() {
    if (readEnd_ >= 0) {
        close(readEnd_);
    }
}

bool ChildProcess::launch() {
    if (launched_ || executable_.empty()) {
        return false;
    }
    launched_ = true;
    std::vector<char*> argv;
    argv.reserve(arguments_.size() + 2);
    argv.push_back(executable_.data());
    for (std::string& argument : arguments_) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // Close-on-exec keeps the write end out of children that other threads start meanwhile, so
    // end of file arrives as soon as this child is gone.
    int pipeEnds[2] = {-1, -1};
    if (output_ == ChildOutput::Pipe && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output_ == ChildOutput::Pipe) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    }
    // The child starts with no blocked signals and SIGPIPE at its default, whatever the calling
    // thread has blocked or the program ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, executable_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (output_ == ChildOutput::Pipe) {
        close(pipeEnds[1]);
        if (error == 0) {
            readEnd_ = pipeEnds[0];
        } else {
            close(pipeEnds[0]);
        }
    }
    if (error != 0) {
        return false;
    }
    pid_ = pid;
    return true;
}

void ChildProcess::waitUntilExit() {
    if (pid_ < 0) {
        return;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::string ChildProcess::readOutputToEnd() {
    std::string bytes;
    if (readEnd_ < 0) {
        return bytes;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(readEnd_, chunk, sizeof chunk);
        if (count > 0) {
            bytes.append(chunk, static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    close(readEnd_);
    readEnd_ = -1;
    return bytes;
}

} // namespace tidepool
