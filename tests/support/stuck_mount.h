// A FUSE mount whose server never answers, as a stopped network or sync mount: every lookup,
// stat() or open() below it blocks until release().
#pragma once

#include <string>

namespace tidepool::test {

class StuckMount {
public:
    // Makes the folder `where` and mounts over it from this process, through /dev/fuse. Mounting
    // needs the right to mount: without it the test fails, saying so.
    explicit StuckMount(std::string where);
    // Releases the mount.
    ~StuckMount();
    StuckMount(const StuckMount&) = delete;
    StuckMount& operator=(const StuckMount&) = delete;

    // Whether the mount is in place.
    bool mounted() const { return device_ >= 0; }

    // The folder as it was before the mount, as when the mount answers again: detached first, so
    // that a lookup from here on finds the plain folder, then the connection closed, which ends
    // every request still waiting on it with an error.
    void release();

private:
    std::string where_;
    int device_ = -1;
};

} // namespace tidepool::test
