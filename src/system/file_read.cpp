#include "system/file_read.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

void ByteBuffer::reserve(size_t size, size_t keep) {
    if (size <= capacity_ && bytes_) {
        return;
    }
    std::unique_ptr<char[]> grown(new char[size]);
    if (keep > 0) {
        std::memcpy(grown.get(), bytes_.get(), keep);
    }
    bytes_ = std::move(grown);
    capacity_ = size;
}

void ByteBuffer::release() {
    bytes_.reset();
    size_ = 0;
    capacity_ = 0;
}

bool readWholeFile(const std::string& path, ByteBuffer& buffer, size_t padding) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return false;
    }
    // One byte more than the size lets the first read see the end without a regrow.
    size_t wanted = static_cast<size_t>(status.st_size) + 1;
    buffer.reserve(wanted + padding, 0);
    size_t filled = 0;
    bool ok = true;
    for (;;) {
        if (filled == buffer.capacity() - padding) {
            buffer.reserve(buffer.capacity() * 2, filled);
        }
        const ssize_t got = read(fd, buffer.data() + filled, buffer.capacity() - padding - filled);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        filled += static_cast<size_t>(got);
    }
    close(fd);
    if (!ok) {
        return false;
    }
    std::memset(buffer.data() + filled, 0, padding);
    buffer.setSize(filled);
    return true;
}

} // namespace tidepool
