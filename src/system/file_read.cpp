#include "system/file_read.h"

#include <algorithm>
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

RegularFile::RegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return;
    }
    fd_ = fd;
    left_ = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

long RegularFile::read(char* into, size_t size) {
    size = std::min(size, left_);
    if (size == 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got > 0) {
            left_ -= static_cast<size_t>(got);
        }
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

bool readWholeFile(const std::string& path, ByteBuffer& buffer, size_t padding) {
    RegularFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    buffer.reserve(64 * 1024 + padding, 0);
    size_t filled = 0;
    for (;;) {
        if (filled == buffer.capacity() - padding) {
            buffer.reserve(buffer.capacity() * 2, filled);
        }
        const long got = file.read(buffer.data() + filled, buffer.capacity() - padding - filled);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    std::memset(buffer.data() + filled, 0, padding);
    buffer.setSize(filled);
    return true;
}

} // namespace tidepool
