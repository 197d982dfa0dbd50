// StuckMount: the mount(2) call a FUSE library makes, with a server that never reads a request.
#include "support/stuck_mount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace tidepool::test {

// Mounts a FUSE file system whose kernel requests nobody answers, so that an access which needs
// the server hangs. The open device is the server's end and is kept in device_ only once the mount
// succeeded; failures are reported to the running test.
StuckMount::StuckMount(std::string where) : where_(std::move(where)) {
    std::filesystem::create_directories(where_);
    const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        ADD_FAILURE() << "opening /dev/fuse for a stuck mount: " << std::strerror(errno);
        return;
    }
    const std::string options = "fd=" + std::to_string(device) +
                                ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                                ",group_id=" + std::to_string(getgid());
    if (mount("tidepool-stuck", where_.c_str(), "fuse", 0, options.c_str()) != 0) {
        ADD_FAILURE() << "mounting a FUSE stand-in at " << where_ << ": " << std::strerror(errno);
        close(device);
        return;
    }
    device_ = device;
}

StuckMount::~StuckMount() {
    release();
}

void StuckMount::release() {
    if (device_ < 0) {
        return;
    }
    // A detaching unmount works even while the mount is in use. Closing the device then ends the
    // connection, and the -1 makes a repeated release do nothing.
    umount2(where_.c_str(), MNT_DETACH);
    close(std::exchange(device_, -1));
}

} // namespace tidepool::test
