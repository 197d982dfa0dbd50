// ChildProcess on posix_spawn and waitpid.
#include "system/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

// Starts one program per object and holds the parent's ends of its pipes. launch() prepares
// arguments, pipes, file actions and attributes, and only a successful spawn sets pid_ and the
// pipe ends; −1 in any of them means there is nothing to wait for, signal, read or close. Both
// waits reset pid_ once the child is reaped. With both pipes in use, a child that reads its input
// to the end needs closeInput() before readOutputToEnd(), or each side waits for the other.
extern char** environ;

namespace tidepool {

ChildProcess::ChildProcess(std::string executable, std::vector<std::string> arguments,
                           ChildOutput output)
    : ChildProcess(std::move(executable), std::move(arguments), ChildOptions{.output = output}) {}

ChildProcess::ChildProcess(std::string executable, std::vector<std::string> arguments,
                           ChildOptions options)
    : executable_(std::move(executable)), arguments_(std::move(arguments)), options_(options) {}

// Neither waits for the child nor signals it: a child still running goes on, and is not reaped
// here.
ChildProcess::~ChildProcess() {
    if (readEnd_ >= 0) {
        close(readEnd_);
    }
    closeInput();
}

bool ChildProcess::launch() {
    if (launched_ || executable_.empty()) {
        return false;
    }
    // Set before anything can fail, so a failed launch cannot be repeated either.
    launched_ = true;
    std::vector<char*> argv;
    argv.reserve(arguments_.size() + 2);
    // The pointers lead into this object's own strings, which must stay unchanged until the spawn
    // returns. Two arguments make four entries: executable, both arguments and the closing null.
    argv.push_back(executable_.data());
    for (std::string& argument : arguments_) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // Close-on-exec keeps the write end out of children that other threads start meanwhile, so
    // end of file arrives as soon as this child is gone.
    const bool outputPipe = options_.output == ChildOutput::pipe;
    const bool inputPipe = options_.input == ChildInput::pipe;
    int pipeEnds[2] = {-1, -1};
    if (outputPipe && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    int inputEnds[2] = {-1, -1};
    if (inputPipe && pipe2(inputEnds, O_CLOEXEC) != 0) {
        if (outputPipe) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputPipe) {
        // The copy made by dup2 does not inherit close-on-exec, so standard output stays open in
        // the child while the original pipe ends close.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    } else if (options_.output == ChildOutput::discard) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Actions run in the order they were added, so standard output already leads to /dev/null
        // here.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    if (inputPipe) {
        posix_spawn_file_actions_adddup2(&actions, inputEnds[0], STDIN_FILENO);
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
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options_.ownGroup) {
        // Group 0 means a new group numbered like the child's pid, which signal() relies on when
        // it negates pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const auto spawn = options_.searchPath ? posix_spawnp : posix_spawn;
    const int error = spawn(&pid, executable_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (outputPipe) {
        // The parent's copy of the write end has to go, or readOutputToEnd() would never see end
        // of file.
        close(pipeEnds[1]);
        if (error == 0) {
            readEnd_ = pipeEnds[0];
        } else {
            close(pipeEnds[0]);
        }
    }
    if (inputPipe) {
        close(inputEnds[0]);
        if (error == 0) {
            writeEnd_ = inputEnds[1];
        } else {
            close(inputEnds[1]);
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
    // After reaping, the system may give the number to another process; −1 keeps signal() from
    // reaching that one.
    pid_ = -1;
}

// The child is checked before the deadline, so a timeout of zero still checks once. The wait can
// overrun by a step: with 12 ms the checks fall at about 0, 5, 10 and 15 ms.
bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (pid_ < 0) {
        return true;
    }
    // A short sleep between checks: children here end within seconds, and a wait that blocks
    // could not be bounded.
    constexpr auto step = std::chrono::milliseconds(5);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than an interruption means there is
        // no child left to wait for, and counts as ended.
        if (ended == pid_ || (ended < 0 && errno != EINTR)) {
            pid_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
}

void ChildProcess::signal(int signal) {
    if (pid_ >= 0) {
        kill(options_.ownGroup ? -pid_ : pid_, signal);
    }
}

void ChildProcess::closeInput() {
    if (writeEnd_ >= 0) {
        close(writeEnd_);
        writeEnd_ = -1;
    }
}

// Call this before waitUntilExit() when the output may be large: a child blocked on a full pipe
// never exits. End of file comes once every copy of the write end is closed, those of the child's
// own children included. A read error ends it too, with the bytes so far.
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
